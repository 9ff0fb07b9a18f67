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

#include "projects/BatchDownloadRunnable.h"
#include "projects/RemoteJsonListing.h"
#include "projects/SampleProjectLoader.h"

#include <QThreadPool>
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
  // Filled on the server thread by the blocking call below, so it is non-null from then on.
  testenv::FileServerStandIn* server = nullptr;
  QObject context;
  // The context must live on serverThread so that invokeMethod runs the lambda there;
  // BlockingQueuedConnection makes this thread wait until the server exists and serves its file.
  context.moveToThread(&serverThread);
  serverThread.start();
  QMetaObject::invokeMethod(
      &context,
      [&server] {
        server = new testenv::FileServerStandIn();
        server->serveGenerated("/big.csv", kBytes, 'x');
      },
      Qt::BlockingQueuedConnection);
  // The baseline is taken after the server is set up, so the growth counter covers only the
  // downloads.
  const long before = peakRssKiB();
  int n = 0;
  for (auto _ : state) {
    SampleProjectLoader loader;
    // A new id each iteration, such as bench0 and then bench1, gives each download its own project
    // folder.
    const QString id = QString("bench%1").arg(n++);
    QEventLoop loop;
    bool ok = false;
    // Both signals quit the loop; only projectIdReady sets ok, which is how a failure is told
    // apart.
    QObject::connect(&loader, &SampleProjectLoader::projectIdReady, &loop, [&] {
      ok = true;
      loop.quit();
    });
    QObject::connect(&loader, &SampleProjectLoader::projectIdFailed, &loop, &QEventLoop::quit);
    loader.downloadProjectFiles(std::make_shared<SampleProject>(id, server->url("/big.csv"), QUrl(""), QUrl(""), kBytes,
                                                                0, SampleProjectType::MovebankCsv));
    loop.exec();
    if (!ok) state.SkipWithError("download failed");
    // Removing the downloaded gigabyte between iterations keeps the disk from filling, and it
    // stays out of the timing.
    state.PauseTiming();
    QDir(loader.getProjectFileLocation(id).absolutePath()).removeRecursively();
    state.ResumeTiming();
  }
  // With the two iterations below this counts 2 x 2^30 bytes.
  state.SetBytesProcessed(state.iterations() * kBytes);
  // Peak RSS never falls, so this is the largest growth over all iterations.
  state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
  // The server is deleted on its own thread, and this waits for that before the thread is stopped.
  QMetaObject::invokeMethod(&context, [server] { delete server; }, Qt::BlockingQueuedConnection);
  serverThread.quit();
  serverThread.wait();
}
// Real time is used because the download's work is spread over this event loop and the server
// thread.
BENCHMARK(BM_SampleDownload1GB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The four parts of a 1 GB cloud scene fetched by the batch download on a pool thread, each
// streamed into its file.
void BM_SceneParts1GB(benchmark::State& state) {
  QThread serverThread;
  QObject context;
  context.moveToThread(&serverThread);
  serverThread.start();
  testenv::FileServerStandIn* server = nullptr;
  QMetaObject::invokeMethod(
      &context,
      [&server] {
        server = new testenv::FileServerStandIn();
        // Four files of 256 MiB each make up the 1 GiB counted per iteration.
        for (int i = 0; i < 4; ++i) server->serveGenerated(QString("/p%1.zip").arg(i), kBytes / 4, 'z');
      },
      Qt::BlockingQueuedConnection);
  // The JSON text has the form [{"url":...,"size_bytes":268435456},{...}], with a comma before
  // every entry but the first.
  QByteArray list = "[";
  for (int i = 0; i < 4; ++i)
    list += QString(R"(%1{"url":"%2","size_bytes":%3})")
                .arg(i ? "," : "")
                .arg(server->url(QString("/p%1.zip").arg(i)).toString())
                .arg(kBytes / 4)
                .toUtf8();
  list += "]";
  RemoteJsonListing listing(QUrl("http://127.0.0.1/list.json"));
  listing.parseJsonListing(list);
  const long before = peakRssKiB();
  for (auto _ : state) {
    QTemporaryDir target(QDir::tempPath() + "/bench-parts-XXXXXX");
    QList<QString> paths;
    // The runnable fills paths with what it wrote, and four paths are expected.
    auto* runnable = new BatchDownloadRunnable(listing, QDir(target.path()), &paths);
    // The pool must not delete the runnable, because its signals are connected to this loop and it
    // is deleted below.
    runnable->setAutoDelete(false);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(runnable, &BatchDownloadRunnable::downloadFinished, &loop, [&] {
      ok = true;
      loop.quit();
    });
    QObject::connect(runnable, &BatchDownloadRunnable::downloadFailed, &loop, &QEventLoop::quit);
    QThreadPool::globalInstance()->start(runnable);
    loop.exec();
    // This waits until run() has returned on the pool thread before the runnable is deleted.
    QThreadPool::globalInstance()->waitForDone();
    delete runnable;
    if (!ok || paths.size() != 4) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
  state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
  QMetaObject::invokeMethod(&context, [server] { delete server; }, Qt::BlockingQueuedConnection);
  serverThread.quit();
  serverThread.wait();
}
BENCHMARK(BM_SceneParts1GB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The projects go to a throw-away data folder, never the user's.
  QTemporaryDir data(QDir::tempPath() + "/bench-sampledownload-XXXXXX");
  // The variable is set before QApplication is built, so the data paths resolve into the temporary
  // folder.
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setApplicationName("pendrova-bench");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
