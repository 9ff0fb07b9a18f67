// The burst view in the main window: its dock, its line following the ticked sensor rows,
// its category bar following the registry, and its links with the time hub.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "annotation/AnnotationCategories.h"
#include "bursts/BurstPaintPanel.h"
#include "bursts/BurstWidget.h"
#include "imu/ImuPreviewWidget.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "loading/MbStudyRequest.h"
#include "model/VirtualBurstSpace.h"
#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "bursts/BurstViewTestSupport.h"
#include "timeviews/time_widget.h"

namespace {

// Fixture whose open() loads the three-grouping tree study with annotation editing allowed, so
// each test begins with burst rows and categories already present.
class BurstViewWiringTest : public WindowTest {
 protected:
  MainWindow& open() {
    MainWindow& w = makeWindow();
    LoadProjectContext context;
    context.enableAnnotationsModification = true;
    w.onOpenGui(treetest::threeGroupings(), nullptr, context);
    return w;
  }
  // gangs is keyed by gang id, and at(0) looks up id 0, the id the first study in a fresh window
  // gets; later opens in the same window get 1, 2 and so on, so this helper only fits the first
  // study, and at() throws when id 0 is absent.
  GuiGrouping* grouping(int i) { return appState.gangs.at(0)->guiStudy->groupings.at(size_t(i)); }
};

TEST_F(BurstViewWiringTest, TickedBurstRowsAndCategoriesReachTheView) {
  MainWindow& w = open();
  BurstWidget* view = w.getBurstWidget();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(w.findChild<QDockWidget*>("dock_acceleration_data")->widget(), view);
  VirtualBurstSpace& line = *view->getVirtualBurstSpace();
  EXPECT_EQ(line.getNumMembers(), 2);  // A's ACC and C's ECG
  // The line holds one annotation set, and its 30 samples are what the paint panel takes as end_,
  // so the drawing range follows the line.
  EXPECT_EQ(line.annotations_.size(), 1u);
  EXPECT_EQ(line.totalNumSamples_, 30);
  EXPECT_EQ(view->getPaintPanel()->end_, 30);
  // The bar shows the study's categories, and editing is on.
  EXPECT_EQ(view->getAnnotationButtons().size(), 2u);
  // Follows enableAnnotationsModification, which open() sets in the load context.
  EXPECT_TRUE(view->getPaintPanel()->modification_enabled_);
  // Unticking A's ACC row takes its rows out.
  GuiSensor* acc = grouping(0)->sensors.at(2);
  ASSERT_EQ(acc->name, "ACC n=2");
  // No events are processed between the tick and the count, so unticking must update the line
  // inside check() itself.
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

// The study has events and ACC bursts for "A" but no annotation entry, so the line starts with no
// set and the bar hidden until enable_annotations supplies one.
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
  // isVisibleTo(view) judges visibility relative to the view, so the window need not be shown.
  EXPECT_FALSE(view->getCategoryBar()->isVisibleTo(view));
  w.enable_annotations();
  ASSERT_EQ(view->getVirtualBurstSpace()->annotations_.size(), 1u);
  EXPECT_TRUE(view->getCategoryBar()->isVisibleTo(view));
}

TEST_F(BurstViewWiringTest, TimeTravelsBetweenHubAndView) {
  MainWindow& w = open();
  BurstWidget* view = w.getBurstWidget();
  time_widget* hub = w.getTimeWidget();
  // The old-style SIGNAL string must spell the parameter types as the signal declares them,
  // vector<time_range> included, or the spy cannot connect.
  QSignalSpy fromHub(hub, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)));
  // getTimeClient is const, but the signal takes a non-const TimeClient, hence the cast.
  emit view->send_time_selection_range(const_cast<TimeClient*>(view->getTimeClient()), {{1500, 2000}});
  ASSERT_GE(fromHub.count(), 1);
  // The hub's echo carries the view as source and is ignored by it.
  EXPECT_FALSE(view->getPaintPanel()->hasSelectedRegion());
  // A fresh TimeClient acts as a source other than the view, so the hub's forwarded range
  // 1500–1900 becomes the panel's selection.
  TimeClient other;
  emit hub->send_time_selection_range(&other, {{1500, 1900}});
  EXPECT_TRUE(view->getPaintPanel()->hasSelectedRegion());
}

