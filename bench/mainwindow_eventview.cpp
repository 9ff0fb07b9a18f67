// How long the GUI thread is blocked when a new million-value column reaches the event view,
// in the real main window (offscreen, shown) with the "Event Data" dock shown, on a study with
// one grouping of a million fixes:
//  - "Calculate DBBMM" from the Data menu: the variance column;
//  - "Retrieve Environmental Data": the two elevation columns, over a tile written here.
// A 2 ms timer on the GUI thread measures the longest stretch in which the event loop did not
// run ("gui_block_ms"), from the menu entry until the event view shows the new lanes with their
// data; the wall time of the whole operation is the benchmark's time.
#include <benchmark/benchmark.h>

#include "GuiBlockMeter.h"
#include "WalkStudy.h"
#include "WidgetBenchMain.h"
#include "../tests/geodata/AsterTileWriter.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

#include "app/AppState.h"
#include "app/lifecycleclient.h"
#include "app/settings.h"
#include "loading/MbStudyRequest.h"
#include "loading/mbstudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "timeviews/EventPaintPanel.h"
#include "timeviews/EventWidget.h"

namespace {

constexpr int kFixes = 1000000;

// The walk, with the columns of a GPS tag.
std::unique_ptr<EventSpace> walkSpace(int n) {
  std::mt19937 rng(1);
  auto space = benchsupport::walkSpace(n, rng);
  // The columns of a GPS tag, each a lane: the height brings the elevation's second column,
  // the height above ground.
  const DoubleAttribute* columns[] = {&vocabulary::height,          &vocabulary::temperature,
                                      &vocabulary::batteryVoltage,  &vocabulary::speedOverGround,
                                      &vocabulary::headingDegree,   &vocabulary::pressure,
                                      &vocabulary::satelliteCount,  &vocabulary::hdop,
                                      &vocabulary::timeToGetFix,    &vocabulary::light_level};
  std::uniform_real_distribution<double> u(0, 1);
  for (const DoubleAttribute* column : columns) {
    std::vector<double> values(static_cast<size_t>(n));
    for (double& v : values) v = 100 * u(rng);
    space->addAuxiliaryData(*column, std::vector<char>(size_t(n), 1), std::move(values));
  }
  return space;
}

struct Env {
  QTemporaryDir home;
  QTemporaryDir tiles;
  std::unique_ptr<AppState> appState;
  std::unique_ptr<QNetworkAccessManager> nam;
  std::unique_ptr<LifeCycleClient> client;
  std::unique_ptr<MainWindow> window;
  EventSpace* track = nullptr;

  Env() {
    tifftest::AsterTileSpec spec;
    spec.value = [](uint32_t c, uint32_t r) { return int((c + r) % 4000); };
    tifftest::writeBytes(tiles.path().toStdString() + "/ASTGTMV003_N47E008_dem.tif", tifftest::asterTile(spec));
    appState = std::make_unique<AppState>(QDir(home.path()), "https://127.0.0.1:1/");
    nam = std::make_unique<QNetworkAccessManager>();
    client = std::make_unique<LifeCycleClient>(*nam, "v0.1.0", "http://127.0.0.1:1/", "token", QString(), "bench",
                                               "bench");
    QSettings().setValue(QStringLiteral("sample-viewer/sample-viewer"), false);
    settings s;
    s.setAsterDemFolder(tiles.path());
    // Map tiles are asked of a closed port on this machine: the map shows its placeholders.
    s.setTileOsmHost(QStringLiteral("127.0.0.1:1"));
    s.setTileWebServiceHost(QStringLiteral("127.0.0.1:1"));
    s.setTileAzureMapsHost(QStringLiteral("127.0.0.1:1"));
    window = std::make_unique<MainWindow>(*appState, *nam, *client);
    window->setAsker(std::make_unique<benchsupport::AcceptingAsker>());
    window->resize(1600, 1000);
    window->show();
    window->findChild<QDockWidget*>(QStringLiteral("dock_event_data"))->setVisible(true);
    StudyMaps maps;
    maps.event_spaces["walk"] = walkSpace(kFixes);
    LoadProjectContext context;
    window->onOpenGui(std::make_unique<mbstudy>(std::move(maps)), nullptr, context);
    track = appState->gangs.rbegin()->second->study->get_event_space("walk");
    settle();
  }

  // Runs the event loop until the event view shows every lane of the track with its data. The
  // panel is asked to repaint once, as it is when the closing progress dialog uncovers it.
  bool settle() {
    EventPaintPanel& panel = *window->getEventWidget()->getPanel();
    panel.update();
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (panel.isVisible() && panel.showsCurrentLanes()) return true;
    }
    return false;
  }
};

Env& env() {
  static Env* e = new Env();
  return *e;
}

// The longest block from `step` until the event view shows its result.
template <class Step>
void measure(benchmark::State& state, Step&& step, const DoubleAttribute& column) {
  Env& e = env();
  if (!e.settle()) state.SkipWithError("the event view did not settle");
  double block = 0;
  for (auto _ : state) {
    GuiBlockMeter meter;
    step(e);
    const bool settled = e.settle();
    block = std::max(block, meter.stop());
    if (!settled) state.SkipWithError("the event view did not show the new lanes");
    if (e.track->findAuxiliaryIndex(&column) < 0) state.SkipWithError("no new column");
  }
  state.counters["gui_block_ms"] = block;
}

void BM_DbbmmColumnReachesTheEventViewGuiBlock(benchmark::State& state) {
  measure(
      state, [](Env& e) { e.window->form()->action_AnalyzeData_Calculate_DBBMM->trigger(); },
      vocabulary::dbbmmAverageWindowVariance);
}
BENCHMARK(BM_DbbmmColumnReachesTheEventViewGuiBlock)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_EnvironmentalColumnsReachTheEventViewGuiBlock(benchmark::State& state) {
  measure(
      state, [](Env& e) { e.window->form()->action_AnalyzeData_Annotate_with_Environmental_Data->trigger(); },
      vocabulary::envdataElevation2);
}
BENCHMARK(BM_EnvironmentalColumnsReachTheEventViewGuiBlock)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QUICK_BACKEND", "software");  // the offscreen platform has no OpenGL
  return runWidgetBenchmarks(argc, argv);
}
