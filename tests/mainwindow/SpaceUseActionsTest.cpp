// Kernel density maps from the Data menu in a real window offscreen: the panel, one overlay
// per study, the REACH background job, failures that end a run, and "Clear Overlays".
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>
#include <streambuf>
#include <thread>

#include "RoadsTestSupport.h"
#include "loading/LoaderMbstudyTestSupport.h"
#include "loading/MbStudyRequest.h"
#include "StudyTreeTestSupport.h"
#include "app/AppState.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/ILayerRef.h"
#include "map/map_widget.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "geodata/OverlayLayerGeoRefImageImpl.h"
#include "spaceuse/DBBMM.h"
#include "spaceuse/FFTKDERunner.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/KDEWidget.h"
#include "map/MapTrackDataSource.h"
#include "timeviews/EventLanes.h"
#include "timeviews/EventPaintPanel.h"
#include "timeviews/EventWidget.h"
#include "timeviews/time_widget.h"

namespace {
using treetest::Fix;

// A random walk of n fixes a minute apart, steps of a few tens of metres.
std::vector<Fix> walk(int n, unsigned seed, double lon = 8.0, double lat = 47.0, double stepDeg = 3e-4) {
  // A fixed seed makes the walk the same on every run. Each fix is pushed before the step, so fix
  // 0 lies exactly at (lon, lat), and the normal steps have a standard deviation of stepDeg
  // degrees on both axes.
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, stepDeg);
  std::vector<Fix> f;
  for (int i = 0; i < n; ++i) {
    // Timestamps are i * 60000, so fix k lies at k minutes. The time-bracket tests rely on this
    // mapping.
    f.push_back({int64_t(i) * 60000, lon, lat});
    lon += g(rng);
    lat += g(rng);
  }
  return f;
}

// Fixes scattered over a few metres, a second apart: each step's reachable window covers most
// of a raster at the node floor, so the live estimate is far over budget.
std::vector<Fix> scattered() {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0, 5e-5);
  std::vector<Fix> f;
  // All 80 fixes lie inside a 5e-5 degree square, one second apart, drawn from a fixed seed so the
  // cost estimate is the same each run.
  for (int i = 0; i < 80; ++i) f.push_back({int64_t(i) * 1000, 8 + u(rng), 47 + u(rng)});
  return f;
}

// Collects the warnings of the message handler.
std::vector<QString>* g_warnings = nullptr;
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  // Collects nothing while g_warnings is null.
  if (g_warnings && type >= QtWarningMsg) g_warnings->push_back(msg);
}

class SpaceUseActionsTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    makeRoadsWindow();
  }
  // One study per call with the given groupings; every grouping is ticked.
  AppStateGang& open(std::map<std::string, std::vector<Fix>> groupings) {
    StudyMaps maps;
    for (auto& [name, fixes] : groupings) maps.event_spaces[name] = treetest::eventSpace(name, fixes);
    openStudy(std::make_unique<mbstudy>(std::move(maps)));
    return *appState.gangs.rbegin()->second;
  }
  GuiGrouping* grouping(AppStateGang& gang, const std::string& name) {
    for (GuiGrouping* g : gang.guiStudy->groupings)
      if (g->name == name) return g;
    return nullptr;
  }
  KDEWidget& panel() { return *window->kdePanel(); }
  void openExport(const std::string& path) {
    // Loads a Movebank file through MbStudyRequest with the default parameters, then hands the
    // result to the window. Because this helper contains an ASSERT, callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    MbStudyRequest request(mbtest::defaultParameters(), {{LoaderFileType::MbStudy, path}});
    mbtest::CountingProgress progress;
    std::unique_ptr<MbStudyResult> result(static_cast<MbStudyResult*>(request.get_result(progress)));
    ASSERT_TRUE(finishMbStudyLoad(std::move(result), false, *window, LoadProjectContext()).opened);
  }
  // Clicks the panel's update button. The tests check overlayRefs right after the click, except in
  // the live-update tests, which wait.
  void update() { QTest::mouseClick(panel().findChild<QPushButton*>("update_pushButton"), Qt::LeftButton); }
  // The address of the first overlay reference serves as an identity, so a test can tell whether a
  // run replaced the overlay or kept it.
  const void* overlay(AppStateGang& g) { return g.overlayRefs.empty() ? nullptr : g.overlayRefs.front().get(); }
  size_t mapOverlays() { return window->getMapWidget()->baseLayerOverlays().size(); }
};
}  // namespace

