// Binning 1 million acceleration directions into the sphere histogram's 1152 faces: the grid
// lookup against the plain test of every face.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "imu/SphereHistogram.h"

namespace {

// Directions spread over the whole sphere (spread 0) or gathered around gravity along -y,
// where the 48 south-cap boxes overlap and a vector lands in many faces.
std::vector<Vector3> makeDirections(bool gravity) {
  std::vector<Vector3> out;
  std::mt19937 rng(5);
  std::normal_distribution<double> n(0, 1);
  for (int i = 0; i < 1'000'000; ++i) {
    const double x = gravity ? 0.3 * n(rng) : n(rng), y = gravity ? -1 + 0.3 * n(rng) : n(rng);
    const double z = gravity ? 0.3 * n(rng) : n(rng);
    const double len = std::sqrt(x * x + y * y + z * z);
    out.push_back({x / len, y / len, z / len});
  }
  return out;
}

const std::vector<Vector3>& directions(bool gravity) {
  static const std::vector<Vector3> spread = makeDirections(false);
  static const std::vector<Vector3> down = makeDirections(true);
  return gravity ? down : spread;
}

void BM_BinGrid1M(benchmark::State& state) {
  directions(true);  // made before the timing
  for (auto _ : state) {
    auto faces = SphereHistogram::createTopology();
    SphereHistogram::bin(directions(state.range(0) != 0), faces);
    benchmark::DoNotOptimize(faces.data());
  }
}
BENCHMARK(BM_BinGrid1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The view's steady state: every time change bins into the lists of the picture shown
// before, emptied, so no fresh memory is touched.
void BM_RebinGrid1M(benchmark::State& state) {
  directions(true);
  auto faces = SphereHistogram::createTopology();
  SphereHistogram::bin(directions(state.range(0) != 0), faces);
  for (auto _ : state) {
    for (auto& f : faces) f.samples.clear();
    SphereHistogram::bin(directions(state.range(0) != 0), faces);
    benchmark::DoNotOptimize(faces.data());
  }
}
BENCHMARK(BM_RebinGrid1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BinPlain1M(benchmark::State& state) {
  directions(true);
  for (auto _ : state) {
    auto faces = SphereHistogram::createTopology();
    SphereHistogram::binPlain(directions(state.range(0) != 0), faces);
    benchmark::DoNotOptimize(faces.data());
  }
}
BENCHMARK(BM_BinPlain1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
