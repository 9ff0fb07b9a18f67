// Removing a large vector overlay in the real main window (offscreen): a GeoJSON file of
// 100,000 points, each with its own id, is laid over the map with "Add Shape File" (its branch
// of the study tree holds about 200,000 rows); timed are "Clear Raster/Vector Overlays" and
// closing the window with the overlay still loaded. Settings and home folder are redirected
// to a temporary folder.
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QAction>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "app/AppState.h"
#include "app/WindowAsker.h"
#include "app/lifecycleclient.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"

namespace {

constexpr int kFeatures = 100000;

// Answers the file question with the overlay file and every message box at once.
class FileAsker : public QtWindowAsker {
 public:
  explicit FileAsker(QString file) : file_(std::move(file)) {}
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return file_; }
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton,
                                      Qt::TextFormat) override {
    return defaultButton;
  }

 private:
  QString file_;
};

struct Env {
  QTemporaryDir home;
  QString file = home.filePath("points.geojson");
  std::unique_ptr<AppState> appState;
  std::unique_ptr<QNetworkAccessManager> nam;
  std::unique_ptr<LifeCycleClient> client;

  Env() {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("{\"type\":\"FeatureCollection\",\"features\":[");
    for (int i = 0; i < kFeatures; ++i) {
      const QByteArray lon = QByteArray::number(-170.0 + 340.0 * i / kFeatures, 'f', 6);
      const QByteArray lat = QByteArray::number(-60.0 + (i % 1200) * 0.1, 'f', 1);
      f.write((i ? "," : "") + QByteArray("{\"type\":\"Feature\",\"properties\":{\"id\":") + QByteArray::number(i) +
              "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + lon + "," + lat + "]}}");
    }
    f.write("]}");
    f.close();
    appState = std::make_unique<AppState>(QDir(home.path()), "https://127.0.0.1:1/");
    nam = std::make_unique<QNetworkAccessManager>();
    client = std::make_unique<LifeCycleClient>(*nam, "v0.1.0", "http://127.0.0.1:1/", "token", QString(), "bench",
                                               "bench");
    QSettings().setValue(QStringLiteral("sample-viewer/sample-viewer"), false);
  }
  std::unique_ptr<MainWindow> windowWithOverlay() {
    auto window = std::make_unique<MainWindow>(*appState, *nam, *client);
    window->setAsker(std::make_unique<FileAsker>(file));
    window->form()->action_add_ShapeFile_overlay_layer->trigger();
    return window;
  }
};

Env& env() {
  static Env* e = new Env();
  return *e;
}

void BM_ClearVectorOverlay(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MainWindow> window = env().windowWithOverlay();
    if (env().appState->layerEntries.size() != 1) state.SkipWithError("the overlay was not added");
    state.ResumeTiming();
    window->form()->action_remove_all_GeoTiff_overlay_layers->trigger();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ClearVectorOverlay)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloseWindowWithVectorOverlay(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<MainWindow> window = env().windowWithOverlay();
    state.ResumeTiming();
    window.reset();
  }
}
BENCHMARK(BM_CloseWindowWithVectorOverlay)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
