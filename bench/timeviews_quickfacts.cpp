// A time step of the shown quick-facts window: 20 tracks of one fix a minute over 50 days
// (1 million fixes), the "30d (30 x 1d) context", the current time moved by a minute per
// step as playback moves it. One iteration is the window's own recompute: the statistics of
// every track and the table.
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QComboBox>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "timeviews/QuickFactsForm.h"
#include "timeviews/QuickFactsSource.h"

namespace {

constexpr int kTracks = 20;
constexpr int kFixes = 50000;
constexpr int64_t kT0 = 1600000000000LL;

class Tracks : public IQuickFactsSource {
 public:
  Tracks() {
    for (int i = 0; i < kTracks; ++i) {
      std::mt19937 rng(unsigned(3 + i));
      std::normal_distribution<double> step(0.0, 0.001);
      double lon = 10 + 0.1 * i, lat = 50;
      std::vector<std::unique_ptr<GpsData>> events;
      events.reserve(kFixes);
      for (int k = 0; k < kFixes; ++k) {
        lon += step(rng);
        lat += step(rng);
        events.push_back(std::make_unique<GpsData>(GpsData{kT0 + int64_t(k) * 60000, lon, lat}));
      }
      spaces.push_back(std::make_unique<EventSpace>(events, "animal" + std::to_string(i), "bench.csv"));
    }
  }
  std::vector<QuickFactsTrack> quickFactsTracks() override {
    std::vector<QuickFactsTrack> out;
    for (const auto& s : spaces) out.push_back({s->getGroupingName(), s.get()});
    return out;
  }
  std::vector<std::unique_ptr<EventSpace>> spaces;
};

void BM_QuickFactsTimeStep30DayContext(benchmark::State& state) {
  Tracks tracks;
  QuickFactsForm form(&tracks, nullptr);
  auto* context = form.findChild<QComboBox*>(QStringLiteral("comboBox_context"));
  context->setCurrentIndex(8);
  form.show();
  int64_t now = kT0 + 40LL * 86400000;
  form.receive_time(nullptr, now);
  for (auto _ : state) {
    now += 60000;
    form.receive_time(nullptr, now);
  }
  state.counters["fixes"] = double(kTracks) * kFixes;
}
BENCHMARK(BM_QuickFactsTimeStep30DayContext)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
