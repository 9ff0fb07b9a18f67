// ODBA and activity of 100,000 acceleration bursts of 40 samples (one every 10 minutes,
// held in memory), as "Compute ODBA" runs them: both calculations per burst, then the five
// columns replaced. And the activity plot of the same bursts: its bins and its image.
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QImage>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "bursts/ActivityPlot.h"
#include "bursts/BurstCalculation.h"
#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/InCoreProvider.h"
#include "model/vocabulary.h"

namespace {

constexpr int kBursts = 100000;
constexpr int kSamples = 40;

// Builds bursts spaced 600,000 ms apart. x and y are sines and cosines shifted by the burst
// number. z takes the tenths from 1.0 to 2.0, since (i * 7 + b) % 11 runs from 0 to 10.
std::unique_ptr<BurstSpace> makeSpace() {
  std::vector<BurstData> bursts;
  std::vector<BurstIndexEntry> entries;
  bursts.reserve(kBursts);
  const int64_t t0 = 1577836800000;
  for (int b = 0; b < kBursts; ++b) {
    std::vector<float> x(kSamples), y(kSamples), z(kSamples);
    for (int i = 0; i < kSamples; ++i) {
      x[size_t(i)] = float(std::sin(0.3 * i + b));
      y[size_t(i)] = float(std::cos(0.2 * i + b));
      z[size_t(i)] = float(1 + 0.1 * ((i * 7 + b) % 11));
    }
    bursts.emplace_back(t0 + int64_t(b) * 600000, 20.0, kSamples, x, y, z);
    // The entry takes its start from the burst just added, so the index and the data agree.
    entries.emplace_back(b, std::streampos(0), bursts.back().timestamp_, 20.0, kSamples, bursts.back());
  }
  auto provider = std::make_shared<InCoreProvider>(bursts);
  std::cerr.setstate(std::ios::failbit);  // keep the construction summary out of the figures
  auto space = std::make_unique<BurstSpace>(entries, provider, BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY,
                                            BurstSpaceValueRange{}, "A", "acc.csv");
  // Clearing the flag has to follow the construction, so that messages written later still appear.
  std::cerr.clear();
  return space;
}

// Each iteration creates new calculators and one reusable result per calculation. Every calculate
// call overwrites that result, so the scalars are read out before the next burst.
void BM_ComputeOdbaAndActivity(benchmark::State& state) {
  auto space = makeSpace();
  for (auto _ : state) {
    BurstCalculationODBAImpl odba;
    BurstCalculationActivityImpl activity;
    std::unique_ptr<BurstCalculationResult> odbaResult = odba.createReusableResult();
    std::unique_ptr<BurstCalculationResult> activityResult = activity.createReusableResult();
    const DoubleAttribute* attributes[5] = {&vocabulary::accOdba, &vocabulary::accXMean, &vocabulary::accYMean,
                                            &vocabulary::accZMean, &vocabulary::accActivity};
    std::vector<double> lists[5];
    for (int b = 0; b < space->getNumBursts(); ++b) {
      const BurstData* burst = space->getBurstData(b);
      odba.calculate(*burst, odbaResult.get(), nullptr);
      // The first four attributes come from the ODBA result and the fifth from the activity
      // result, matching the order of the attributes array.
      for (int k = 0; k < 4; ++k) lists[k].push_back(odbaResult->getDoubleScalar(attributes[k]));
      activity.calculate(*burst, activityResult.get(), nullptr);
      lists[4].push_back(activityResult->getDoubleScalar(attributes[4]));
    }
    // Each column is removed before it is added again, so every iteration replaces the five
    // columns rather than stacking new ones.
    for (int k = 0; k < 5; ++k) {
      space->removeAuxiliaryBurstData(*attributes[k]);
      space->addAuxiliaryBurstData(*attributes[k], lists[k]);
    }
  }
}
BENCHMARK(BM_ComputeOdbaAndActivity)->Unit(benchmark::kMillisecond);

void BM_ActivityPlot(benchmark::State& state) {
  auto space = makeSpace();
  // Keeping the returned value stops the plot's bins and image from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(test_activity_plot(*space, "acc.csv"));
}
BENCHMARK(BM_ActivityPlot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
