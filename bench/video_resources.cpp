// The video window's list at the scale of a camera-trap study:
// - a query among 100,000 resources (photos of 5 s every 10 s over 11.5 days, and a few long
//   recordings), per query;
// - reading a mapping file of "entries" resources (bytes to entries), with the peak of resident
//   memory ("peak_mb") above the start;
// - adding 20 JPEG photos through the window's button, ffmpeg in the program folder;
// - a query among photos and one recording that spans the whole study (100,000 and 1,000,000);
// - a mapping of 1,000,000 photos (109 MB) in the window: opening it as the default mapping,
//   "Load Video Mapping", "Quick Save" and closing, each with its wall time, the longest block
//   of the GUI thread ("gui_block_ms") and the peak of resident memory above the start.
//
// Figures on the shared 8-core machine (load average 35 to 50), before the resource list got
// its interval tree, the table its model and the mapping its streaming reader and writer, and
// after (mapping of 1,000,000 photos, 167 MB in the indented layout; Python's json.load read
// the same file in 5.8 to 8.7 s with 571 MB at the same time):
//   query, one recording over the study, 100,000     12.1 ms          ->  2.1 us
//   query, one recording over the study, 1,000,000   135 ms (CPU)     ->  4.7 us
//   opening the window                              35.1 s, 1432 MB   ->  3.7-6.4 s, 350 MB,
//                                                   GUI blocked 35 s      GUI blocked 0.24-0.39 s
//   "Load Video Mapping"                            50.7 s, 1380 MB   ->  3.6-5.7 s, 345 MB,
//                                                   GUI blocked 51 s      GUI blocked 0.04-0.11 s
//   "Quick Save"                                    71.9 s, 739 MB    ->  0.45 s, 3 MB, GUI 0.03 s
//   closing (saves)                                 20.8 s, 739 MB    ->  0.47 s, 3 MB, GUI 0.07 s
// "Load Video Mapping" of the same file into a list of 5 rows and, beside it, into the emptied
// list, before and after the resources were made ready to join a list with rows on the pool
// thread as well (five runs each, load average 15 to 21):
//   into 5 rows                                     2.7-4.4 s, 345 MB,    ->  3.1-4.4 s, 345 MB,
//                                                   GUI blocked 0.50-0.83 s   GUI blocked 0.09-0.19 s
//   into the emptied list                           3.9-4.4 s, 345 MB,    ->  2.5-3.1 s, 345-354 MB,
//                                                   GUI blocked 0.04-0.13 s   GUI blocked 0.04-0.09 s
#include <benchmark/benchmark.h>

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <malloc.h>

#include <random>

#include "BenchMemory.h"
#include "GuiBlockMeter.h"
#include "WidgetBenchMain.h"
#include "app/WindowAsker.h"
#include "video/VideoMapping.h"
#include "video/VideoResourceList.h"
#include "video/VideoSyncWidget.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void fill(VideoResourceList& list, int n) {
  const int64_t t0 = 1722588621000;
  for (int i = 0; i < n; ++i) list.addResource(QString("/traps/cam%1/IMG_%2.JPG").arg(i % 20).arg(i), "", t0 + i * 10000ll, 5000);
  for (int i = 0; i < 10; ++i) list.addResource(QString("/rec/%1.wav").arg(i), "", t0 + i * 86400000ll, 3600000);
}

// Answers the window's file dialog with the given files and every box with its default.
class FilesAsker : public QtWindowAsker {
 public:
  QStringList files;
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton d,
                                      Qt::TextFormat) override {
    return d;
  }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString acceptTitle = "Select video resource";
  int exec(QDialog& dialog) override {
    auto* d = qobject_cast<QFileDialog*>(&dialog);
    if (!d || files.isEmpty() || d->windowTitle() != acceptTitle) return QDialog::Rejected;
    d->findChild<QLineEdit*>("fileNameEdit")->setText('"' + files.join("\" \"") + '"');
    return QDialog::Accepted;
  }
};

// A mapping file of n photos as the window writes it (Qt's indented layout), written directly so
// that making it costs the benchmark nothing worth measuring.
void writeMapping(const QString& path, int n) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray out = "{\n    \"mappings\": [\n";
  const int64_t t0 = 1722588621000;
  for (int i = 0; i < n; ++i) {
    out += "        {\n            \"duration_s\": \"5000\",\n            \"notes\": \"\",\n";
    out += "            \"resource\": \"/traps/cam" + QByteArray::number(i % 20) + "/IMG_" + QByteArray::number(i) +
           ".JPG\",\n";
    out += "            \"start_utc\": \"" + QByteArray::number(qint64(t0 + i * 10000ll)) + "\"\n        }";
    out += i + 1 < n ? ",\n" : "\n";
    if (out.size() > (1 << 20)) {
      f.write(out);
      out.clear();
    }
  }
  out += "    ],\n    \"mplayer_binary\": \"\",\n    \"version\": 1\n}\n";
  f.write(out);
}

struct WindowFigures {
  double ms = 0;
  double blockMs = 0;
  double peakMb = 0;
};

// Runs `step` once with the GUI thread's block meter and the resident peak above its start.
template <class F>
WindowFigures measure(F step) {
  malloc_trim(0);
  const long before = benchmem::startPeakKb();
  GuiBlockMeter meter;
  QElapsedTimer clock;
  clock.start();
  step();
  WindowFigures out;
  out.ms = double(clock.nsecsElapsed()) / 1e6;
  out.blockMs = meter.stop();
  out.peakMb = double(benchmem::peakRssKb() - before) / 1024;
  return out;
}

