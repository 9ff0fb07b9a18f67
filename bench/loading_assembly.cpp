// Loading a study of line-wise acceleration samples (TechnoSmart layout: one sample per row,
// GPS columns empty between fixes) through the study load request: read, chain, burst cutting
// and in-memory burst spaces. The file is generated once in a temporary folder; its sample
// count comes from PENDROVA_BENCH_LINEWISE_SAMPLES (default 10 000 000), spread over four tags.
// Reports the time and the peak resident memory the load adds (counter peak_MB) beside the
// samples' own size at 12 bytes each (samples_MB). The log level is info: the loader's summary
// lines reach standard error, its line per burst (debug level) does not.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "model/log.h"
#include "loading/ILoaderProgress.h"
#include "loading/MbStudyRequest.h"
#include "loading/mbstudy.h"
#include "tabular/SynonymManager.h"

namespace {

int64_t sampleCount() {
  const char* env = std::getenv("PENDROVA_BENCH_LINEWISE_SAMPLES");
  return env ? std::atoll(env) : 10000000;
}

constexpr int kTags = 4;

std::string makeFile(const std::string& dir, int64_t samples) {
  const std::string path = dir + "/linewise.csv";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("tag-local-identifier,Date,Time,X,Y,Z,location-lat,location-long\n", f);
  const int64_t perTag = samples / kTags;
  char line[160];
  for (int tag = 0; tag < kTags; ++tag) {
    for (int64_t i = 0; i < perTag; ++i) {
      // 25 Hz from 1 June 2020 on; 40 ms steps.
      const int64_t ms = i * 40;
      const int64_t s = ms / 1000;
      const int day = 1 + static_cast<int>(s / 86400);
      const int n = std::snprintf(line, sizeof line, "T%d,%02d/06/2020,%02d:%02d:%02d.%03d,%.3f,%.3f,%.3f,,\n", tag,
                                  day, static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
                                  static_cast<int>(s % 60), static_cast<int>(ms % 1000), (i % 200) * 0.01 - 1.0,
                                  (i % 77) * 0.02 - 0.5, 0.98 + (i % 13) * 0.001);
      std::fwrite(line, 1, static_cast<size_t>(n), f);
    }
  }
  std::fclose(f);
  return path;
}

// kB figures of /proc/self/status.
int64_t statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string k;
  while (in >> k) {
    if (k == key) {
      int64_t v = 0;
      in >> v;
      return v;
    }
    std::getline(in, k);
  }
  return -1;
}

// Lets the peak figure (VmHWM) start again from the current resident size.
void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

struct NoProgress : ILoaderProgress {
  bool loaderProgressCancelled() override { return false; }
  void loaderProgressSetProgress(int) override {}
  void loaderProgressSetText(const std::string&) override {}
};

void BM_LoadLineWiseAcceleration(benchmark::State& state) {
  AppLog::logLevel_ = AppLog::LevelInfo;
  QTemporaryDir dir;
  const int64_t samples = sampleCount() / kTags * kTags;
  const std::string path = makeFile(dir.path().toStdString(), samples);
  std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters parameters;
  parameters.synonymManager_ = synonyms.get();

  double peakMb = 0;
  int64_t loaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    const int64_t before = statusKb("VmRSS:");
    state.ResumeTiming();

    MbStudyRequest request(parameters, {{LoaderFileType::MbStudy, path}});
    NoProgress progress;
    std::unique_ptr<MbStudyResult> result(static_cast<MbStudyResult*>(request.get_result(progress)));
    if (result->resultCode != ELS_SUCCESS) {
      state.SkipWithError("load failed");
      break;
    }
    mbstudy study(std::move(result->loader));

    state.PauseTiming();
    peakMb = double(statusKb("VmHWM:") - before) / 1024.0;
    loaded = 0;
    for (BurstSpace* space : study.get_all_burst_spaces()) loaded += space->totalNumSamples_;
    state.ResumeTiming();
  }
  state.counters["samples"] = double(loaded);
  state.counters["samples_MB"] = double(loaded) * 12.0 / 1048576.0;
  state.counters["peak_MB"] = peakMb;
  state.counters["samples_per_s"] = benchmark::Counter(double(loaded), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LoadLineWiseAcceleration)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
