// The video window's list at the scale of a camera-trap study:
// - a query among 100,000 resources (photos of 5 s every 10 s over 11.5 days, and a few long
//   recordings), per query;
// - reading a mapping file of "entries" resources (bytes to entries), with the peak of resident
//   memory ("peak_mb") above the start;
// - adding 20 JPEG photos through the window's button, ffmpeg in the program folder.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <malloc.h>

#include <random>

#include "BenchMemory.h"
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
  int exec(QDialog& dialog) override {
    auto* d = qobject_cast<QFileDialog*>(&dialog);
    if (!d || files.isEmpty() || d->windowTitle() != "Select video resource") return QDialog::Rejected;
    d->findChild<QLineEdit*>("fileNameEdit")->setText('"' + files.join("\" \"") + '"');
    return QDialog::Accepted;
  }
};

}  // namespace

static void BM_QueryAmong100kResources(benchmark::State& state) {
  qInstallMessageHandler(quiet);
  VideoResourceList list;
  fill(list, 100000);
  const int64_t t0 = 1722588621000;
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> at(0, 100000ll * 10000);
  size_t hits = 0;
  for (auto _ : state) {
    std::vector<VideoResource*> found;
    std::vector<int64_t> offsets;
    list.findResourcesOverlapping(t0 + at(random), found, offsets);
    hits += found.size();
  }
  benchmark::DoNotOptimize(hits);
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
