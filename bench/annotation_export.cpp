// Speed of the annotated acceleration export by burst: 100,000 bursts and 10,000 annotations
// in three layers, written to a temporary folder, without and with the raw samples. The
// burst-to-annotation lookup sweeps the annotations sorted by start, so the time grows with
// bursts plus annotations rather than with their product.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "model/BurstSpace.h"
#include "model/InCoreProvider.h"
#include "annotation/ExportAnnotatedAccAsCSV.h"

namespace {

// The bursts start kBurstStep (60,000 ms) apart, so their starts span kBursts * kBurstStep =
// 6,000,000,000 ms from kT0. The annotation starts below are drawn from that same range.
constexpr int kBursts = 100000;
constexpr int kAnnotations = 10000;
constexpr int64_t kT0 = 1700000000000;
constexpr int64_t kBurstStep = 60000;  // one burst a minute

struct Data {
  std::unique_ptr<BurstSpace> bursts;
  std::unique_ptr<BurstSpaceAnnotations> annotations;
};

// Builds the bursts and annotations once, in a function-local static set up by a lambda on the
// first call. Both arguments of the benchmark share the data, and building it stays out of every
// timed loop.
const Data& data() {
  static const Data d = [] {
    Data out;
    std::vector<BurstData> samples;
    std::vector<BurstIndexEntry> entries;
    samples.reserve(kBursts);
    entries.reserve(kBursts);
    std::vector<float> x(20), y(20), z(20);
    for (int i = 0; i < kBursts; ++i) {
      for (int k = 0; k < 20; ++k) {
        // x cycles through 0.00 to 0.96 as (i + k) % 97; for example, burst 100, sample 0 gives 3
        // * 0.01 = 0.03. y falls from 0 to -0.95 and z stays at 1.
        x[size_t(k)] = float((i + k) % 97) * 0.01f;
        y[size_t(k)] = -float(k) * 0.05f;
        z[size_t(k)] = 1.0f;
      }
      samples.emplace_back(kT0 + i * kBurstStep, 20.0, 20, x, y, z);
      // The index entry gets the same start, frequency 20.0 and 20 samples as the burst just
      // added.
      entries.emplace_back(i, std::streampos(0), kT0 + i * kBurstStep, 20.0, 20, samples.back());
    }
    out.bursts = std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(samples), BurstSpaceType_ACC,
                                              BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{-8, 8}, "g", "f");
    std::mt19937_64 rng(3);
    // Starts are uniform over the whole span of bursts, and lengths run from 0 to 30 burst steps
    // (1,800,000 ms), so one annotation can reach over up to 31 burst starts.
    std::uniform_int_distribution<int64_t> start(kT0, kT0 + int64_t(kBursts) * kBurstStep);
    std::uniform_int_distribution<int64_t> length(0, 30 * kBurstStep);
    const char* layers[] = {"Behaviour", "activity", "default layer"};
    std::vector<BurstAnnotation> list;
    for (int k = 0; k < kAnnotations; ++k) {
      const int64_t s = start(rng);
      // Layer and category cycle independently: annotation 20 falls in layer 20 % 3 = 2, "default
      // layer", with "category 3" (20 % 17).
      list.emplace_back(layers[k % 3], "category " + std::to_string(k % 17), s, s + length(rng),
                        BurstAnnotation::GRANULARITY_TIMESTAMP);
    }
    out.annotations = std::make_unique<BurstSpaceAnnotations>(std::move(list));
    return out;
  }();
  return d;
}

void BM_ExportAccByBurst(benchmark::State& state) {
  const Data& d = data();
  // Argument 0 writes timestamps only and argument 1 adds the raw samples. Every iteration writes
  // the same path inside a temporary folder that is removed when the function returns.
  const bool raw = state.range(0) != 0;
  QTemporaryDir dir;
  const std::string path = dir.filePath("bursts.csv").toStdString();
  for (auto _ : state) ExportAnnotatedAccAsCSV().doExportAccByBurst(path, *d.annotations, *d.bursts, raw);
  state.SetItemsProcessed(state.iterations() * kBursts);
  state.SetLabel(raw ? "with raw data" : "timestamps only");
}
BENCHMARK(BM_ExportAccByBurst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