TEST_F(SpaceUseActionsTest, MenuShowsThePanelAndUpdatePlacesOneOverlayPerStudy) {
  // Study a has A with 10 fixes and B with 9; study b has C with 200.
  AppStateGang& a = open({{"A", walk(10, 1)}, {"B", walk(9, 2, 9.0)}});
  AppStateGang& b = open({{"C", walk(200, 3, 10.0, 45.0)}});
  // With B unticked, study a contributes only A's 10 fixes.
  grouping(a, "B")->check(false);
  EXPECT_FALSE(panel().isVisible());
  window->form()->action_AnalyzeData_Kernel_Density_Map->trigger();
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(panel().windowTitle(), "KDE settings");

  update();
  ASSERT_EQ(a.overlayRefs.size(), 1u);
  ASSERT_EQ(b.overlayRefs.size(), 1u);
  EXPECT_EQ(mapOverlays(), 2u);
  EXPECT_FALSE(panel().findChild<QLineEdit*>("bw_info_lineEdit")->text().isEmpty());

  // A second run replaces them.
  update();
  EXPECT_EQ(a.overlayRefs.size(), 1u);
  EXPECT_EQ(b.overlayRefs.size(), 1u);
  EXPECT_EQ(mapOverlays(), 2u);

  // Nine fixes: no new overlay, the earlier one stays.
  grouping(a, "A")->check(false);
  grouping(a, "B")->check(true);
  const void* earlierA = overlay(a);
  update();
  EXPECT_EQ(overlay(a), earlierA);

  // "Clear Overlays" from the panel and from the menu.
  QTest::mouseClick(panel().findChild<QPushButton*>("clear_overlays_pushButton"), Qt::LeftButton);
  EXPECT_TRUE(a.overlayRefs.empty());
  EXPECT_TRUE(b.overlayRefs.empty());
  EXPECT_EQ(mapOverlays(), 0u);
  update();
  // Only b gets a new overlay here, because a has just B's nine fixes ticked.
  EXPECT_EQ(mapOverlays(), 1u);
  // The menu's "Clear Overlays" action removes the density overlay too, not only dBBMM ones.
  window->form()->action_AnalyzeData_Clear_DBBMM->trigger();
  EXPECT_EQ(mapOverlays(), 0u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SpaceUseActionsTest, RequestDuringARunIsDropped) {
  AppStateGang& a = open({{"A", walk(50, 4)}});
  // Holding the density lock makes the update find a run in progress: the request is dropped with
  // "kde process running" on standard error, and no overlay is made.
  window->densityLock().lock();
  testing::internal::CaptureStderr();
  update();
  const std::string err = testing::internal::GetCapturedStderr();
  window->densityLock().unlock();
  EXPECT_NE(err.find("kde process running"), std::string::npos);
  EXPECT_TRUE(a.overlayRefs.empty());
}

TEST_F(SpaceUseActionsTest, FailedStudyEndsTheRunAndIsLogged) {
  // "Same" is twelve copies of one fix with timestamp 0, so it has neither extent nor a step.
  AppStateGang& a = open({{"A", walk(30, 5)}, {"Same", std::vector<Fix>(12, Fix{0, 7.0, 46.0})}});
  AppStateGang& b = open({{"C", walk(30, 6, 9.0)}});
  grouping(a, "Same")->check(false);
  update();
  ASSERT_EQ(a.overlayRefs.size(), 1u);
  const void* earlierA = overlay(a);
  const void* earlierB = overlay(b);
  grouping(a, "A")->check(false);
  // Study a now contributes only "Same", which must fail, while b's C is still ticked.
  grouping(a, "Same")->check(true);
  // Twelve fixes at one place (with one time: no step at all).
  std::vector<QString> warnings;
  g_warnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  update();
  qInstallMessageHandler(previous);
  g_warnings = nullptr;
  // tryLock succeeds only if the failed run gave the lock back.
  ASSERT_TRUE(window->densityLock().tryLock());  // released
  window->densityLock().unlock();
  EXPECT_EQ(overlay(a), earlierA);
  // Study b is opened after a, and a's failure ends the whole run, so b is never reached and keeps
  // its earlier overlay.
  EXPECT_EQ(overlay(b), earlierB);  // not processed: keeps its earlier overlay
  const auto failed = std::find_if(warnings.begin(), warnings.end(), [](const QString& w) {
    return w.contains("failed to compute KernelRasterResult");
  });
  ASSERT_NE(failed, warnings.end());
  EXPECT_TRUE(failed->contains(a.guiStudy->name)) << failed->toStdString();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Kernel Density Map");
  EXPECT_EQ(messages[0].text, "No density map for grouping \"Same\": all fixes lie at one position");
}

TEST_F(SpaceUseActionsTest, ReachRunsAsBackgroundJobAndReportsTheSpeed) {
  AppStateGang& a = open({{"A", walk(300, 7)}});
  panel().findChild<QComboBox*>("method_comboBox")->setCurrentText("REACH");
  QDoubleSpinBox* speed = panel().findChild<QDoubleSpinBox*>("max_speed_doubleSpinBox");
  const double maxBefore = speed->maximum();
  update();
  ASSERT_EQ(a.overlayRefs.size(), 1u);
  EXPECT_NE(speed->maximum(), maxBefore);
  const double kmh = panel().findChild<QLineEdit*>("bw_info_lineEdit")->text().toDouble();
  // After a REACH run, the speed box's maximum is set to twice the speed shown in the info field;
  // 0.02 allows for the rounding of the shown text.
  EXPECT_NEAR(speed->maximum(), 2 * kmh, 0.02);
  EXPECT_TRUE(window->densityLock().tryLock());
  window->densityLock().unlock();
}

TEST_F(SpaceUseActionsTest, LiveReachOverBudgetRunsTheJobAndEndsTheRun) {
  AppStateGang& a = open({{"A", scattered()}});
  AppStateGang& b = open({{"B", walk(50, 9, 9.0)}});
  panel().findChild<QComboBox*>("method_comboBox")->setCurrentText("REACH");
  // The "good" pixel limit together with scattered()'s dense fixes pushes the live estimate over
  // budget.
  panel().findChild<QComboBox*>("pixel_limit_comboBox")->setCurrentText("good");
  panel().findChild<QCheckBox*>("live_update_checkBox")->setChecked(false);
  testing::internal::CaptureStderr();
  // Unticking first makes this a real state change, so the live computation starts here.
  panel().findChild<QCheckBox*>("live_update_checkBox")->setChecked(true);  // live: computed off the GUI thread
  const bool applied = QTest::qWaitFor([&] { return !a.overlayRefs.empty(); }, 60000);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(applied);
  EXPECT_NE(err.find("REACH: live recompute too expensive, falling back to background job: estimated "),
            std::string::npos);
  EXPECT_EQ(a.overlayRefs.size(), 1u);
  // Study b gets no overlay; the fallback to the background job ends the run after study a.
  EXPECT_TRUE(b.overlayRefs.empty());
}

namespace {
// Index of the dBBMM variance column among the auxiliary attributes, or -1 when the study has
// none, as the refusal tests check.
int varianceColumn(const EventSpace& s) { return s.findAuxiliaryIndex(&vocabulary::dbbmmAverageWindowVariance); }
}  // namespace

TEST_F(SpaceUseActionsTest, DbbmmGivesOneOverlayAndOneColumnPerStudy) {
  AppStateGang& a = open({{"A", walk(60, 11)}});
  AppStateGang& b = open({{"B", walk(40, 12, 9.0)}});
  // Two runs are made so the second must replace the first run's overlay and column rather than
  // add another of each.
  for (int run = 0; run < 2; ++run) {
    window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
    EXPECT_EQ(a.overlayRefs.size(), 1u);
    EXPECT_EQ(b.overlayRefs.size(), 1u);
    EXPECT_EQ(mapOverlays(), 2u);
    for (AppStateGang* g : {&a, &b}) {
      const EventSpace& s = *g->study->get_event_space(g == &a ? "A" : "B");
      EXPECT_EQ(s.getNumAuxiliaryAttributes(), 1);
      ASSERT_GE(varianceColumn(s), 0);
      EXPECT_EQ(s.getAuxiliaryValues()[size_t(varianceColumn(s))].size(), size_t(s.getNumEvents()));
      // The column carries a cut-off rule comparing values as less than or equal to the reference
      // value.
      EXPECT_EQ(s.getAuxiliaryProperties()[size_t(varianceColumn(s))].at("OP_CUT_OFF_LINE"),
                "OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE");
    }
  }
  EXPECT_TRUE(messages.empty());
  // Density replaces the dBBMM overlay, and the reverse.
  update();
  // A density run replaces both dBBMM overlays with density ones, still one per study.
  EXPECT_EQ(mapOverlays(), 2u);
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  EXPECT_EQ(mapOverlays(), 2u);
  EXPECT_EQ(a.overlayRefs.size(), 1u);
}

// The variance column reaches the event view at once, without a change of the study tree; the
// map keeps its projected track unless the track is coloured by that column.
TEST_F(SpaceUseActionsTest, DbbmmColumnReachesTheEventViewAndTheMapOnlyWhereItIsDrawn) {
  AppStateGang& a = open({{"A", walk(60, 16)}});
  // Counts the event view's attribute lanes showing the variance for grouping "A"; the column
  // should appear as exactly one lane.
  const auto varianceLanes = [&] {
    int n = 0;
    for (const AttributeLane& l : window->getEventWidget()->getPanel()->getAttributeLanes(400))
      if (l.attribute == &vocabulary::dbbmmAverageWindowVariance && l.groupingName == "A") ++n;
    return n;
  };
  ASSERT_NE(a.trackDataSource, nullptr);
  MapTrackDataSource& track = *a.trackDataSource;
  // The track cache token changes only when the projected track must be rebuilt.
  const MapTrackCacheToken before = track.getTrackCacheToken(0);
  EXPECT_EQ(varianceLanes(), 0);

  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  ASSERT_GE(varianceColumn(*a.study->get_event_space("A")), 0);
  EXPECT_EQ(varianceLanes(), 1);
  // The track is not coloured by the new column, so its cached projection stays.
  EXPECT_EQ(track.getTrackCacheToken(0), before);

  // Colouring the track by the variance column makes a later recompute of that column invalidate
  // the projected track.
  window->form()->actionDBBMM_Average_Window_Variance->trigger();
  const MapTrackCacheToken coloured = track.getTrackCacheToken(0);
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  EXPECT_EQ(varianceLanes(), 1);
  EXPECT_NE(track.getTrackCacheToken(0), coloured);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SpaceUseActionsTest, DbbmmSelectionAndRefusals) {
  AppStateGang& a = open({{"A", walk(60, 13)}});
  AppStateGang& b = open({{"B", walk(40, 14, 9.0)}, {"C", walk(40, 15, 9.5)}});
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  // Study a has a single grouping and is processed; b has two ticked groupings and stops the run
  // with a message box.
  EXPECT_EQ(a.overlayRefs.size(), 1u);  // the first study is done before the box
  EXPECT_TRUE(b.overlayRefs.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Too many trajectories");
  EXPECT_EQ(messages[0].text, "Please select a single trajectory for this operation");
  grouping(b, "B")->check(false);
  grouping(b, "C")->check(false);
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  ASSERT_EQ(messages.size(), 2u);
  // With both of b's groupings unticked, the run ends at "No data selected".
  EXPECT_EQ(messages[1].title, "No data selected");

  // A track along one meridian is refused with the grouping's name; nothing changes.
  std::vector<Fix> meridian;
  // Every fix has longitude 7.0, so the track runs along one meridian.
  for (int i = 0; i < 30; ++i) meridian.push_back({int64_t(i) * 60000, 7.0, 46.0 + 0.001 * i});
  AppStateGang& c = open({{"Line", meridian}});
  grouping(b, "B")->check(true);
  messages.clear();
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Calculate DBBMM");
  EXPECT_TRUE(messages[0].text.contains("Line"));
  EXPECT_TRUE(c.overlayRefs.empty());
  EXPECT_EQ(varianceColumn(*c.study->get_event_space("Line")), -1);
  // Study b (grouping B ticked again) still gets its overlay while the meridian study is refused,
  // so this refusal does not end the run.
  EXPECT_EQ(b.overlayRefs.size(), 1u);
}

TEST_F(SpaceUseActionsTest, DbbmmPassesOverABurstsOnlyGrouping) {
  StudyMaps maps;
  maps.acc_burst_spaces["Acc"] = treetest::burstSpace("Acc", BurstSpaceType_ACC, {1000, 5000});
  openStudy(std::make_unique<mbstudy>(std::move(maps)));
  AppStateGang& bursts = *appState.gangs.rbegin()->second;
  AppStateGang& a = open({{"A", walk(60, 16)}});
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  // A study holding only bursts is passed over without a message, and the fix study after it is
  // still processed.
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(bursts.overlayRefs.empty());
  EXPECT_EQ(a.overlayRefs.size(), 1u);
}

TEST_F(SpaceUseActionsTest, TimeBracketsIncludeTheirEnds) {
  AppStateGang& a = open({{"A", walk(30, 17)}});
  time_widget* time = window->getTimeWidget();
  time->set_region_start_time(5 * 60000);
  // Fixes sit at whole minutes, so the bracket [5, 14] minutes holds fixes 5 through 14, both ends
  // included.
  time->set_region_end_time(14 * 60000);  // fixes 5 to 14: ten
  ASSERT_EQ(time->getTimeRange().min, 5 * 60000);
  ASSERT_EQ(time->getTimeRange().max, 14 * 60000);
  panel().findChild<QCheckBox*>("time_range_checkBox")->setChecked(true);
  update();
  EXPECT_EQ(a.overlayRefs.size(), 1u);
  // Clearing first means that an overlay found after the next update can only come from that
  // update.
  window->form()->action_AnalyzeData_Clear_DBBMM->trigger();
  // Nine fixes are below the ten a map needs, so this update leaves study a with no overlay.
  time->set_region_end_time(13 * 60000);  // nine
  update();
  EXPECT_TRUE(a.overlayRefs.empty());
}

namespace {
// The largest kept speed (km/h) of the groupings' own steps: each grouping in time order, no
// step between two of them, the fastest 5 % cut.
double ownSpeedKmh(const std::vector<std::vector<GpsData>>& tracks) {
  std::vector<GpsData> all;
  for (const auto& t : tracks) all.insert(all.end(), t.begin(), t.end());
  // One projection is built over all fixes together, and every grouping's steps are measured in
  // it.
  const AzimuthalEquidistantProjection aep = KDEUtil::projectionFor(all);
  std::vector<double> v;
  for (const auto& t : tracks)
    for (size_t i = 1; i < t.size(); ++i) {
      double x0, y0, x1, y1;
      aep.forward(t[i - 1].longitude, t[i - 1].latitude, x0, y0);
      aep.forward(t[i].longitude, t[i].latitude, x1, y1);
      // Timestamps are in milliseconds, so dt is in seconds. Steps with no time between them are
      // skipped, because they have no speed.
      const double dt = double(t[i].timestamp - t[i - 1].timestamp) / 1000;
      if (dt > 0) v.push_back(std::hypot(x1 - x0, y1 - y0) / dt);
    }
  std::sort(v.begin(), v.end());
  // The index is min(size - 1, floor(0.95 * size)). For 100 speeds that is index 95; for 99 it is
  // 94. Multiplying by 3.6 turns m/s into km/h.
  return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))] * 3.6;
}
}  // namespace

