// Merging decoded e-obs files: rows per second of the k-way merge for k inputs (half of the
// rows repeat in a second input and are dropped as duplicates), its peak memory, and the cost
// of finding a materialised file up to date (which reads no input at all).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "tagimport/EobsArchive.h"
#include "tagimport/EobsCsvMerger.h"

namespace {

const int64_t T0 = 1577836800000LL;

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

std::string timeText(int64_t ms) {
  const int64_t s = ms / 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "2020-01-%02d %02d:%02d:%02d.%03d", int(1 + s / 86400 % 28), int(s / 3600 % 24),
                int(s / 60 % 60), int(s % 60), int(ms % 1000));
  return buf;
}

// k inputs (k even) of rows/k rows each; inputs 2m and 2m+1 hold the same rows apart from the
// decoder column.
QStringList makeInputs(const QString& dir, int k, int64_t rows) {
  QStringList paths;
  const int pairs = k / 2;
  const int64_t perInput = rows / k;
  for (int j = 0; j < k; ++j) {
    const QString path = dir + QStringLiteral("/in%1.csv").arg(j);
    FILE* f = std::fopen(path.toUtf8().constData(), "wb");
    std::fputs("start-timestamp,tag-local-identifier,eobs:battery-voltage,eobs:accelerations-raw,data-decoding-software\n", f);
    const int pair = j / 2;
    for (int64_t i = 0; i < perInput; ++i) {
      const int64_t t = T0 + (i * pairs + pair) * 10;
      std::fprintf(f, "%s,4711,%d,%d %d %d,decoder-%d\n", timeText(t).c_str(), int(3600 + i % 100), int(i % 512),
                   int(i % 256), int(i % 128), j % 2);
    }
    std::fclose(f);
    paths << path;
  }
  return paths;
}

void BM_Merge(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const int64_t rows = state.range(1);
  QTemporaryDir dir;
  const QStringList inputs = makeInputs(dir.path(), k, rows);
  EobsCsvMerger::Result r;
  for (auto _ : state) {
    EobsCsvMerger merger(inputs, dir.path() + QStringLiteral("/out/merged.csv"));
    r = merger.merge();
    benchmark::DoNotOptimize(r.rowsWritten);
  }
  state.SetItemsProcessed(state.iterations() * (rows / k) * k);
  state.counters["written"] = static_cast<double>(r.rowsWritten);
  state.counters["duplicates"] = static_cast<double>(r.duplicatesRemoved);
  state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_Merge)->Args({2, 2000000})->Args({20, 2000000})->Args({200, 2000000})->Args({20, 10000000})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// The second materialisation of an unchanged tag: one manifest read. The inputs are deleted
// after the first run, so a read of any of them would fail the reuse.
void BM_ReuseCheck(benchmark::State& state) {
  QTemporaryDir dir;
  const QString base = dir.path() + QStringLiteral("/archive");
  const int k = 20;
  const QStringList made = makeInputs(dir.path(), k, 200000);
  for (int j = 0; j < k; ++j) {
    LoggerBinFile r;
    r.loggerBinSha256 = QString::fromLatin1(QByteArray(64, 'a' + j % 6)).replace(0, 2, QString::number(10 + j));
    ExtractedFile f;
    f.fileName = QStringLiteral("tag5_acc.csv");
    f.fileSha256 = QString(64, QLatin1Char('b'));
    f.tagId = QStringLiteral("5");
    f.type = QStringLiteral("acc");
    f.lineCount = 10000;
    r.extractedFiles.append(f);
    const QString folder = base + QLatin1Char('/') + r.loggerBinSha256;
    QDir().mkpath(folder + QStringLiteral("/output"));
    QFile::copy(made[j], folder + QStringLiteral("/output/tag5_acc.csv"));
    QFile rec(folder + QStringLiteral("/logger-bin.json"));
    rec.open(QIODevice::WriteOnly);
    rec.write(r.toJsonText());
  }
  EobsArchive archive(base);
  archive.materialize({5}, QStringLiteral("acc"), false);
  for (const auto& i : archive.imports) QFile::remove(archive.importPath(i.loggerBinFile.loggerBinSha256) + "/output/tag5_acc.csv");
  bool upToDate = true;
  for (auto _ : state) upToDate = upToDate && archive.materialize({5}, QStringLiteral("acc"), false).upToDate;
  if (!upToDate) state.SkipWithError("the unchanged tag was rebuilt");
}
BENCHMARK(BM_ReuseCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
