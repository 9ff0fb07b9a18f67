// The study list of an account that sees 200,000 studies, from the loopback stand-in (in its
// own thread; its memory counts in the peak): the time
// from the request until the list dialog is up, the longest stretch in which the window got no
// turn of its event loop (the read and the filling of the list), the peak memory and the
// memory still held after the list is cancelled, each above the start.
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstring>

#include "WidgetBenchMain.h"
#include "loading/StudyInterfaces.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/mb_connector.h"
#include "tests/common/MovebankStandIn.h"
#include "tests/common/ScriptedAsker.h"

#include "bench/BenchMemory.h"

namespace {
using benchmem::peakRssKb;
using benchmem::startPeakKb;
using benchmem::statusKb;
class NoLoader : public IStartProgessLoader {
 public:
  void startProgressLoaderMbStudy(GeneralDataEntity) override {}
};


// The stand-in answers from its own thread, so its work does not count as the window's.
class StandInThread : public QThread {
 public:
  explicit StandInThread(int nameLength) : nameLength_(nameLength) {}
  std::string baseUrl() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !url_.empty(); });
    return url_;
  }

 protected:
  void run() override {
    MovebankStandIn standIn;
    for (long long i = 0; i < 200000; ++i) {
      QString name = QStringLiteral("Study %1 ").arg(i);
      name += QString(std::max(0, nameLength_ - name.size()), QLatin1Char('x'));
      standIn.studies.push_back({1000 + i, name, 1577836800000LL, 1580515200000LL});
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      url_ = standIn.baseUrl();
    }
    ready_.notify_all();
    exec();
  }

 private:
  int nameLength_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string url_;
};

// Arg: the length of each study name. 1,000 characters give the 212 MB answer of 200,000
// studies; 60 a list of ordinary names.
void BM_StudyListOf200000(benchmark::State& state) {
  StandInThread server(int(state.range(0)));
  server.start();
  const std::string base = server.baseUrl();
  QNetworkAccessManager nam;
  NoLoader loader;
  ScriptedAsker asker;
  double toListMs = 0, stallMs = 0;
  long rows = 0;
  QElapsedTimer clock, turn;
  qint64 longest = 0;
  asker.execResult = QDialog::Rejected;  // Cancel
  asker.onExec = [&](QDialog& d) {
    toListMs = double(clock.nsecsElapsed()) / 1e6;
    // The filled list is shown at the dialog's next event loop turn.
    longest = std::max(longest, turn.nsecsElapsed());
    if (auto* list = d.findChild<QListWidget*>("result_list")) rows = list->count();
  };
  const long before = startPeakKb();
  long afterCancelKb = 0;
  for (auto _ : state) {
    longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
      longest = std::max(longest, turn.nsecsElapsed());
      turn.restart();
    });
    beat.start(0);
    turn.start();
    clock.start();
    {
      mb_connector c(loader, nam, base, nullptr, &asker);
      c.login_accepted("", "");
      if (!c.download_studies_from_mbserver(false).empty() || rows != 200000) state.SkipWithError("list not offered");
    }
    beat.stop();
    stallMs = std::max(stallMs, double(longest) / 1e6);
    afterCancelKb = statusKb("VmRSS:");
  }
  server.quit();
  server.wait();
  state.counters["to_list_ms"] = toListMs;
  state.counters["longest_stall_ms"] = stallMs;
  state.counters["peak_rss_above_start_MB"] = double(statusKb("VmHWM:") - before) / 1024.0;
  state.counters["rss_after_cancel_above_start_MB"] = double(afterCancelKb - before) / 1024.0;
}
BENCHMARK(BM_StudyListOf200000)->Arg(60)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