TEST_F(SpaceUseActionsTest, RealTrackGetsDensityReachAndBridgeOverlays) {
  QTemporaryDir dir;
  const std::string path = mbtest::unpackShared(dir, "leroy.csv.gz");
  if (path.empty()) GTEST_SKIP() << "shared Movebank data not found";
  ASSERT_NO_FATAL_FAILURE(openExport(path));
  AppStateGang& gang = *appState.gangs.begin()->second;
  const EventSpace& track = *gang.study->get_event_space(gang.guiStudy->groupings.at(0)->name);
  std::vector<GpsData> fixes;
  for (int i = 0; i < track.getNumEvents(); ++i) fixes.push_back(track.getEvent(i));
  QComboBox* method = panel().findChild<QComboBox*>("method_comboBox");
  // Each method is compared with KDEUtil::doRaster under the same settings. Index 2 is the method
  // whose figure is a speed.
  for (int m : {0, 1, 2}) {
    method->setCurrentIndex(m);
    update();
    ASSERT_EQ(gang.overlayRefs.size(), 1u) << m;
    KDESettings s;
    s.method = m;
    const KernelRasterResult want = KDEUtil::doRaster(fixes, s);
    // The overlay reference is unwrapped down to the geo-referenced image layer so its bounds can
    // be compared.
    const auto* layer = dynamic_cast<const OverlayLayerGeoRefImageImpl*>(
        static_cast<const BaseLayerOverlayLayerRef*>(gang.overlayRefs.front().get())->get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getBounds().xmin, want.xy3857Bounds_.xmin) << m;
    EXPECT_EQ(layer->getBounds().ymax, want.xy3857Bounds_.ymax) << m;
    const double shown = panel().findChild<QLineEdit*>("bw_info_lineEdit")->text().toDouble();
    // The shown figure has two decimals, so 0.006 covers the rounding.
    EXPECT_NEAR(shown, want.value_, 0.006) << m;
    if (m == 2) {
      // The largest kept speed, from the track's own steps.
      EXPECT_NEAR(shown, ownSpeedKmh({fixes}), 0.006);
    }
  }
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(gang.overlayRefs.size(), 1u);
  const int column = varianceColumn(track);
  ASSERT_GE(column, 0);
  EXPECT_GT(track.getAuxiliaryMax()[size_t(column)], 0);
  // The stored column must equal calculateAvgWinVar on the same fixes with the "x" argument.
  EXPECT_EQ(track.getAuxiliaryValues()[size_t(column)], DBBMMUtil::calculateAvgWinVar(fixes, "x"));
}

