// The event view in the main window: its dock, the lanes of the checked GPS rows of a real
// Movebank export, ticking groupings, and its time traffic through the hub.
#include <QAction>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <set>
#include "model/EventSpace.h"
#include "model/vocabulary.h"

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "loading/LoaderMbstudyTestSupport.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/VirtualEventSpace.h"
#include "timeviews/EventPaintPanel.h"
#include "timeviews/EventWidget.h"
#include "timeviews/time_widget.h"

namespace {

// The fixture builds on the roads window, with helpers that reach the event view, its paint panel
// and the groupings of the first gang's study.
class EventViewWindowTest : public RoadsTest {
 protected:
  EventWidget* view() { return window->getEventWidget(); }
  EventPaintPanel* panel() { return view()->getPanel(); }
  // Takes the study of the first gang in the map, so a study must be open; at() throws when the
  // index is past the groupings.
  GuiGrouping* grouping(int i) { return appState.gangs.begin()->second->guiStudy->groupings.at(size_t(i)); }
  // Collects the grouping names of the lanes the panel lays out for a height of 400, as a set so
  // that lane order and repeats do not matter.
  std::set<QString> laneGroupings() {
    std::set<QString> names;
    for (const AttributeLane& lane : panel()->getAttributeLanes(400)) names.insert(lane.groupingName);
    return names;
  }
  // Loads a shared Movebank export as the open road does; false when the data are missing.
  bool openShared(const char* file) {
    const std::string path = mbtest::unpackShared(dir, file);
    // An empty path means the shared export was not found, which callers turn into a skipped test.
    if (path.empty()) return false;
    MbStudyRequest request(mbtest::defaultParameters(), {{LoaderFileType::MbStudy, path}});
    mbtest::CountingProgress progress;
    // get_result hands back the base result type; the cast takes ownership of it as an
    // MbStudyResult, which the load then takes over.
    std::unique_ptr<MbStudyResult> result(static_cast<MbStudyResult*>(request.get_result(progress)));
    return finishMbStudyLoad(std::move(result), false, *window, LoadProjectContext()).opened;
  }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(EventViewWindowTest, TheDockHoldsTheViewWhoseLanesFollowTheTicks) {
  makeRoadsWindow();
  auto* dock = window->findChild<QDockWidget*>("dock_event_data");
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->widget(), view());
  // Before any study is open the view holds no event spaces.
  EXPECT_TRUE(view()->virtualEventSpace->eventSpaces_.empty());

  // Groupings "A" and "B" with speeds, "C" with heights.
  StudyMaps maps;
  for (const char* name : {"A", "B", "C"}) {
    auto space = treetest::eventSpace(name, {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}, {3000, 9.0, 48.0}});
    const DoubleAttribute& attribute = std::string(name) == "C" ? vocabulary::height : vocabulary::speedOverGround;
    space->addAuxiliaryData(attribute, {1, 1, 1}, {1.0, 2.0, 3.0});
    maps.event_spaces[name] = std::move(space);
  }
  openStudy(std::make_unique<mbstudy>(std::move(maps)));
  EXPECT_FALSE(dock->isHidden());  // a study with GPS shows the dock
  EXPECT_EQ(laneGroupings(), (std::set<QString>{"A", "B", "C"}));
  // The panel starts at the first fix, 1000 ms, and its window of 2000 ms reaches the last fix at
  // 3000 ms.
  EXPECT_EQ(panel()->getStartTime(), 1000.0);
  EXPECT_EQ(panel()->getTimeWindow(), 2000.0);

  // Unticking B drops its event space and its lanes from the view, and ticking it again brings the
  // lanes back.
  grouping(1)->check(false);
  EXPECT_EQ(view()->virtualEventSpace->eventSpaces_.size(), 2u);
  EXPECT_EQ(laneGroupings(), (std::set<QString>{"A", "C"}));
  grouping(1)->check(true);
  EXPECT_EQ(laneGroupings(), (std::set<QString>{"A", "B", "C"}));

  // Closing takes the lanes away before the study goes.
  window->closeAll();
  // After closeAll the view holds no event spaces and lays out no lanes.
  EXPECT_TRUE(view()->virtualEventSpace->eventSpaces_.empty());
  EXPECT_TRUE(laneGroupings().empty());
}

TEST_F(EventViewWindowTest, ARealExportShowsItsAttributeLanes) {
  makeRoadsWindow();
  if (!openShared("leroy.csv.gz")) GTEST_SKIP() << "shared Movebank data not found";
  const VirtualEventSpace& ves = *view()->virtualEventSpace;
  ASSERT_EQ(ves.eventSpaces_.size(), 1u);
  // The view's event space spans the same start and end timestamps as the window's.
  EXPECT_EQ(ves.startTimestamp_, window->getVirtualEventSpace().startTimestamp_);
  EXPECT_EQ(ves.endTimestamp_, window->getVirtualEventSpace().endTimestamp_);
  EXPECT_EQ(panel()->getStartTime(), double(ves.startTimestamp_));
  const auto lanes = panel()->getAttributeLanes(400);
  ASSERT_FALSE(lanes.empty());
  std::set<QString> names;
  for (const AttributeLane& lane : lanes) names.insert(lane.laneName);
  EXPECT_EQ(names.count("Speed over Ground (m/s)"), 1u);

  // Unticking the only grouping leaves no lane.
  grouping(0)->check(false);
  EXPECT_TRUE(panel()->getAttributeLanes(400).empty());
}

