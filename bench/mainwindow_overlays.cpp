// Large vector overlays in the real main window (offscreen): a GeoJSON file of 100,000 points,
// each with its own id, is laid over the map with "Add Shape File" (its branch of the study
// tree holds about 200,000 rows); timed are "Clear Raster/Vector Overlays" and closing the
// window with the overlay still loaded. BM_AddShapeFile times "Add Shape File" itself on a
// shapefile of 100,000 points (with an id and a name per point): "gui_cpu_ms" is the CPU time
// of the GUI thread, "gui_stall_ms" the longest time its event loop went without turning (a
// 5 ms timer's largest gap). Settings and home folder are redirected to a temporary folder.
#include <benchmark/benchmark.h>

#include "GuiBlockMeter.h"
#include "WidgetBenchMain.h"

#include <QAction>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <shapefil.h>

#include <ctime>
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

// 100,000 points with an integer id and a text name.
QString writeShapefile(const QString& folder) {
  const std::string base = (folder + "/points100k").toStdString();
  SHPHandle shp = SHPCreate(base.c_str(), SHPT_POINT);
  DBFHandle dbf = DBFCreate(base.c_str());
  DBFAddField(dbf, "id", FTInteger, 9, 0);
  DBFAddField(dbf, "name", FTString, 16, 0);
  for (int i = 0; i < kFeatures; ++i) {
    double x = -170.0 + 340.0 * i / kFeatures, y = -60.0 + (i % 1200) * 0.1;
    SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    const int record = SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    DBFWriteIntegerAttribute(dbf, record, 0, i);
    DBFWriteStringAttribute(dbf, record, 1, ("site " + std::to_string(i % 5000)).c_str());
  }
  SHPClose(shp);
  DBFClose(dbf);
  return QString::fromStdString(base + ".shp");
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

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

void BM_AddShapeFile(benchmark::State& state) {
  static const QString shapefile = writeShapefile(env().home.path());
  auto window = std::make_unique<MainWindow>(*env().appState, *env().nam, *env().client);
  window->setAsker(std::make_unique<FileAsker>(shapefile));
  double guiCpu = 0;
  double stall = 0;
  for (auto _ : state) {
    GuiBlockMeter meter;
    const double cpu0 = threadCpuMs();
    window->form()->action_add_ShapeFile_overlay_layer->trigger();
    guiCpu += threadCpuMs() - cpu0;
    stall = std::max(stall, meter.stop());
    state.PauseTiming();
    if (env().appState->layerEntries.size() != 1) state.SkipWithError("the overlay was not added");
    window->form()->action_remove_all_GeoTiff_overlay_layers->trigger();
    state.ResumeTiming();
  }
  state.counters["gui_cpu_ms"] = guiCpu / double(state.iterations());
  state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(BM_AddShapeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