TEST_F(SpaceUseActionsTest, ReachOverSeveralAnimalsFormsStepsWithinEachAnimal) {
  QTemporaryDir dir;
  const std::string path = mbtest::unpackShared(dir, "fishers.csv.gz");
  if (path.empty()) GTEST_SKIP() << "shared Movebank data not found";
  ASSERT_NO_FATAL_FAILURE(openExport(path));
  AppStateGang& gang = *appState.gangs.begin()->second;
  // The file holds eight animals, one grouping each, and all are ticked after loading.
  ASSERT_EQ(gang.guiStudy->groupings.size(), 8u);
  std::vector<std::vector<GpsData>> tracks;
  for (GuiGrouping* g : gang.guiStudy->groupings) {
    ASSERT_TRUE(g->checked);
    const EventSpace& s = *gang.study->get_event_space(g->name);
    tracks.emplace_back();
    for (int i = 0; i < s.getNumEvents(); ++i) tracks.back().push_back(s.getEvent(i));
  }
  panel().findChild<QComboBox*>("method_comboBox")->setCurrentText("REACH");
  std::vector<QString> warnings;
  g_warnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  update();
  qInstallMessageHandler(previous);
  g_warnings = nullptr;
  ASSERT_EQ(gang.overlayRefs.size(), 1u);
  // Steps formed across two animals would produce "time delta" warnings; none may appear.
  for (const QString& w : warnings) EXPECT_FALSE(w.contains("time delta")) << w.toStdString();
  // The figure must match ownSpeedKmh, which forms steps only within each animal.
  EXPECT_NEAR(panel().findChild<QLineEdit*>("bw_info_lineEdit")->text().toDouble(), ownSpeedKmh(tracks), 0.006);
}

