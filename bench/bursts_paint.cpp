// Painting a fully zoomed-out burst view of 100 million samples (one million bursts of 100
// samples, three axes): the columns are answered from the burst summaries, so no burst is
// loaded. The provider makes bursts on demand and counts the loads.
//
// Repainting the whole line of 100,000 bursts of 40 samples with 75,000 or 1,000,000
// annotations in four categories of one layer.
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <atomic>
#include <map>
#include <memory>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstAnnotation.h"
#include "annotation/BurstSpaceAnnotations.h"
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

// Makes each requested burst on the spot and counts the calls. Every sample on all three axes is
// burstNo_ % 50; for example, burst 123 gives 23 everywhere.
class SyntheticProvider : public IBurstDataProvider {
 public:
  const BurstData* getBurstData(const BurstIndexEntry& e) override {
    ++loads;
    std::vector<float> v(static_cast<size_t>(e.numSamples_), float(e.burstNo_ % 50));
    // Assigning held destroys the previous burst, so a returned pointer stays valid only until the
    // next call.
    held = std::make_unique<BurstData>(e.startTimestamp_, e.frequency_, e.numSamples_, v, v, v);
    return held.get();
  }
  // The count is atomic, so it stays exact even if bursts are requested from several threads.
  std::atomic<int> loads{0};
  std::unique_ptr<BurstData> held;
};

void BM_PaintZoomedOut100MSamples(benchmark::State& state) {
  auto provider = std::make_shared<SyntheticProvider>();
  std::vector<BurstIndexEntry> entries;
  entries.reserve(kBursts);
  const int64_t t0 = 1577836800000;
  for (int b = 0; b < kBursts; ++b) {
    // For burst b = 123, lo = 23 and hi = 43. The six values after the sample count are then 23,
    // 43, 18, 43, 13, 53. The zoomed-out paint reads these instead of loading the burst.
    const float lo = float(b % 50), hi = lo + 20;
    entries.emplace_back(b, std::streampos(0), t0 + int64_t(b) * 60000, 10.0, kSamples, lo, hi, lo - 5, hi, lo - 10,
                         hi + 10);
  }
  BurstSpace space(entries, std::shared_ptr<IBurstDataProvider>(provider), BurstSpaceType_ACC,
                   BurstSpaceGeneration_PRIMARY, {0, 4096}, "bird", "bench.csv");
  EventsByBurstsEmptyImpl index;
  VirtualBurstSpace line;
  // The line holds this one space with an empty events index, and rebuild must follow the add
  // before the panel reads the line.
  line.add(&space, &index, "bird");
  line.rebuild();
  QLabel label;
  BurstPaintPanel panel(&line, &label, nullptr);
  panel.virtualBurstSpaceChanged();
  panel.resize(1600, 400);
  panel.window_ = double(line.totalNumSamples_);  // the whole line, not the first week
  QImage image(1600, 400, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Each iteration renders the panel offscreen into the same image.
    panel.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["samples"] = double(space.totalNumSamples_);
  // A nonzero burst_loads shows that painting had to ask the provider for bursts instead of using
  // the summaries.
  state.counters["burst_loads"] = provider->loads.load();
}
BENCHMARK(BM_PaintZoomedOut100MSamples)->Unit(benchmark::kMillisecond);

// 100,000 bursts of 40 samples at 10 Hz, one a minute; annotations spread evenly over them,
// whole bursts when there are fewer annotations than bursts, else parts of bursts by time.
void BM_RepaintWholeLineWithAnnotations(benchmark::State& state) {
  constexpr int kLineBursts = 100000;
  constexpr int kLineSamples = 40;
  const int annotations = int(state.range(0));
  auto provider = std::make_shared<SyntheticProvider>();
  std::vector<BurstIndexEntry> entries;
  entries.reserve(kLineBursts);
  const int64_t t0 = 1577836800000;
  for (int b = 0; b < kLineBursts; ++b) {
    const float lo = float(b % 50), hi = lo + 20;
    entries.emplace_back(b, std::streampos(0), t0 + int64_t(b) * 60000, 10.0, kLineSamples, lo, hi, lo - 5, hi,
                         lo - 10, hi + 10);
  }
  BurstSpace space(entries, std::shared_ptr<IBurstDataProvider>(provider), BurstSpaceType_ACC,
                   BurstSpaceGeneration_PRIMARY, {0, 4096}, "bird", "bench.csv");
  const char* categories[] = {"fly", "rest", "walk", "forage"};
  // The four category names are registered under "behaviour" before any annotation uses them.
  for (const char* c : categories) AnnotationCategories::findOrCreateCategoryName({"behaviour", c});
  auto set = BurstSpaceAnnotations::createEmpty();
  if (annotations <= kLineBursts) {
    for (int k = 0; k < annotations; ++k) {
      // The multiplication happens before the division. With 75,000 annotations, k = 1, 2, 3 give
      // bursts 1, 2 and 4, so three bursts in every four get a one-second annotation. With 10,000
      // annotations, every tenth burst gets one.
      const int64_t start = t0 + int64_t(k) * kLineBursts / annotations * 60000;
      set->addAnnotation(BurstAnnotation("behaviour", categories[k % 4], start, start + 1000,
                                         BurstAnnotation::GRANULARITY_BURST));
    }
  } else {
    // With 1,000,000 annotations, perBurst is 10. Annotation k lies in burst k / 10, starts (k %
    // 10) * 400 ms in and lasts 300 ms. This fills the 4,000 ms of each burst's 40 samples at 10
    // Hz with 100 ms gaps.
    const int perBurst = annotations / kLineBursts;
    for (int k = 0; k < annotations; ++k) {
      const int64_t start = t0 + int64_t(k / perBurst) * 60000 + int64_t(k % perBurst) * 4000 / perBurst;
      set->addAnnotation(BurstAnnotation("behaviour", categories[k % 4], start, start + 4000 / perBurst - 100,
                                         BurstAnnotation::GRANULARITY_TIMESTAMP));
    }
  }
  EventsByBurstsEmptyImpl index;
  VirtualBurstSpace line;
  line.add(&space, &index, "bird");
  // Annotation sets and grouping names are added in pairs before the rebuild.
  line.annotations_.push_back(set.get());
  line.annotationGroupingNames_.push_back("bird");
  line.rebuild();
  QLabel label;
  BurstPaintPanel panel(&line, &label, nullptr);
  panel.virtualBurstSpaceChanged();
  panel.setAnnotationsEnabled(true, true);
  panel.resize(1600, 400);
  panel.window_ = double(line.totalNumSamples_);
  QImage image(1600, 400, QImage::Format_ARGB32_Premultiplied);
  // One untimed render comes first, so the timed loop measures repaints only.
  panel.render(&image);
  for (auto _ : state) {
    panel.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["annotations"] = double(set->getNumAnnotations());
}
// 10,000 and 75,000 take the whole-burst branch, and 1,000,000 takes the timestamp branch.
BENCHMARK(BM_RepaintWholeLineWithAnnotations)->Arg(10000)->Arg(75000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