// Grouping "bird": six bursts of 1 s a minute apart, fixes only between them (so no burst has
// GPS coverage), and "rest" on burst 1 and "fly" on burst 3.
std::unique_ptr<mbstudy> birdStudy() {
  using namespace bursttest;
  StudyMaps maps;
  std::vector<treetest::Fix> fixes;
  // Fix i lies at T0 + 30 s + i minutes, e.g. i = 0 gives T0 + 30000, halfway between the first
  // two bursts.
  for (int i = 0; i < 6; ++i) fixes.push_back({T0 + 30000 + i * 60000, 8.0 + 0.01 * i, 47.0});
  maps.event_spaces["bird"] = treetest::eventSpace("bird", fixes);
  maps.acc_burst_spaces["bird"] = makeSpace(regular(6, 10, 60000));
  // Start equals end with burst granularity, marking whole bursts: T0 + 60000 is burst 1 and T0 +
  // 180000 is burst 3.
  maps.burst_space_annotations["bird"] = std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>{
      {"behaviour", "rest", T0 + 60000, T0 + 60000, BurstAnnotation::GRANULARITY_BURST},
      {"behaviour", "fly", T0 + 180000, T0 + 180000, BurstAnnotation::GRANULARITY_BURST}});
  return std::make_unique<mbstudy>(std::move(maps));
}

// Searches only the menu's own actions by exact text, not the entries of submenus; null when
// nothing matches.
QAction* menuEntry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

TEST_F(BurstViewWiringTest, ClosingForgetsTheViewsSelectionHoweverItWasMade) {
  using bursttest::T0;
  // Pairs a label, printed with every failure, with one way of making a selection on the panel.
  struct Way {
    const char* what;
    std::function<void(MainWindow&, BurstPaintPanel&)> select;
  };
  // A failing ASSERT here ends only this lambda, not the test; the hasSelectedRegion ASSERT after
  // the selection then stops that case.
  auto menuAt = [](BurstPaintPanel& p, int y, const QString& text) {
    std::unique_ptr<QMenu> menu(p.buildContextMenu({300, y}));
    QAction* a = menuEntry(menu.get(), text);
    ASSERT_NE(a, nullptr) << text.toStdString();
    a->trigger();
  };
  const std::vector<Way> ways = {
      {"Ctrl drag", [](MainWindow&, BurstPaintPanel& p) { bursttest::drag(&p, {100, 50}, {900, 50}, Qt::ControlModifier); }},
      {"Ctrl+Shift drags",
       [](MainWindow&, BurstPaintPanel& p) {
         // Six 60-pixel Ctrl+Shift drags starting at x = 50, 200, 350, 500, 650 and 800 add up to
         // one selection.
         for (int x = 50; x < 950; x += 150) bursttest::drag(&p, {x, 50}, {x + 60, 50}, Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"bursts without GPS coverage",
       [&](MainWindow&, BurstPaintPanel& p) {
         const RowLayouter l = p.getRowLayouter();
         // Three pixels below the top of the first GPS row puts the click inside that row, where
         // this menu entry is offered.
         menuAt(p, l.tops[p.gps_rows_[0]] + 3, "Select bursts without GPS coverage");
       }},
      {"annotations to selection",
       [&](MainWindow&, BurstPaintPanel& p) {
         const RowLayouter l = p.getRowLayouter();
         // Same offset into the first annotation layer row of the first member.
         menuAt(p, l.tops[p.annotation_layer_rows_[0][0]] + 3, "Annotations to Selection");
       }},
      {"the time hub",
       [](MainWindow& w, BurstPaintPanel&) {
         // A local TimeClient is a foreign source; the six ranges cover 500 ms from the start of
         // each burst, T0, T0 + 60000 and so on.
         TimeClient map;
         std::vector<time_range> ranges;
         for (int i = 0; i < 6; ++i) ranges.push_back({T0 + i * 60000, T0 + i * 60000 + 500});
         w.getTimeWidget()->receive_time_selection_range(&map, ranges);
       }},
  };
  // One window and one panel serve every case, so closing must reset the panel's state for the
  // next case's checks to hold.
  MainWindow& w = makeWindow();
  BurstWidget* view = w.getBurstWidget();
  BurstPaintPanel& p = *view->getPaintPanel();
  int questions = 0;
  // Any dialog the view raises is counted and answered Ok without blocking.
  view->dialogRunner = [&questions](QDialog&) {
    ++questions;
    return int(QMessageBox::Ok);
  };
  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  for (const Way& way : ways) {
    w.onOpenGui(birdStudy(), nullptr, context);
    // A fixed size makes the drag pixels and the layouter's row tops land on the same rows each
    // time.
    p.resize(1000, 600);
    way.select(w, p);
    ASSERT_TRUE(p.hasSelectedRegion()) << way.what;
    // The Close command is used rather than closeAll, so the command's path is what must clear the
    // selection.
    w.form()->action_close->trigger();
    EXPECT_FALSE(p.hasSelectedRegion()) << way.what;
    EXPECT_TRUE(p.selected_sample_ranges_.empty()) << way.what;
    EXPECT_TRUE(p.saved_time_ranges_.empty() && p.saved_sample_ranges_.empty()) << way.what;
    EXPECT_EQ(p.end_, 0) << way.what;

    // The next study's category button has nothing to annotate.
    w.onOpenGui(birdStudy(), nullptr, context);
    // The highest gang id is the study just opened.
    IBurstSpaceAnnotations* next = appState.gangs.rbegin()->second->study->get_burst_space_annotations("bird");
    QPushButton* rest = nullptr;
    for (QPushButton* b : view->getAnnotationButtons())
      if (b->property("category").toString() == "rest") rest = b;
    ASSERT_NE(rest, nullptr) << way.what;
    questions = 0;
    // With no selection after reopening, the click must neither ask nor add: the set keeps the two
    // annotations birdStudy made.
    QTest::mouseClick(rest, Qt::LeftButton);
    EXPECT_EQ(questions, 0) << way.what;
    EXPECT_EQ(next->getNumAnnotations(), 2) << way.what;
    w.form()->action_close->trigger();
  }
}

}  // namespace

namespace {

TEST_F(BurstViewWiringTest, OrientationAtTheViewsSampleTurnsTheImuPreview) {
  MainWindow& w = makeWindow();
  // findChild only searches the window's descendants.
  auto* preview = w.findChild<ImuPreviewWidget*>();
  if (!preview) {
    // The preview is a top-level window without a parent: find it among the top levels.
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((preview = qobject_cast<ImuPreviewWidget*>(top))) break;
  }
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->hasOrientation());
  // With no event processing after the emit, the window's connection must reach the preview at
  // once.
  emit w.getBurstWidget()->imuOrientationChanged(0.1, -0.2, 0.3);
  EXPECT_TRUE(preview->hasOrientation());
}

}  // namespace