TEST_F(SpaceUseActionsTest, DegenerateTracksAreRefusedWithAMessage) {
  std::vector<Fix> oneTime = walk(30, 21);
  // All fixes share one timestamp, so there is no time step at all.
  for (Fix& f : oneTime) f.t = 7 * 3600000;
  AppStateGang& a = open({{"Stork 4", oneTime}});
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  EXPECT_TRUE(a.overlayRefs.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Calculate DBBMM");
  EXPECT_TRUE(messages[0].text.contains("\"Stork 4\"")) << messages[0].text.toStdString();
  EXPECT_TRUE(messages[0].text.contains("one time")) << messages[0].text.toStdString();
  // No variance column is added for the refused grouping.
  EXPECT_EQ(varianceColumn(*a.study->get_event_space("Stork 4")), -1);

  // Density and reachability on fixes at one place.
  AppStateGang& b = open({{"Still", std::vector<Fix>(15, Fix{0, 7.0, 46.0})}});
  grouping(a, "Stork 4")->check(false);
  // Both methods must refuse fixes at one position with the same message, and neither may add an
  // overlay.
  for (const char* m : {"Box Filter", "REACH"}) {
    messages.clear();
    panel().findChild<QComboBox*>("method_comboBox")->setCurrentText(m);
    update();
    EXPECT_TRUE(b.overlayRefs.empty()) << m;
    ASSERT_EQ(messages.size(), 1u) << m;
    EXPECT_EQ(messages[0].text, "No density map for grouping \"Still\": all fixes lie at one position") << m;
  }
}

TEST_F(SpaceUseActionsTest, StillTracksAreRefusedByTheBridgeAndReach) {
  std::vector<Fix> still;
  // Fifteen fixes a minute apart, all at one point: time moves but position never does.
  for (int i = 0; i < 15; ++i) still.push_back({int64_t(i) * 60000, 7.0, 46.0});
  AppStateGang& a = open({{"Still", still}});
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  EXPECT_TRUE(a.overlayRefs.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "No Brownian bridge for grouping \"Still\": all fixes lie at one position");

  // 100 fixes a minute apart, 97 at one place: over 95 % of the steps have no length, so the
  // highest kept speed is 0 and no place is reachable.
  std::vector<Fix> resting;
  for (int i = 0; i < 100; ++i) resting.push_back({int64_t(i) * 60000, 7.0, 46.0});
  // Fixes 30 and 31 move by the same amount, so only 4 of the 99 steps have length (29→30, 31→32,
  // 69→70, 70→71). By ownSpeedKmh's rule, index min(98, 94) = 94 falls among the 95 zero speeds,
  // so the result is 0.
  for (int i : {30, 31, 70}) resting[size_t(i)].lon += 0.001;
  AppStateGang& b = open({{"Resting", resting}});
  grouping(a, "Still")->check(false);
  panel().findChild<QComboBox*>("method_comboBox")->setCurrentText("REACH");
  messages.clear();
  update();
  EXPECT_TRUE(b.overlayRefs.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "No density map for grouping \"Resting\": at least 95 % of its steps have zero length, so the highest "
            "kept speed is 0");
}

TEST_F(SpaceUseActionsTest, CloseEmptiesTheDensityPanel) {
  open({{"A", walk(200, 25)}});
  panel().findChild<QComboBox*>("method_comboBox")->setCurrentText("REACH");
  update();
  QLineEdit* figure = panel().findChild<QLineEdit*>("bw_info_lineEdit");
  QDoubleSpinBox* maxSpeed = panel().findChild<QDoubleSpinBox*>("max_speed_doubleSpinBox");
  ASSERT_FALSE(figure->text().isEmpty());
  // After a REACH run, the maximum has been fitted to the study, so it differs from the 500
  // restored on close.
  ASSERT_NE(maxSpeed->maximum(), 500.0);  // fitted to the study's speeds
  maxSpeed->setValue(1.5);

  window->form()->action_close->trigger();
  ASSERT_TRUE(appState.gangs.empty());
  // Closing clears the figure and restores the speed box's range, step and decimals, but keeps the
  // user's value and method.
  EXPECT_TRUE(figure->text().isEmpty());
  EXPECT_EQ(maxSpeed->maximum(), 500.0);
  EXPECT_EQ(maxSpeed->singleStep(), 1.0);
  EXPECT_EQ(maxSpeed->decimals(), 2);
  // The user's choices stay.
  EXPECT_EQ(maxSpeed->value(), 1.5);
  EXPECT_EQ(panel().findChild<QComboBox*>("method_comboBox")->currentText(), "REACH");
}

TEST_F(SpaceUseActionsTest, FftDensityOfARealTrackLiesOnItsFixes) {
  // Fisher M1 at the panel's defaults, where the kernel is one node wide: the raster against
  // the Gaussian sum over the fixes where they are. Mass placed on a neighbouring node shows
  // as a lower correlation.
  QTemporaryDir dir;
  const std::string path = mbtest::unpackShared(dir, "fishers.csv.gz");
  if (path.empty()) GTEST_SKIP() << "shared Movebank data not found";
  ASSERT_NO_FATAL_FAILURE(openExport(path));
  AppStateGang& gang = *appState.gangs.begin()->second;
  const EventSpace* track = nullptr;
  for (GuiGrouping* g : gang.guiStudy->groupings)
    if (QString::fromStdString(g->name).split('|').contains("M1")) track = gang.study->get_event_space(g->name);
  ASSERT_TRUE(track);
  std::vector<GpsData> fixes;
  for (int i = 0; i < track->getNumEvents(); ++i)
    if (std::isfinite(track->getEvent(i).longitude) && std::isfinite(track->getEvent(i).latitude))
      fixes.push_back(track->getEvent(i));
  ASSERT_GT(fixes.size(), 500u);

  const KDESettings s;
  // The density is computed directly with the panel's default settings, bypassing the window.
  const FFTKDERunner::Density d = FFTKDERunner::computeDensity(fixes, -1, 0.5, s.margin_pct, s.bw_scaling, s.max_pixels);
  const Raster<double>& r = *d.raster;
  const std::vector<GpsData> projected = KDEUtil::project(fixes, d.aep);
  const RasterDimensions dim = KDEUtil::estimateRasterDimensions(
      projected, 0.0625, KDEUtil::growExtent(projected, s.margin_pct), s.max_pixels, 250);
  // The bandwidth must equal one node of the raster dimensions estimated from the projected fixes.
  ASSERT_EQ(d.bandwidth, dim.cell);  // one node

  const int W = r.width(), H = r.height();
  std::vector<double> direct(size_t(W) * H, 0.0);
  for (const GpsData& p : projected) {
    // u and v are the fix's position in node units, counted from the raster's minimum corner.
    const double u = (p.longitude - r.xmin) / r.dx, v = (p.latitude - r.ymin) / r.dy;
    // The Gaussian has a standard deviation of one node and is summed out to 8 nodes, where the
    // weight exp(-32) is negligible. For u = 3.5, node 3 gets exp(-0.125) from the x term.
    for (int j = std::max(0, int(v) - 8); j <= std::min(H - 1, int(v) + 8); ++j)
      for (int i = std::max(0, int(u) - 8); i <= std::min(W - 1, int(u) + 8); ++i)
        direct[size_t(i) + size_t(j) * W] += std::exp(-((i - u) * (i - u) + (j - v) * (j - v)) / 2);
  }
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const double n = double(W) * H;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      const double a = r.getValueOrZero(i, j), b = direct[size_t(i) + size_t(j) * W];
      sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
    }
  // Pearson correlation over all W*H nodes: the covariance of the two grids over the square root
  // of the product of their variances, each built from the running sums.
  const double correlation = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
  EXPECT_GE(correlation, 0.99);
}