TEST_F(EventViewWindowTest, TimesAndSelectionsTravelThroughTheHub) {
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());  // GPS 1000 .. 20000 ms
  time_widget* hub = window->getTimeWidget();
  hub->set_current_time(nullptr, 2500);
  EXPECT_EQ(panel()->getCurrentTime(), 2500);

  QSignalSpy hubTimes(hub, SIGNAL(send_time(TimeClient*, qint64)));
  panel()->resize(400, 200);
  // A double click in the panel sends exactly one time to the hub, tagged with the view's own time
  // client, and the hub then holds the panel's current time.
  QTest::mouseDClick(panel(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  ASSERT_EQ(hubTimes.count(), 1);
  EXPECT_EQ(hubTimes.at(0).at(0).value<TimeClient*>(), view()->getTimeClient());
  EXPECT_EQ(hub->get_current_time(), panel()->getCurrentTime());

  // A selection range from the hub with no sending client shows up as the panel's selected region.
  hub->receive_time_selection_range(nullptr, {{1000, 2000}});
  EXPECT_EQ(panel()->getSelectedRegion(), (std::vector<time_range>{{1000, 2000}}));
}

// File › Close empties the event view: the time read-out of the closed study (a 2009 time stayed
// over a 2017 study opened next), its cutoff lane and value, its selection and current time.
TEST_F(EventViewWindowTest, ClosingEmptiesTheReadOutTheCutoffBoxAndTheSelection) {
  makeRoadsWindow();
  auto speedStudy = [](int64_t t0) {
    StudyMaps maps;
    auto space = treetest::eventSpace("A", {{t0, 8.0, 47.0}, {t0 + 60000, 8.5, 47.5}, {t0 + 120000, 9.0, 48.0}});
    space->addAuxiliaryData(vocabulary::speedOverGround, {1, 1, 1}, {1.0, 9.0, 3.0});
    maps.event_spaces["A"] = std::move(space);
    return std::make_unique<mbstudy>(std::move(maps));
  };
  // Epoch milliseconds for two studies eight years apart, so a read-out left over from the first
  // study would show the wrong year.
  const int64_t june2009 = 1243814400000;
  const int64_t june2017 = 1496275200000;
  openStudy(speedStudy(june2009));
  panel()->resize(400, 200);
  auto* readOut = view()->findChild<QLabel*>("bottomLabel");
  auto* lane = view()->findChild<QLineEdit*>("lineEdit_lanes");
  auto* cutoff = view()->findChild<QDoubleSpinBox*>("doubleSpinBox_cutoff");
  ASSERT_TRUE(readOut && lane && cutoff);

  // A synthetic mouse move over the panel fills the read-out with the time under the cursor, here
  // in June 2009.
  QMouseEvent hover(QEvent::MouseMove, QPointF(100, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel(), &hover);
  ASSERT_TRUE(readOut->text().startsWith("2009-06-01")) << readOut->text().toStdString();
  const std::vector<AttributeLane> lanes = panel()->getAttributeLanes(panel()->height());
  ASSERT_EQ(lanes.size(), 1u);
  // A cutoff on the only lane fills the lane box with the lane name and index [0], sets the value
  // box to 5.94, makes a selection and switches the cutoff line on.
  panel()->setLaneCutoff(lanes[0].laneName, 0, 5.94);
  ASSERT_EQ(lane->text(), "Speed over Ground (m/s)[0]");
  ASSERT_DOUBLE_EQ(cutoff->value(), 5.94);
  ASSERT_FALSE(panel()->getSelectedRegion().empty());
  ASSERT_TRUE(panel()->isCutOffLineActive());

  // Close sets all of these back: an empty read-out, "Sensor" in the lane box, a zero cutoff, no
  // selection, no cutoff line and current time 0.
  window->form()->action_close->trigger();
  EXPECT_EQ(readOut->text(), "");
  EXPECT_EQ(lane->text(), "Sensor");
  EXPECT_EQ(cutoff->value(), 0.0);
  EXPECT_TRUE(panel()->getSelectedRegion().empty());
  EXPECT_FALSE(panel()->isCutOffLineActive());
  EXPECT_EQ(panel()->getCurrentTime(), 0);

  // The next study starts from its own data, with nothing of the closed one on show.
  openStudy(speedStudy(june2017));
  EXPECT_EQ(readOut->text(), "");
  // Start and window come from the 2017 data only: three fixes a minute apart give a window of
  // 120000 ms.
  EXPECT_EQ(panel()->getStartTime(), double(june2017));
  EXPECT_EQ(panel()->getTimeWindow(), 120000.0);
  EXPECT_EQ(lane->text(), "Sensor");
}
