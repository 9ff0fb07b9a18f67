// Painting a fully zoomed-out burst view of 100 million samples (one million bursts of 100
// samples, three axes): the columns are answered from the burst summaries, so no burst is
// loaded. The provider makes bursts on demand and counts the loads.
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <atomic>
#include <map>
#include <memory>

#include "bench/WidgetBenchMain.h"
#include "bursts/BurstPaintPanel.h"
#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/IEventsByBursts.h"
#include "model/VirtualBurstSpace.h"

namespace {
constexpr int kBursts = 1000000;
constexpr int kSamples = 100;

class SyntheticProvider : public IBurstDataProvider {
 public:
  const BurstData* getBurstData(const BurstIndexEntry& e) override {
    ++loads;
    std::vector<float> v(static_cast<size_t>(e.numSamples_), float(e.burstNo_ % 50));
    held = std::make_unique<BurstData>(e.startTimestamp_, e.frequency_, e.numSamples_, v, v, v);
    return held.get();
  }
  std::atomic<int> loads{0};
  std::unique_ptr<BurstData> held;
};

void BM_PaintZoomedOut100MSamples(benchmark::State& state) {
  auto provider = std::make_shared<SyntheticProvider>();
  std::vector<BurstIndexEntry> entries;
  entries.reserve(kBursts);
  const int64_t t0 = 1577836800000;
  for (int b = 0; b < kBursts; ++b) {
    const float lo = float(b % 50), hi = lo + 20;
    entries.emplace_back(b, std::streampos(0), t0 + int64_t(b) * 60000, 10.0, kSamples, lo, hi, lo - 5, hi, lo - 10,
                         hi + 10);
  }
  BurstSpace space(entries, std::shared_ptr<IBurstDataProvider>(provider), BurstSpaceType_ACC,
                   BurstSpaceGeneration_PRIMARY, {0, 4096}, "bird", "bench.csv");
  EventsByBurstsEmptyImpl index;
  VirtualBurstSpace line;
  line.add(&space, &index, "bird");
  line.rebuild();
  QLabel label;
  BurstPaintPanel panel(&line, &label, nullptr);
  panel.virtualBurstSpaceChanged();
  panel.resize(1600, 400);
  panel.window_ = double(line.totalNumSamples_);  // the whole line, not the first week
  QImage image(1600, 400, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    panel.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["samples"] = double(space.totalNumSamples_);
  state.counters["burst_loads"] = provider->loads.load();
}
BENCHMARK(BM_PaintZoomedOut100MSamples)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