TEST_F(SpaceUseActionsTest, DbbmmLeavesOutAFixWithoutPosition) {
  std::vector<Fix> fixes = walk(300, 22);
  // A fix with NaN coordinates in the middle of the track is left out rather than stopping the
  // run.
  fixes[150].lon = NAN;
  fixes[150].lat = NAN;
  AppStateGang& a = open({{"A", fixes}});
  std::vector<QString> warnings;
  g_warnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  qInstallMessageHandler(previous);
  g_warnings = nullptr;
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(a.overlayRefs.size(), 1u);
  const EventSpace& s = *a.study->get_event_space("A");
  const int column = varianceColumn(s);
  ASSERT_GE(column, 0);
  // The left-out fix is flagged invalid in the column while its neighbour stays valid, and the
  // column maximum is still finite.
  EXPECT_EQ(s.getAuxiliaryValid()[size_t(column)][150], 0);
  EXPECT_NE(s.getAuxiliaryValid()[size_t(column)][149], 0);
  EXPECT_TRUE(std::isfinite(s.getAuxiliaryMax()[size_t(column)]));
  bool told = false;
  for (const QString& w : warnings) told |= w.contains("left out 1 of 300 fixes without a finite position");
  EXPECT_TRUE(told);
}

TEST_F(SpaceUseActionsTest, DbbmmRunsBehindAProgressDialogThatCancels) {
  // With 100000 fixes the job runs long enough for the progress dialog to be seen and cancelled.
  AppStateGang& a = open({{"A", walk(100000, 23)}});
  bool sawDialog = false;
  // The zero-delay timer fires inside the progress dialog's event loop and clicks the dialog's
  // first push button, its cancel button.
  QTimer::singleShot(0, window.get(), [&] {
    for (QProgressDialog* d : window->findChildren<QProgressDialog*>())
      if (d->isVisible()) {
        sawDialog = true;
        QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
      }
  });
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  EXPECT_TRUE(sawDialog);
  // A cancelled job leaves no overlay, no column and no message.
  EXPECT_TRUE(a.overlayRefs.empty());  // cancelled: nothing changes
  EXPECT_EQ(varianceColumn(*a.study->get_event_space("A")), -1);
  EXPECT_TRUE(messages.empty());
}

