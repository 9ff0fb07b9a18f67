// Converting Vectronic Inventa exports: samples per second for 10 million samples at 8 Hz in
// bursts of 24 (ten export files), and the peak memory of the run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "tagimport/InventaProcessor.h"

namespace {

// Each of the ten files gets samples / 10 rows, so any remainder is dropped; n counts the rows
// actually written and numbers them across files. Every file starts with a metadata line whose
// keys are the ones passed to the processor.
void BM_InventaConversion(benchmark::State& state) {
  const int64_t samples = state.range(0);
  const int files = 10;
  QTemporaryDir dir;
  const int64_t perFile = samples / files;
  int64_t n = 0;
  for (int fi = 0; fi < files; ++fi) {
    const QString path = dir.path() + QStringLiteral("/in/part%1.csv").arg(fi);
    QDir().mkpath(dir.path() + QStringLiteral("/in"));
    FILE* f = std::fopen(path.toUtf8().constData(), "wb");
    std::fputs("Collar: 4711,Sensor range: 8g\nNo,UTC Date ISO,ACC X [g],ACC Y [g],ACC Z [g]\n", f);
    for (int64_t i = 0; i < perFile; ++i, ++n) {
      // 24 samples 125 ms apart, then a pause of a minute.
      const int64_t ms = (n / 24) * 60000 + (n % 24) * 125;
      const int64_t s = ms / 1000;
      std::fprintf(f, "%lld,2020-%02d-%02dT%02d:%02d:%02d.%03dZ,%d.%03d,-0.%03d,0,%d\n", (long long)n,
                   int(1 + s / 2419200 % 12), int(1 + s / 86400 % 28), int(s / 3600 % 24), int(s / 60 % 60),
                   int(s % 60), int(ms % 1000), int(n % 3), int(n % 997), int(n % 13), int(n % 7));
    }
    std::fclose(f);
  }
  for (auto _ : state) {
    InventaProcessor p((dir.path() + QStringLiteral("/in")).toStdString(), "Collar", "Sensor range");
    // QSaveFile writes to a temporary file and replaces out.csv only at commit.
    QSaveFile out(dir.path() + QStringLiteral("/out.csv"));
    out.open(QIODevice::WriteOnly);
    p.process_all(out, 0.05, 24, 24, 8.0, ".csv", nullptr);
    out.commit();
  }
  // Uses n rather than the requested count, because of the truncation per file.
  state.SetItemsProcessed(state.iterations() * n);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // ru_maxrss is read as kilobytes, and it is the peak over the whole process, file generation
  // included.
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}
BENCHMARK(BM_InventaConversion)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
