// Training the segmentation's self-organising map: a 10 x 10 map, one pass over 1,000,000
// feature rows of 6 columns, on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "annotation/MiniSOM.h"
#include "app/BackgroundJob.h"

namespace {

// A progress sink that never reports cancellation and drops progress and text, so training runs to
// the end without any interface.
class NoProgress : public BackgroundProgress {
 public:
  bool backgroundProgressCancelled() override { return false; }
  void backgroundProgressSetProgress(int) override {}
  void backgroundProgressSetText(const std::string&) override {}
};

std::vector<std::vector<double>> makeRows(int n) {
  std::vector<std::vector<double>> rows(n, std::vector<double>(6));
  // The fixed seed gives the same rows on every run; each value is rand() scaled by 4 and shifted
  // down by 2.
  RandomState random(RandomSeed::fixed(42));
  for (auto& row : rows)
    for (double& v : row) v = random.rand() * 4 - 2;
  return rows;
}

void BM_TrainSom10x10OnePass(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto rows = makeRows(n);
  NoProgress progress;
  for (auto _ : state) {
    // A new map is built in every iteration from the same fixed seed, so each timed run starts
    // from identical weights.
    MiniSOM som(10, 10, 6, 0.3, 0.5, MiniSOM::DecayFunction_ASYMPTOTIC, MiniSOM::NeighborhoodFunction_GAUSSIAN,
                MiniSOM::Topology_HEXAGONAL, MiniSOM::ActivationDistance_EUCLIDEAN, RandomSeed::fixed(6733));
    som.train(progress, rows, n, true, false);
    // Touching the trained weights keeps the training from being optimised away.
    benchmark::DoNotOptimize(som.flatWeights().data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// Only one iteration runs, because one pass over a million rows is timed in seconds.
BENCHMARK(BM_TrainSom10x10OnePass)->Arg(1000000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
