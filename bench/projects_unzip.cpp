// Unpacking a generated cloud scene of about 1 GB in four archives with the batch runnable,
// at two read chunk sizes: throughput and the growth of the peak resident memory.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdint>
#include <random>

#include <zip.h>

#include "projects/BatchUnzipRunnable.h"

namespace {

constexpr int kParts = 4;
constexpr int kFilesPerPart = 64;
constexpr int kFileBytes = 4 << 20;  // 4 MiB: 4 x 64 x 4 MiB = 1 GiB unpacked

long peakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Scene-like contents: blocks of noise between runs of repeated records, so that deflate
// has work to do in both directions.
QByteArray sceneBytes(std::mt19937& rng) {
  QByteArray b(kFileBytes, Qt::Uninitialized);
  for (int i = 0; i < b.size(); i += 4) {
    const uint32_t v = (i / 4096) % 2 ? rng() : 0x01020304u + (i / 64);
    memcpy(b.data() + i, &v, 4);
  }
  return b;
}

const QStringList& sourceArchives(const QString& folder) {
  static QStringList paths;
  if (!paths.isEmpty()) return paths;
  std::mt19937 rng(7);
  const QByteArray data = sceneBytes(rng);
  for (int p = 0; p < kParts; ++p) {
    const QString path = folder + QString("/part%1.zip").arg(p);
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (int f = 0; f < kFilesPerPart; ++f) {
      zip_source_t* src = zip_source_buffer(z, data.constData(), data.size(), 0);
      const QByteArray name = QString("mb-tilecache/p%1/ag%2.data").arg(p).arg(f).toUtf8();
      const zip_int64_t idx = zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE);
      zip_set_file_compression(z, idx, ZIP_CM_DEFLATE, 1);
    }
    zip_close(z);
    paths << path;
  }
  return paths;
}

void BM_BatchUnzipScene(benchmark::State& state) {
  static QTemporaryDir sources(QDir::tempPath() + "/bench-unzip-src-XXXXXX");
  const QStringList& archives = sourceArchives(sources.path());
  const long rssBefore = peakRssKiB();
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir work(QDir::tempPath() + "/bench-unzip-XXXXXX");
    QStringList copies;
    for (const QString& a : archives) {
      const QString c = work.path() + "/" + QFileInfo(a).fileName();
      QFile::copy(a, c);
      copies << c;
    }
    QDir(work.path()).mkdir("scene");
    state.ResumeTiming();
    BatchUnzipRunnable batch(copies, QDir(work.path() + "/scene"), static_cast<uint64_t>(state.range(0)));
    batch.setAutoDelete(false);
    batch.run();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kParts) * kFilesPerPart * kFileBytes);
  state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - rssBefore) / 1024.0;
}
BENCHMARK(BM_BatchUnzipScene)->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