namespace {
// Standard error as it arrives: the bytes, and per write the thread that made it.
class RecordedStderr : public std::streambuf {
 public:
  struct Write {
    std::thread::id thread;
    size_t begin, end;
  };
  // Installs itself as the buffer of std::cerr and restores the previous one on destruction. No
  // put area is ever set, so every output reaches overflow or xsputn.
  RecordedStderr() : previous_(std::cerr.rdbuf(this)) {}
  ~RecordedStderr() override { std::cerr.rdbuf(previous_); }
  std::string text() {
    // Writes arrive from the job's thread as well, so reads take the mutex too.
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // The writes that hold some of the bytes [begin, end).
  std::vector<Write> writesWithin(size_t begin, size_t end) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Write> out;
    for (const Write& w : writes_)
      if (w.begin < end && w.end > begin) out.push_back(w);
    return out;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    const char ch = traits_type::to_char_type(c);
    // A single character is routed through xsputn, so it is recorded as one write of its own.
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each write records its thread and its byte range within text_.
    writes_.push_back({std::this_thread::get_id(), text_.size(), text_.size() + size_t(n)});
    text_.append(s, size_t(n));
    return n;
  }

 private:
  std::streambuf* previous_;
  std::mutex mutex_;
  std::string text_;
  std::vector<Write> writes_;
};

// "var vector:" and a line per value with 15 significant digits.
std::string varVectorText(const std::vector<double>& values) {
  std::string out = "var vector:\n";
  char line[64];
  // snprintf returns the length of the formatted line, and that length sizes the string; "%.15g"
  // fits well within 64 bytes.
  for (double v : values) out += std::string(line, size_t(std::snprintf(line, sizeof line, "%.15g\n", v)));
  return out;
}
}  // namespace

