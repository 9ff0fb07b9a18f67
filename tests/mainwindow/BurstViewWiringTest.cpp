// The burst view in the main window: its dock, its line following the ticked sensor rows,
// its category bar following the registry, and its links with the time hub.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QSignalSpy>

#include "annotation/AnnotationCategories.h"
#include "bursts/BurstPaintPanel.h"
#include "bursts/BurstWidget.h"
#include "imu/ImuPreviewWidget.h"
#include "mainwindow/GuiStudy.h"
#include "loading/MbStudyRequest.h"
#include "model/VirtualBurstSpace.h"
#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "timeviews/time_widget.h"

namespace {

class BurstViewWiringTest : public WindowTest {
 protected:
  MainWindow& open() {
    MainWindow& w = makeWindow();
    LoadProjectContext context;
    context.enableAnnotationsModification = true;
    w.onOpenGui(treetest::threeGroupings(), nullptr, context);
    return w;
  }
  GuiGrouping* grouping(int i) { return appState.gangs.at(0)->guiStudy->groupings.at(size_t(i)); }
};

TEST_F(BurstViewWiringTest, TickedBurstRowsAndCategoriesReachTheView) {
  MainWindow& w = open();
  BurstWidget* view = w.getBurstWidget();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(w.findChild<QDockWidget*>("dock_acceleration_data")->widget(), view);
  VirtualBurstSpace& line = *view->getVirtualBurstSpace();
  EXPECT_EQ(line.getNumMembers(), 2);  // A's ACC and C's ECG
  EXPECT_EQ(line.annotations_.size(), 1u);
  EXPECT_EQ(line.totalNumSamples_, 30);
  EXPECT_EQ(view->getPaintPanel()->end_, 30);
  // The bar shows the study's categories, and editing is on.
  EXPECT_EQ(view->getAnnotationButtons().size(), 2u);
  EXPECT_TRUE(view->getPaintPanel()->modification_enabled_);
  // Unticking A's ACC row takes its rows out.
  GuiSensor* acc = grouping(0)->sensors.at(2);
  ASSERT_EQ(acc->name, "ACC n=2");
  acc->check(false);
  EXPECT_EQ(line.getNumMembers(), 1);
  acc->check(true);
  EXPECT_EQ(line.getNumMembers(), 2);
  // Deleting a category rebuilds the bar.
  w.guiActionDeleteAnnotationCategory({"behaviour", "fly"});
  EXPECT_EQ(view->getAnnotationButtons().size(), 1u);
  // Closing empties the view's line.
  w.closeAll();
  EXPECT_EQ(line.getNumMembers(), 0);
  EXPECT_TRUE(line.annotations_.empty());
}

TEST_F(BurstViewWiringTest, EnablingAnnotationsGivesTheViewTheNewSet) {
  MainWindow& w = makeWindow();
  StudyMaps maps;
  maps.event_spaces["A"] = treetest::eventSpace("A", {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}});
  maps.acc_burst_spaces["A"] = treetest::burstSpace("A", BurstSpaceType_ACC, {1500});
  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  w.onOpenGui(std::make_unique<mbstudy>(std::move(maps)), nullptr, context);
  BurstWidget* view = w.getBurstWidget();
  EXPECT_TRUE(view->getVirtualBurstSpace()->annotations_.empty());
  EXPECT_FALSE(view->getCategoryBar()->isVisibleTo(view));
  w.enable_annotations();
  ASSERT_EQ(view->getVirtualBurstSpace()->annotations_.size(), 1u);
  EXPECT_TRUE(view->getCategoryBar()->isVisibleTo(view));
}

TEST_F(BurstViewWiringTest, TimeTravelsBetweenHubAndView) {
  MainWindow& w = open();
  BurstWidget* view = w.getBurstWidget();
  time_widget* hub = w.getTimeWidget();
  QSignalSpy fromHub(hub, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)));
  emit view->send_time_selection_range(const_cast<TimeClient*>(view->getTimeClient()), {{1500, 2000}});
  ASSERT_GE(fromHub.count(), 1);
  // The hub's echo carries the view as source and is ignored by it.
  EXPECT_FALSE(view->getPaintPanel()->hasSelectedRegion());
  TimeClient other;
  emit hub->send_time_selection_range(&other, {{1500, 1900}});
  EXPECT_TRUE(view->getPaintPanel()->hasSelectedRegion());
}

}  // namespace

namespace {

TEST_F(BurstViewWiringTest, OrientationAtTheViewsSampleTurnsTheImuPreview) {
  MainWindow& w = makeWindow();
  auto* preview = w.findChild<ImuPreviewWidget*>();
  if (!preview) {
    // The preview is a top-level window without a parent: find it among the top levels.
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((preview = qobject_cast<ImuPreviewWidget*>(top))) break;
  }
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->hasOrientation());
  emit w.getBurstWidget()->imuOrientationChanged(0.1, -0.2, 0.3);
  EXPECT_TRUE(preview->hasOrientation());
}

}  // namespace