namespace {

// A run in which the burst view was never shown stores the window state with its dock at its
// smallest; a study with bursts opened in the next run still shows its burst rows.
TEST_F(BurstViewWiringTest, AStudyWithBurstsOpensWithItsRowsAfterARunThatNeverShowedThem) {
  // One earlier run leaves its GPS-only study open and one closes it first; both are checked.
  const std::vector<std::pair<const char*, bool>> earlierRuns = {{"GPS-only study left open", false},
                                                                 {"GPS-only study closed", true}};
  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  for (const auto& [what, closeStudy] : earlierRuns) {
    // Each case starts without the window state stored by the previous case.
    QSettings().clear();
    {
      // The first window lives only in this block; closing it stores its layout, which the second
      // window then reads.
      MainWindow& w = makeWindow();
      w.resize(1400, 900);
      w.show();
      // The window must really be exposed so the stored dock geometry reflects a laid-out window.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << what;
      StudyMaps maps;
      maps.event_spaces["G"] = treetest::eventSpace("G", {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}});
      w.onOpenGui(std::make_unique<mbstudy>(std::move(maps)), nullptr, context);
      if (closeStudy) w.form()->action_close->trigger();
      closeWindow(w);
    }
    MainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << what;
    w.onOpenGui(treetest::threeGroupings(), nullptr, context);
    // Lets pending layout events run before dock and canvas visibility are checked.
    QApplication::processEvents();
    auto* dock = w.findChild<QDockWidget*>("dock_acceleration_data");
    ASSERT_TRUE(dock->isVisible()) << what;
    BurstPaintPanel& canvas = *w.getBurstWidget()->getPaintPanel();
    EXPECT_TRUE(canvas.isVisible()) << what;
    // The first member's plot row is where its samples are drawn.
    const RowLayouter rows = canvas.getRowLayouter();
    // The failure message adds the canvas height so a collapsed dock shows in the output.
    EXPECT_GE(rows.heights.at(size_t(canvas.plot_rows_.at(0))), 100) << what << ": canvas " << canvas.height();
    w.form()->action_close->trigger();
  }
}

}  // namespace
