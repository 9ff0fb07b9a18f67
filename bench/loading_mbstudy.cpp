// Opening speed of Movebank-style study CSV files through LoaderMbstudy::loadMbStudy (on as many
// threads as the process may use; run under `taskset -c N` for the one-core figure):
// a file of GPS rows (fixes with e-obs attributes) and a file of e-obs acceleration burst rows.
// Each file is generated once in a temporary folder when its benchmark first runs (size from
// PENDROVA_BENCH_MBSTUDY_MB, default 1024). Reports bytes per second (wall time, and
// "cpu_MB_per_s" from the process's CPU time, "cores" the CPU time per wall second), the heap memory the loaded study keeps per GPS fix
// and per burst, and the process's peak resident memory (run one benchmark per process, with
// --benchmark_filter, for the peak of each file).
// PENDROVA_BENCH_MBSTUDY_THREADS sets the loader's reader threads (default: the cores it may use),
// PENDROVA_BENCH_MBSTUDY_BLOCK_KB the size of their blocks of lines.
// PENDROVA_BENCH_MBSTUDY_DIR names a folder in which the files are kept and reused.
// The heap runs with the program's settings (applyLargeStudyHeapSettings, as its main does).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "loading/AllocatorSettings.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "tabular/SynonymManager.h"

#include "bench/EobsBurstRows.h"

namespace {

int64_t targetBytes() {
  const char* mb = std::getenv("PENDROVA_BENCH_MBSTUDY_MB");
  return (mb ? std::atoll(mb) : 1024) * 1024 * 1024;
}

// Bytes the heap has handed out and not taken back.
int64_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

// Kilobytes of a "VmRSS:" / "VmHWM:" line of /proc/self/status.
int64_t procStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::char_traits<char>::length(key));
  return 0;
}

std::string makeGpsFile(const std::string& dir) {
  const std::string path = dir + "/gps.csv";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(
      "timestamp,location-long,location-lat,eobs:battery-voltage,eobs:temperature,eobs:type-of-fix,"
      "eobs:status,eobs:used-time-to-get-fix,height-above-ellipsoid,ground-speed,heading,"
      "gps:satellite-count,sensor-type,tag-local-identifier,individual-local-identifier,study-name\n",
      f);
  const int64_t target = targetBytes();
  int64_t written = 0;
  char line[512];
  for (int64_t i = 0; written < target; ++i) {
    const int64_t t = i * 60;  // one fix a minute per animal
    const int day = static_cast<int>(t / 86400), sec = static_cast<int>(t % 86400);
    const int n = std::snprintf(
        line, sizeof line,
        "%04d-%02d-%02d %02d:%02d:%02d.000,%.7f,%.7f,%d,%d,3,A,%d,%.3f,%.2f,%.1f,%d,gps,%d,F%d,"
        "Martes pennanti LaPoint New York\n",
        2000 + day / 336, 1 + day / 28 % 12, 1 + day % 28, sec / 3600, sec / 60 % 60, sec % 60,
        -73.9 + (i % 1000) * 1e-5, 44.1 + (i % 777) * 1e-5, 3600 + static_cast<int>(i % 100),
        20 + static_cast<int>(i % 10), 50 + static_cast<int>(i % 70), 100.0 + (i % 50), 0.5 * (i % 9),
        (i % 3600) * 0.1, 4 + static_cast<int>(i % 8), 1072 + static_cast<int>(i % 8), 1 + static_cast<int>(i % 8));
    std::fwrite(line, 1, static_cast<size_t>(n), f);
    written += n;
  }
  std::fclose(f);
  return path;
}

std::string makeAccFile(const std::string& dir) {
  const std::string path = dir + "/acc.csv";
  benchdata::writeEobsBurstFile(path, INT64_MAX, targetBytes());
  return path;
}

// Each file is made when its benchmark first runs, so a filtered run writes only one. With
// PENDROVA_BENCH_MBSTUDY_DIR set, the files are kept in that folder and reused by later runs
// (a profiler then sees the loads alone).
struct Files {
  QTemporaryDir tmp;
  std::string gps, acc;
  std::string dir() const {
    const char* keep = std::getenv("PENDROVA_BENCH_MBSTUDY_DIR");
    return keep ? std::string(keep) : tmp.path().toStdString();
  }
  static bool exists(const std::string& path) { return std::ifstream(path).good(); }
  const std::string& gpsFile() {
    if (gps.empty()) gps = exists(dir() + "/gps.csv") ? dir() + "/gps.csv" : makeGpsFile(dir());
    return gps;
  }
  const std::string& accFile() {
    if (acc.empty()) acc = exists(dir() + "/acc.csv") ? dir() + "/acc.csv" : makeAccFile(dir());
    return acc;
  }
};

Files& files() {
  static Files f;
  return f;
}

// CPU seconds of the process (all its threads): the machine may be shared, so the per-core
// speed is read from it.
double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class NoProgress : public ILoaderProgress {
 public:
  bool loaderProgressCancelled() override { return false; }
  void loaderProgressSetProgress(int) override {}
  void loaderProgressSetText(const std::string&) override {}
};

void runLoad(benchmark::State& state, const std::string& path, bool gps) {
  const auto table = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters parameters;
  parameters.synonymManager_ = table.get();
  std::FILE* devnull = std::freopen("/dev/null", "w", stderr);  // the loader traces every grouping
  (void)devnull;
  int64_t bytes = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    const int64_t heapBefore = heapInUse();
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    auto loader = std::make_unique<LoaderMbstudy>();
    if (const char* threads = std::getenv("PENDROVA_BENCH_MBSTUDY_THREADS")) loader->readerThreads = std::atoi(threads);
    if (const char* block = std::getenv("PENDROVA_BENCH_MBSTUDY_BLOCK_KB")) loader->chunkBytes = std::atoll(block) * 1024;
    NoProgress progress;
    loader->loadMbStudy(parameters, path, progress, "", "");
    cpuSeconds += processCpuSeconds() - cpuBefore;
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    bytes += static_cast<int64_t>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
    state.PauseTiming();
    const int64_t kept = heapInUse() - heapBefore;
    int64_t items = 0;
    if (gps)
      for (const auto& kv : loader->maps.event_spaces) items += kv.second->getNumEvents();
    else
      for (const auto& kv : loader->maps.acc_burst_spaces) items += kv.second->getNumBursts();
    state.counters[gps ? "fixes" : "bursts"] = static_cast<double>(items);
    const LoaderMbstudy::Summary& summary = loader->lastSummary();
    state.counters["in_blocks"] =
        summary.lines ? static_cast<double>(summary.linesInBlocks) / static_cast<double>(summary.lines) : 0.0;
    state.counters[gps ? "kept_bytes_per_fix" : "kept_bytes_per_burst"] =
        items ? static_cast<double>(kept) / static_cast<double>(items) : 0.0;
    loader.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  state.counters["cpu_MB_per_s"] = cpuSeconds > 0 ? static_cast<double>(bytes) / 1048576.0 / cpuSeconds : 0.0;
  state.counters["cores"] = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0.0;
  state.counters["peak_rss_MB"] = static_cast<double>(procStatusKb("VmHWM:")) / 1024.0;
}

void BM_LoadGpsRows(benchmark::State& state) { runLoad(state, files().gpsFile(), true); }
void BM_LoadEobsAccRows(benchmark::State& state) { runLoad(state, files().accFile(), false); }

BENCHMARK(BM_LoadGpsRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadEobsAccRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  applyLargeStudyHeapSettings();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
