// The video window against Debian's mpv (headless).
// BM_QueryToPlayerPosition: a 60 s, 25 fps clip on the time line and 200 seeded queries. Per
// query, the time from the query to the time the window sends back from the player's reported
// position. Counters: "p95_ms" of that delay, "max_error_ms" between the sent-back time and the
// queried one, and "late_or_off" for answers that did not come within 2 s or were more than one
// frame (40 ms) off.
// BM_OpenWindowAndFirstQuery: the window opened with mpv as its program (from the default
// mapping) and the clip queried once. Counters: "open_block_ms", the longest time the GUI thread
// stood still from building the window until its connect button is usable; "query_block_ms",
// the same from the query until the time line has the queried time; "queries", how many queries
// that took (a query that only started the player is repeated after 30 s).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "GuiBlockMeter.h"
#include "WidgetBenchMain.h"
#include "app/WindowAsker.h"
#include "video/VideoMapping.h"
#include "video/VideoSyncWidget.h"

namespace {

// Picks the player program and answers every box with its default button.
class ProgramAsker : public QtWindowAsker {
 public:
  QString program;
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton d,
                                      Qt::TextFormat) override {
    return d;
  }
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return program; }
  int exec(QDialog&) override { return QDialog::Rejected; }
};

// The player program as the default mapping names it, so the window opens without asking.
void nameProgramInDefaultMapping(const QString& program) {
  QDir().mkpath(QFileInfo(VideoMapping::defaultFile()).path());
  QFile mapping(VideoMapping::defaultFile());
  mapping.open(QIODevice::WriteOnly);
  mapping.write(R"({"version":1,"mplayer_binary":")" + program.toUtf8() + R"(","mappings":[]})");
}

// A headless player home and a clip made by ffmpeg in dir.
bool prepareClip(const QTemporaryDir& dir, const QString& clip, int seconds) {
  QFile conf(dir.path() + "/mpv.conf");
  conf.open(QIODevice::WriteOnly);
  conf.write("vo=null\nao=null\n");
  conf.close();
  qputenv("MPV_HOME", dir.path().toUtf8());
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                          QString("testsrc=duration=%1:size=160x120:rate=25").arg(seconds), "-pix_fmt", "yuv420p",
                          "-g", "25", clip});
  return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// mpv's path, or empty with the benchmark skipped when mpv or ffmpeg is missing.
QString playerOrSkip(benchmark::State& state) {
  const QString mpv = QStandardPaths::findExecutable("mpv");
  if (mpv.isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
    state.SkipWithError("mpv and ffmpeg are needed");
    return {};
  }
  return mpv;
}

}  // namespace

static void BM_QueryToPlayerPosition(benchmark::State& state) {
  const QString mpv = playerOrSkip(state);
  if (mpv.isEmpty()) return;
  QTemporaryDir dir;
  const QString clip = dir.path() + "/clip.mp4";
  prepareClip(dir, clip, 60);
  nameProgramInDefaultMapping(mpv);

  ProgramAsker asker;
  asker.program = mpv;
  VideoSyncWidget window(nullptr, &asker);
  const qint64 t0 = 1722588621000;
  window.resourceList().addResource(clip, "", t0, 60000);
  window.createFromResources();
  window.connectMediaPlayer();
  if (!QTest::qWaitFor([&] { return window.controllerConnected(); }, 10000)) {
    state.SkipWithError("the player did not connect");
    return;
  }
  std::mt19937 random(20240802);
  std::uniform_int_distribution<int> offset(0, 59000);
  std::vector<double> delays;
  double maxError = 0;
  int lateOrOff = 0;
  for (auto _ : state) {
    for (int q = 0; q < 200; ++q) {
      const qint64 t = t0 + offset(random);
      QSignalSpy sent(&window, &VideoSyncWidget::send_time);
      QElapsedTimer clock;
      clock.start();
      window.queryTimestamp(t);
      // The first time is the one the query itself sends; the player's position follows.
      const bool answered = QTest::qWaitFor(
          [&] {
            for (int i = 1; i < sent.count(); ++i)
              if (std::abs(sent.at(i).at(1).toLongLong() - t) <= 40) return true;
            return false;
          },
          2000);
      delays.push_back(double(clock.elapsed()));
      if (!answered) {
        ++lateOrOff;
        continue;
      }
      maxError = std::max(maxError, double(std::abs(sent.at(sent.count() - 1).at(1).toLongLong() - t)));
    }
  }
  std::sort(delays.begin(), delays.end());
  state.counters["p95_ms"] = delays.empty() ? 0 : delays[size_t(0.95 * double(delays.size() - 1))];
  state.counters["median_ms"] = delays.empty() ? 0 : delays[delays.size() / 2];
  state.counters["max_error_ms"] = maxError;
  state.counters["late_or_off"] = lateOrOff;
}
BENCHMARK(BM_QueryToPlayerPosition)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

static void BM_OpenWindowAndFirstQuery(benchmark::State& state) {
  const QString mpv = playerOrSkip(state);
  if (mpv.isEmpty()) return;
  QTemporaryDir dir;
  const QString clip = dir.path() + "/clip.mp4";
  prepareClip(dir, clip, 10);
  const qint64 t0 = 1722588621000;
  double openBlock = 0;
  double queryBlock = 0;
  int queries = 0;
  for (auto _ : state) {
    nameProgramInDefaultMapping(mpv);
    ProgramAsker asker;
    asker.program = mpv;
    GuiBlockMeter openMeter;
    auto window = std::make_unique<VideoSyncWidget>(nullptr, &asker);
    auto* connectButton = window->findChild<QToolButton*>("toolButton_connectMediaPlayer");
    QTest::qWaitFor([&] { return connectButton->isEnabled() || window->controllerConnected(); }, 30000);
    openBlock = std::max(openBlock, openMeter.stop());

    window->resourceList().addResource(clip, "", t0, 10000);
    window->createFromResources();
    QSignalSpy sent(window.get(), &VideoSyncWidget::send_time);
    const qint64 t = t0 + 4000;
    const auto shown = [&] {
      for (const auto& args : sent)
        if (args.at(1).toLongLong() == t) return true;
      return false;
    };
    GuiBlockMeter queryMeter;
    int n = 0;
    while (n < 3 && !shown()) {
      ++n;
      window->queryTimestamp(t);
      QTest::qWaitFor(shown, 30000);
    }
    queryBlock = std::max(queryBlock, queryMeter.stop());
    queries = std::max(queries, shown() ? n : 99);
    window.reset();  // ends the player
  }
  state.counters["open_block_ms"] = openBlock;
  state.counters["query_block_ms"] = queryBlock;
  state.counters["queries"] = queries;
}
BENCHMARK(BM_OpenWindowAndFirstQuery)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