void report(benchmark::State& state, const WindowFigures& f) {
  state.SetIterationTime(f.ms / 1000);
  state.counters["gui_block_ms"] = f.blockMs;
  state.counters["peak_mb"] = f.peakMb;
}

// The timed loop of the query benchmarks: one query at a random time of [t0, t0 + span].
void queryAtRandomTimes(benchmark::State& state, VideoResourceList& list, int64_t t0, int64_t span) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> at(0, span);
  size_t hits = 0;
  for (auto _ : state) {
    std::vector<VideoResource*> found;
    std::vector<int64_t> offsets;
    list.findResourcesOverlapping(t0 + at(random), found, offsets);
    hits += found.size();
  }
  benchmark::DoNotOptimize(hits);
}

}  // namespace

static void BM_QueryWithOneLongRecording(benchmark::State& state) {
  qInstallMessageHandler(quiet);
  const int n = int(state.range(0));
  VideoResourceList list;
  const int64_t t0 = 1722588621000;
  list.addResource("/rec/whole-study.wav", "", t0 - 1000, n * 10000ll + 2000);
  for (int i = 0; i < n; ++i) list.addResource(QString("/traps/IMG_%1.JPG").arg(i), "", t0 + i * 10000ll, 5000);
  queryAtRandomTimes(state, list, t0, n * 10000ll);
  qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_QueryWithOneLongRecording)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Opening the window with a default mapping of a million photos, then "Load Video Mapping" of
// the same file into an emptied list, "Quick Save", closing, and "Load Video Mapping" into a list
// of 5 rows.
static void BM_WindowWithMillionMapping(benchmark::State& state) {
  qInstallMessageHandler(quiet);
  const int n = 1000000;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  const QString file = VideoMapping::defaultFile();
  writeMapping(file, n);
  QTemporaryDir dir;
  const QString chosen = dir.path() + "/chosen.json";
  QFile::copy(file, chosen);
  const int which = int(state.range(0));
  FilesAsker asker;
  std::unique_ptr<VideoSyncWidget> window;
  WindowFigures f;
  for (auto _ : state) {
    if (which == 0) {
      f = measure([&] { window = std::make_unique<VideoSyncWidget>(nullptr, &asker); });
    } else {
      window = std::make_unique<VideoSyncWidget>(nullptr, &asker);
      window->show();
      if (which == 1 || which == 4) {
        window->resourceList().clear();
        if (which == 4)
          for (int i = 0; i < 5; ++i) window->resourceList().addResource(QString("/rec/%1.mp4").arg(i), "", i, 1000);
        window->createFromResources();
        asker.acceptTitle = "Please choose a previously saved mapping";
        asker.files = QStringList{chosen};
        f = measure([&] { window->findChild<QToolButton*>("toolButton_loadVideoMapping")->click(); });
      } else if (which == 2) {
        f = measure([&] { window->findChild<QPushButton*>("pushButton_quickSave")->click(); });
      } else {
        f = measure([&] { window->close(); });
      }
    }
    state.counters["entries"] = double(window->resourceList().size());
    window.reset();
  }
  report(state, f);
  state.counters["file_mb"] = double(QFile(chosen).size()) / (1 << 20);
  QFile::remove(file);
  qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_WindowWithMillionMapping)
    ->ArgName("open0_load1_save2_close3_loadInto5Rows4")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

static void BM_QueryAmong100kResources(benchmark::State& state) {
  qInstallMessageHandler(quiet);
  VideoResourceList list;
  fill(list, 100000);
  const int64_t t0 = 1722588621000;
  queryAtRandomTimes(state, list, t0, 100000ll * 10000);
  qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_QueryAmong100kResources)->Unit(benchmark::kMicrosecond);

static void BM_ReadMapping(benchmark::State& state) {
  qInstallMessageHandler(quiet);
  QTemporaryDir dir;
  const QString path = dir.path() + "/videomap.json";
  {
    VideoResourceList list;
    fill(list, int(state.range(0)));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(VideoMapping::toJson("/usr/bin/mpv", list));
  }
  malloc_trim(0);  // the memory of writing the file is not counted
  const long before = benchmem::startPeakKb();
  size_t entries = 0;
  for (auto _ : state) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    VideoMapping::Content content;
    VideoMapping::fromJson(f.readAll(), content);
    entries = content.entries.size();
  }
  state.counters["entries"] = double(entries);
  state.counters["file_mb"] = double(QFile(path).size()) / (1 << 20);
  state.counters["peak_mb"] = double(benchmem::peakRssKb() - before) / 1024;
  qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_ReadMapping)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

static void BM_Add20Jpegs(benchmark::State& state) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) {
    state.SkipWithError("ffmpeg is needed");
    return;
  }
  qInstallMessageHandler(quiet);
  QTemporaryDir dir;
  QFile::link(ffmpeg, dir.path() + "/ffmpeg");
  FilesAsker asker;
  for (int i = 0; i < 20; ++i) {
    const QString photo = dir.path() + QString("/IMG_%1.jpg").arg(i);
    QFile::copy(PENDROVA_SOURCE_DIR "/tests/data/video/exif-ii.jpg", photo);
    asker.files << photo;
  }
  VideoSyncWidget window(nullptr, &asker);
  window.setApplicationFolder(dir.path());
  auto* add = window.findChild<QToolButton*>("toolButton_addVideo");
  for (auto _ : state) {
    window.resourceList().clear();
    add->click();
  }
  state.counters["added"] = double(window.resourceList().size());
  qInstallMessageHandler(nullptr);
}
BENCHMARK(BM_Add20Jpegs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
