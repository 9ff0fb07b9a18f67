// How long the GUI thread is blocked by space-use work in the real main window (offscreen), on
// a study with one grouping of a million fixes:
//  - "Calculate DBBMM" from the Data menu, also with the detailed log on;
//  - with the density panel's Live Update and Time Brackets on, one change of the time region
//    (box-filter density), until the new overlay is on the map.
// A 2 ms timer on the GUI thread measures the longest stretch in which the event loop did not
// run ("gui_block_ms"); the wall time of the whole operation is the benchmark's time.
#include <benchmark/benchmark.h>

#include "GuiBlockMeter.h"
#include "WalkStudy.h"
#include "WidgetBenchMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <memory>
#include <random>

#include "app/AppState.h"
#include "app/WindowAsker.h"
#include "app/lifecycleclient.h"
#include "loading/MbStudyRequest.h"
#include "loading/mbstudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/EventSpace.h"
#include "spaceuse/KDEWidget.h"
#include "timeviews/time_widget.h"

namespace {

constexpr int kFixes = 1000000;

std::unique_ptr<EventSpace> walkSpace(int n) {
  std::mt19937 rng(1);
  return benchsupport::walkSpace(n, rng);
}

struct Env {
  QTemporaryDir home;
  std::unique_ptr<AppState> appState;
  std::unique_ptr<QNetworkAccessManager> nam;
  std::unique_ptr<LifeCycleClient> client;
  std::unique_ptr<MainWindow> window;
  AppStateGang* gang = nullptr;

  Env() {
    appState = std::make_unique<AppState>(QDir(home.path()), "https://127.0.0.1:1/");
    nam = std::make_unique<QNetworkAccessManager>();
    client = std::make_unique<LifeCycleClient>(*nam, "v0.1.0", "http://127.0.0.1:1/", "token", QString(), "bench",
                                               "bench");
    QSettings().setValue(QStringLiteral("sample-viewer/sample-viewer"), false);
    window = std::make_unique<MainWindow>(*appState, *nam, *client);
    window->setAsker(std::make_unique<benchsupport::AcceptingAsker>());
    StudyMaps maps;
    maps.event_spaces["walk"] = walkSpace(kFixes);
    LoadProjectContext context;
    window->onOpenGui(std::make_unique<mbstudy>(std::move(maps)), nullptr, context);
    gang = appState->gangs.rbegin()->second.get();
  }
};

Env& env() {
  static Env* e = new Env();
  return *e;
}

// Calculate DBBMM on the million-fix track: the GUI thread's longest block while it runs.
void timeDbbmm(benchmark::State& state, bool detailedLog) {
  Env& e = env();
  QAction* detailed = e.window->form()->actionDetailedLog;
  if (detailed->isChecked() != detailedLog) detailed->trigger();
  double block = 0;
  for (auto _ : state) {
    GuiBlockMeter meter;
    e.window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
    block = meter.stop();
    if (e.gang->overlayRefs.size() != 1) state.SkipWithError("no overlay");
  }
  if (detailed->isChecked()) detailed->trigger();
  state.counters["gui_block_ms"] = block;
}

void BM_DbbmmMillionFixesGuiBlock(benchmark::State& state) { timeDbbmm(state, false); }
BENCHMARK(BM_DbbmmMillionFixesGuiBlock)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same with the detailed log on (Help > Support > Detailed Log): the debug traces, among
// them a line per fix, go to standard error and the log file.
void BM_DbbmmMillionFixesDetailedLogGuiBlock(benchmark::State& state) { timeDbbmm(state, true); }
BENCHMARK(BM_DbbmmMillionFixesDetailedLogGuiBlock)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LiveUpdateRegionChangeGuiBlock(benchmark::State& state) {
  Env& e = env();
  KDEWidget& panel = *e.window->kdePanel();
  panel.findChild<QComboBox*>("method_comboBox")->setCurrentText("Box Filter");
  panel.findChild<QCheckBox*>("time_range_checkBox")->setChecked(true);
  time_widget* time = e.window->getTimeWidget();
  time->set_region_start_time(0);
  panel.findChild<QCheckBox*>("live_update_checkBox")->setChecked(true);
  // The first live run, outside the timing.
  for (int i = 0; i < 6000 && e.gang->overlayRefs.empty(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  double block = 0;
  int64_t end = int64_t(kFixes / 2) * 60000;
  for (auto _ : state) {
    // Taken off first, so the new overlay is told by its presence (a new layer may reuse the
    // old one's address).
    e.gang->overlayRefs.clear();
    GuiBlockMeter meter;
    end += 3600000;
    time->set_region_end_time(end);
    emit time->region_changed();  // as the bracket buttons do: the live update runs from here
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 120000 && e.gang->overlayRefs.empty())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    block = std::max(block, meter.stop());
    if (e.gang->overlayRefs.empty()) state.SkipWithError("no new overlay");
  }
  state.counters["gui_block_ms"] = block;
  panel.findChild<QCheckBox*>("live_update_checkBox")->setChecked(false);
}
BENCHMARK(BM_LiveUpdateRegionChangeGuiBlock)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
