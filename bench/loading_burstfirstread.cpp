// "Compute ODBA" right after opening a file of 100,000 e-obs acceleration bursts of 40
// samples (8 tags): the calculation is the first to read each burst, so every burst is
// parsed from its row of the file here. One iteration loads the file (not timed) and runs
// both calculations over every burst of every tag, as the menu entry does.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bursts/BurstCalculation.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "model/BurstSpace.h"
#include "tabular/SynonymManager.h"

#include "bench/EobsBurstRows.h"

namespace {

constexpr int kBursts = 100000;

std::string makeAccFile(const std::string& dir) {
  const std::string path = dir + "/acc.csv";
  benchdata::writeEobsBurstFile(path, kBursts, INT64_MAX);
  return path;
}

class NoProgress : public ILoaderProgress {
 public:
  bool loaderProgressCancelled() override { return false; }
  void loaderProgressSetProgress(int) override {}
  void loaderProgressSetText(const std::string&) override {}
};

void BM_ComputeOdbaFirstReadOfEveryBurst(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = makeAccFile(dir.path().toStdString());
  const auto table = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters parameters;
  parameters.synonymManager_ = table.get();
  std::FILE* devnull = std::freopen("/dev/null", "w", stderr);  // the loader traces every grouping
  (void)devnull;
  int bursts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto loader = std::make_unique<LoaderMbstudy>();
    NoProgress progress;
    loader->loadMbStudy(parameters, path, progress, "", "");
    state.ResumeTiming();
    // What "Compute ODBA" does: the files read ahead for all spaces, then the columns of each.
    std::vector<const BurstSpace*> spaces;
    for (const auto& kv : loader->maps.acc_burst_spaces) spaces.push_back(kv.second.get());
    const std::vector<OdbaActivityOutcome> outcomes = U_OdbaActivityColumnsOfSpaces(spaces);
    bursts = 0;
    for (const OdbaActivityOutcome& o : outcomes) bursts += o.error.empty() ? static_cast<int>(o.columns[0].size()) : 0;
    state.PauseTiming();
    loader.reset();
    state.ResumeTiming();
  }
  state.counters["bursts"] = bursts;
}
BENCHMARK(BM_ComputeOdbaFirstReadOfEveryBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
