// A sample project of 1 GB downloaded by the loader from a loopback file server: throughput
// and the growth of the peak resident memory (the reply is written to disk as it arrives).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QAbstractEventDispatcher>
#include <QThread>

#include <sys/resource.h>

#include "projects/SampleProjectLoader.h"
#include "tests/common/FileServerStandIn.h"

namespace {

long peakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

constexpr qint64 kBytes = qint64(1) << 30;

void BM_SampleDownload1GB(benchmark::State& state) {
  // The server answers from its own thread, as a real one would.
  QThread serverThread;
  testenv::FileServerStandIn* server = nullptr;
  serverThread.start();
  QMetaObject::invokeMethod(
      QAbstractEventDispatcher::instance(&serverThread),
      [&server] {
        server = new testenv::FileServerStandIn();
        server->serveGenerated("/big.csv", kBytes, 'x');
      },
      Qt::BlockingQueuedConnection);
  const long before = peakRssKiB();
  int n = 0;
  for (auto _ : state) {
    SampleProjectLoader loader;
    const QString id = QString("bench%1").arg(n++);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&loader, &SampleProjectLoader::projectIdReady, &loop, [&] {
      ok = true;
      loop.quit();
    });
    QObject::connect(&loader, &SampleProjectLoader::projectIdFailed, &loop, &QEventLoop::quit);
    loader.downloadProjectFiles(std::make_shared<SampleProject>(id, server->url("/big.csv"), QUrl(""), QUrl(""), kBytes,
                                                                0, SampleProjectType::MovebankCsv));
    loop.exec();
    if (!ok) state.SkipWithError("download failed");
    state.PauseTiming();
    QDir(loader.getProjectFileLocation(id).absolutePath()).removeRecursively();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
  QMetaObject::invokeMethod(
      QAbstractEventDispatcher::instance(&serverThread), [server] { delete server; }, Qt::BlockingQueuedConnection);
  serverThread.quit();
  serverThread.wait();
}
BENCHMARK(BM_SampleDownload1GB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The projects go to a throw-away data folder, never the user's.
  QTemporaryDir data(QDir::tempPath() + "/bench-sampledownload-XXXXXX");
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setApplicationName("pendrova-bench");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
