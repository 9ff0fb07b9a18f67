// Space-use estimates as the Data menu runs them: FFT and box-filter density of a million
// fixes at "good", reachability of a 10,000-fix walk at "default" and how fast it cancels,
// and the Brownian bridge variances and image of 10,000 and 100,000 fixes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "app/BackgroundJob.h"
#include "model/EventSpace.h"
#include "spaceuse/BoxFilterRunner.h"
#include "spaceuse/DBBMM.h"
#include "spaceuse/FFTKDERunner.h"
#include "spaceuse/ReachabilityRunner.h"

namespace {
constexpr double kMetresPerDegLat = 111195.0;

// A walk of n fixes with ~10 m steps kept inside a square of `side` metres (reflected at its
// edges), one fix a minute, around 47 N 8 E.
std::vector<GpsData> squareWalk(int n, double side, double step, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, step);
  const double mPerDegLon = kMetresPerDegLat * std::cos(47.0 * M_PI / 180);
  std::vector<GpsData> f(static_cast<size_t>(n));
  double x = side / 2, y = side / 2;
  for (int i = 0; i < n; ++i) {
    f[i].timestamp = int64_t(i) * 60000;
    f[i].longitude = 8.0 + x / mPerDegLon;
    f[i].latitude = 47.0 + y / kMetresPerDegLat;
    x += g(rng);
    y += g(rng);
    if (x < 0) x = -x;
    if (x > side) x = 2 * side - x;
    if (y < 0) y = -y;
    if (y > side) y = 2 * side - y;
  }
  // The corners fixed, so the extent is the whole square.
  f[0].longitude = 8.0;
  f[0].latitude = 47.0;
  f[1].longitude = 8.0 + side / mPerDegLon;
  f[1].latitude = 47.0 + side / kMetresPerDegLat;
  return f;
}

const std::vector<GpsData>& millionFixes() {
  static const std::vector<GpsData> f = squareWalk(1000000, 10000, 10, 1);
  return f;
}

void BM_FFTDensityMillionFixesGood(benchmark::State& state) {
  KDESettings s;
  s.method = 1;
  s.max_pixels = 1000000;
  const std::vector<GpsData>& f = millionFixes();  // made outside the timed loop
  for (auto _ : state) benchmark::DoNotOptimize(FFTKDERunner::startSuggestedDefaults(f, s));
}
BENCHMARK(BM_FFTDensityMillionFixesGood)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxFilterDensityMillionFixesGood(benchmark::State& state) {
  KDESettings s;
  s.method = 0;
  s.max_pixels = 1000000;
  const std::vector<GpsData>& f = millionFixes();
  for (auto _ : state) benchmark::DoNotOptimize(BoxFilterRunner::startSuggestedDefaults(f, s));
}
BENCHMARK(BM_BoxFilterDensityMillionFixesGood)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReachTenThousandFixesDefault(benchmark::State& state) {
  const std::vector<GpsData> f = squareWalk(10000, 3000, 30, 2);
  KDESettings s;
  s.method = 2;
  s.max_pixels = 300000;
  for (auto _ : state) benchmark::DoNotOptimize(ReachabilityRunner::startSuggestedDefaults(f, s, nullptr));
}
BENCHMARK(BM_ReachTenThousandFixesDefault)->Unit(benchmark::kMillisecond)->UseRealTime();

class FlagProgress : public BackgroundProgress {
 public:
  bool backgroundProgressCancelled() override { return cancel.load(); }
  void backgroundProgressSetProgress(int) override {}
  void backgroundProgressSetText(const std::string&) override {}
  std::atomic<bool> cancel{false};
};

// Time from the cancel request to the runner's exit, reported as "cancel_ms".
void cancelLatency(benchmark::State& state, const std::vector<GpsData>& f, int64_t maxPixels) {
  KDESettings s;
  s.method = 2;
  s.max_pixels = maxPixels;
  double worst = 0;
  for (auto _ : state) {
    FlagProgress progress;
    std::chrono::steady_clock::time_point stopped;
    std::thread worker([&] {
      try {
        ReachabilityRunner::startSuggestedDefaults(f, s, &progress);
      } catch (const BackgroundAbortedException&) {
      }
      stopped = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto asked = std::chrono::steady_clock::now();
    progress.cancel = true;
    worker.join();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(stopped - asked).count());
  }
  state.counters["cancel_ms"] = worst;
}

void BM_ReachCancelTenThousandFixes(benchmark::State& state) {
  cancelLatency(state, squareWalk(10000, 3000, 30, 3), 300000);
}
BENCHMARK(BM_ReachCancelTenThousandFixes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReachCancelShortTrackWholeRasterWindows(benchmark::State& state) {
  // 200 fixes an hour apart scattered over the extent: every window covers the raster.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0, 0.05);
  std::vector<GpsData> f(200);
  for (int i = 0; i < 200; ++i) f[i] = GpsData{int64_t(i) * 3600000, 8 + u(rng), 47 + u(rng)};
  cancelLatency(state, f, 300000);
}
BENCHMARK(BM_ReachCancelShortTrackWholeRasterWindows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DbbmmVariancesAndImage(benchmark::State& state) {
  const std::vector<GpsData> f = squareWalk(int(state.range(0)), 5000, 20, 5);
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& g : f) events.push_back(std::make_unique<GpsData>(g));
  EventSpace track(events, "bench", "bench.csv");
  for (auto _ : state) {
    const std::vector<double> v = DBBMMUtil::calculateAvgWinVarFromEventSpace(&track);
    benchmark::DoNotOptimize(DBBMMUtil::rasterize(&track, v));
  }
}
BENCHMARK(BM_DbbmmVariancesAndImage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