// With the detailed log on, the variances reach standard error and the log file whole (no other
// thread's line in between), written in blocks from the job's thread: a write per line on the
// GUI thread froze the window for seconds on a long track.
TEST_F(SpaceUseActionsTest, DbbmmVarianceTraceIsWrittenWholeInBlocksOffTheGuiThread) {
  AppStateGang& a = open({{"A", walk(3000, 25)}});
  QAction* detailedLog = window->form()->actionDetailedLog;
  // Detailed logging is switched off first, so turning it on below is a change, and the log size
  // is measured before the run.
  if (detailedLog->isChecked()) detailedLog->trigger();
  const QString logFile = AppState::getDefaultLogFile();
  const qint64 logStart = QFileInfo(logFile).size();
  RecordedStderr recorded;
  detailedLog->trigger();
  ASSERT_TRUE(detailedLog->isChecked());
  window->form()->action_AnalyzeData_Calculate_DBBMM->trigger();
  detailedLog->trigger();
  ASSERT_FALSE(detailedLog->isChecked());

  const EventSpace& s = *a.study->get_event_space("A");
  ASSERT_GE(varianceColumn(s), 0);
  const std::string expected = varVectorText(s.getAuxiliaryValues()[size_t(varianceColumn(s))]);
  const std::string text = recorded.text();
  // Finding the whole expected block in one piece shows that no other output came in between.
  const size_t at = text.find(expected);
  ASSERT_NE(at, std::string::npos);
  const std::vector<RecordedStderr::Write> writes = recorded.writesWithin(at, at + expected.size());
  // 3000 values written in fewer than 10 writes means whole blocks, not one write per line.
  EXPECT_LT(writes.size(), 10u);
  // The test runs on the GUI thread, so no write of the block may come from this thread.
  for (const RecordedStderr::Write& w : writes) EXPECT_NE(w.thread, std::this_thread::get_id());

  QFile log(logFile);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Only the part of the log written after logStart is searched.
  ASSERT_TRUE(log.seek(std::max<qint64>(logStart, 0)));
  EXPECT_NE(log.readAll().toStdString().find(expected), std::string::npos);
}

TEST_F(SpaceUseActionsTest, LiveUpdateComputesOffTheGuiThreadAndShowsTheNewest) {
  AppStateGang& a = open({{"A", walk(3000, 24)}});
  time_widget* time = window->getTimeWidget();
  panel().findChild<QCheckBox*>("time_range_checkBox")->setChecked(true);
  time->set_region_start_time(0);
  // 2999 minutes is the last fix, so the bracket covers the whole walk.
  time->set_region_end_time(2999 * 60000);
  panel().findChild<QCheckBox*>("live_update_checkBox")->setChecked(true);
  // The change returned before the estimate was made: it is applied from the event loop.
  EXPECT_TRUE(a.overlayRefs.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.overlayRefs.empty(); }, 60000));

  // A burst of region changes: the overlay ends up showing the last one.
  for (int64_t end : {2000, 1500, 1000, 600}) {
    // Each change is followed by region_changed, so four requests queue up while earlier ones may
    // still be computing.
    time->set_region_end_time(end * 60000);
    emit time->region_changed();  // as the bracket buttons do
  }
  const QString want = [&] {
    std::vector<GpsData> f;
    const EventSpace& s = *a.study->get_event_space("A");
    // The last bracket ends at 600 minutes and includes its end, so fixes 0 through 600 (601
    // fixes) form the expected map.
    for (int i = 0; i <= 600; ++i) f.push_back(s.getEvent(i));
    KDESettings k;
    // The expected figure is formatted with two decimals, as the panel shows it; matching it
    // proves the newest request won.
    return QString::number(KDEUtil::doRaster(f, k).value_, 'f', 2);
  }();
  QLineEdit* bw = panel().findChild<QLineEdit*>("bw_info_lineEdit");
  EXPECT_TRUE(QTest::qWaitFor([&] { return bw->text() == want; }, 60000)) << bw->text().toStdString();
  EXPECT_EQ(a.overlayRefs.size(), 1u);
  // Live update is switched off again before the test ends.
  panel().findChild<QCheckBox*>("live_update_checkBox")->setChecked(false);
}
