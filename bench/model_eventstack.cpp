// Reading a million-fix track through the modification stack, as the map does per paint.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/EventSpaceModificationStack.h"
#include "model/EventSpaceModificationStackUtils.h"
#include "model/vocabulary.h"

namespace {

// The number of fixes in each track; readAll reads exactly this many indices, and
// SetItemsProcessed multiplies by it.
constexpr int kFixes = 1000000;

// Builds one track of kFixes GPS fixes with timestamps 1000 apart; longitude cycles through 1000
// values from 8.0 and latitude through 777 values from 47.0, so positions repeat with different
// periods, and a speed series cycling 0 to 49 is attached under vocabulary::speedOverGround.
std::unique_ptr<EventSpace> makeTrack() {
  std::vector<std::unique_ptr<GpsData>> events;
  events.reserve(kFixes);
  for (int i = 0; i < kFixes; ++i)
    events.push_back(std::make_unique<GpsData>(GpsData{int64_t(i) * 1000, 8.0 + (i % 1000) * 1e-4, 47.0 + (i % 777) * 1e-4}));
  auto es = std::make_unique<EventSpace>(events, "bench", "bench.csv");
  std::vector<double> speed(kFixes);
  for (int i = 0; i < kFixes; ++i) speed[size_t(i)] = double(i % 50);
  es->addOrReplaceAuxiliaryData(vocabulary::speedOverGround, speed);
  return es;
}

// Reads longitude, latitude and colour of every fix through the top layer.
void readAll(benchmark::State& state, EventSpace* es) {
  EventSpaceModificationStack* stack = es->getModificationStack();
  EventSpaceModificationStackAccess{stack};  // evaluate outside the timed loop
  for (auto _ : state) {
    // A fresh access is built in each iteration, so its construction is part of every timed pass.
    EventSpaceModificationStackAccess access(stack);
    double sum = 0;
    int64_t colours = 0;
    for (int i = 0; i < kFixes; ++i) {
      sum += access.getDoubleAttributeValue(&vocabulary::longitude, i);
      sum += access.getDoubleAttributeValue(&vocabulary::latitude, i);
      // The colours are folded with XOR and the coordinates summed only so that the reads have a
      // result that DoNotOptimize can keep.
      colours ^= access.getInt64AttributeValue(&vocabulary::color, i);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(colours);
  }
  // Reports fixes per second; each fix costs three attribute reads.
  state.SetItemsProcessed(state.iterations() * kFixes);
}

void BM_ReadColoured(benchmark::State& state) {
  // Each benchmark keeps its own static track, built on the first call before the timed loop, so
  // the settings one benchmark enables do not carry into another.
  static auto es = makeTrack();
  // Smoothing is switched off explicitly, so this measures reading through colouring alone.
  EventSpaceModificationStackUtils::enableSmoothing(es->getModificationStack(), false, 0);
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, ColorSpeedOverGround);
  readAll(state, es.get());
}

void BM_ReadSmoothedColoured(benchmark::State& state) {
  static auto es = makeTrack();
  // Colouring goes off before smoothing is enabled and back on after, leaving both enabled with a
  // smoothing window of 4 before any read.
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), false, ColorDefault);
  EventSpaceModificationStackUtils::enableSmoothing(es->getModificationStack(), true, 4);
  EventSpaceModificationStackUtils::enableColoring(es->getModificationStack(), true, ColorSpeedOverGround);
  readAll(state, es.get());
}

// Re-evaluating smoothing (window 4) and colouring after a settings change.
void BM_EvaluateSmoothingAndColoring(benchmark::State& state) {
  static auto es = makeTrack();
  EventSpaceModificationStack* stack = es->getModificationStack();
  EventSpaceModificationStackUtils::enableSmoothing(stack, true, 4);
  EventSpaceModificationStackUtils::enableColoring(stack, true, ColorSpeedOverGround);
  for (auto _ : state) {
    // Each iteration repeats the same smoothing call, and the timing covers whatever that call
    // makes the stack redo, plus building the access and fetching its cache token.
    EventSpaceModificationStackUtils::enableSmoothing(stack, true, 4);
    EventSpaceModificationStackAccess access(stack);
    benchmark::DoNotOptimize(access.getCacheToken());
  }
  // Counted as kFixes items per evaluation, so the rate is comparable with the read benchmarks.
  state.SetItemsProcessed(state.iterations() * kFixes);
}

}  // namespace

BENCHMARK(BM_ReadColoured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSmoothedColoured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateSmoothingAndColoring)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
