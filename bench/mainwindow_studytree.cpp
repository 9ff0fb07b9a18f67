// Study-tree speed in the real main window (offscreen): a study of 1,000 groupings with
// 1,000 GPS fixes and 100 acceleration bursts each (1 million fixes). Measures one tick of a
// grouping (time range and virtual-space refresh included), "Invert Visible Groupings" over
// all groupings at once, and 10,000 isSensorEnabled calls. Settings and home folder are
// redirected to a temporary folder.
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/lifecycleclient.h"
#include "loading/MbStudyRequest.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "model/GpsData.h"

namespace {

// 1,000 groupings of 1,000 fixes each make the million fixes; each grouping also gets 100
// acceleration bursts, so 100,000 bursts in all.
constexpr int kGroupings = 1000;
constexpr int kFixes = 1000;
constexpr int kBursts = 100;

// Each grouping's fix space and acceleration burst space are stored under the same name,
// "animal-g", so they belong to one grouping.
std::unique_ptr<mbstudy> bigStudy() {
  StudyMaps maps;
  for (int g = 0; g < kGroupings; ++g) {
    const std::string name = "animal-" + std::to_string(g);
    std::vector<std::unique_ptr<GpsData>> fixes;
    for (int i = 0; i < kFixes; ++i)
      fixes.push_back(std::make_unique<GpsData>(GpsData{1000LL * (g + i * 60), 8.0 + i * 1e-4, 47.0 + g * 1e-3}));
    maps.event_spaces[name] = std::make_unique<EventSpace>(fixes, name, "bench.csv");
    std::vector<BurstIndexEntry> entries;
    for (int b = 0; b < kBursts; ++b)
      entries.emplace_back(b, std::streampos(0), 1000LL * (g + b * 600), 20.0, 40, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f);
    maps.acc_burst_spaces[name] = std::make_unique<BurstSpace>(
        entries, std::shared_ptr<IBurstDataProvider>(), BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY,
        BurstSpaceValueRange{0, 4096}, name, "bench.csv");
  }
  return std::make_unique<mbstudy>(std::move(maps));
}

struct Env {
  QTemporaryDir home;
  std::string url = "https://127.0.0.1:1/";
  std::unique_ptr<AppState> appState;
  std::unique_ptr<QNetworkAccessManager> nam;
  std::unique_ptr<LifeCycleClient> client;
  std::unique_ptr<MainWindow> window;

  Env() {
    appState = std::make_unique<AppState>(QDir(home.path()), url);
    nam = std::make_unique<QNetworkAccessManager>();
    client = std::make_unique<LifeCycleClient>(*nam, "v0.1.0", "http://127.0.0.1:1/", "token", QString(), "bench",
                                               "bench");
    QSettings().setValue(QStringLiteral("sample-viewer/sample-viewer"), false);
    window = std::make_unique<MainWindow>(*appState, *nam, *client);
    window->onOpenGui(bigStudy(), nullptr, LoadProjectContext());
  }
  // Takes the first gang in the map, which is the one opened by onOpenGui in the constructor.
  GuiStudy& study() { return *appState->gangs.begin()->second->guiStudy; }
};

Env& env() {
  static Env* e = new Env();  // lives to the end of the process, like the application's window
  return *e;
}

void BM_TickOneGrouping(benchmark::State& state) {
  GuiGrouping* g = env().study().groupings[kGroupings / 2];
  // Flipping the current state makes every iteration a real change of the tick.
  for (auto _ : state) g->check(!g->checked);
  // Leaves the grouping ticked, whatever state the last iteration left it in.
  g->check(true);
}
BENCHMARK(BM_TickOneGrouping)->Unit(benchmark::kMillisecond);

void BM_InvertVisibleGroupings(benchmark::State& state) {
  MainWindow& w = *env().window;
  for (auto _ : state) {
    std::vector<std::pair<GuiGrouping*, bool>> invert;
    // The list is built inside the timed loop from the current states, so each iteration undoes
    // the previous one.
    for (GuiGrouping* g : env().study().groupings) invert.emplace_back(g, !g->checked);
    w.checkGroupings(invert);
  }
}
BENCHMARK(BM_InvertVisibleGroupings)->Unit(benchmark::kMillisecond);

void BM_IsSensorEnabled10k(benchmark::State& state) {
  MainWindow& w = *env().window;
  std::vector<Identity> ids;
  for (GuiGrouping* g : env().study().groupings)
    for (GuiSensor* s : g->sensors)
      if (s->identity != Identity::NoIdentity) ids.push_back(s->identity);
  for (auto _ : state) {
    int enabled = 0;
    // Cycles through the collected identities: with 2,000 of them, call 2,500 asks about ids[500].
    for (int i = 0; i < 10000; ++i) enabled += w.isSensorEnabled(ids[size_t(i) % ids.size()]) ? 1 : 0;
    // Keeps the count alive so the calls cannot be optimised away.
    benchmark::DoNotOptimize(enabled);
  }
}
BENCHMARK(BM_IsSensorEnabled10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
