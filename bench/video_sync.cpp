// The video window against Debian's mpv (headless): a 60 s, 25 fps clip on the time line and
// 200 seeded queries. Per query, the time from the query to the time the window sends back
// from the player's reported position. Counters: "p95_ms" of that delay, "max_error_ms" between
// the sent-back time and the queried one, and "late_or_off" for answers that did not come
// within 2 s or were more than one frame (40 ms) off.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <random>
#include <vector>

#include "WidgetBenchMain.h"
#include "app/WindowAsker.h"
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
};

}  // namespace

static void BM_QueryToPlayerPosition(benchmark::State& state) {
  const QString mpv = QStandardPaths::findExecutable("mpv");
  if (mpv.isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
    state.SkipWithError("mpv and ffmpeg are needed");
    return;
  }
  QTemporaryDir dir;
  QFile conf(dir.path() + "/mpv.conf");
  conf.open(QIODevice::WriteOnly);
  conf.write("vo=null\nao=null\n");
  conf.close();
  qputenv("MPV_HOME", dir.path().toUtf8());
  const QString clip = dir.path() + "/clip.mp4";
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=60:size=160x120:rate=25",
                          "-pix_fmt", "yuv420p", "-g", "25", clip});
  ffmpeg.waitForFinished(120000);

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

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
