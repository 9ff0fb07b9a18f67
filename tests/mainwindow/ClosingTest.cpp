// Closing and exit: which studies count as unsaved, the close question of the opening roads,
// taking every study apart, the Close and Exit commands, and what the window's close stores.
#include <QAction>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "mainwindow/StudyTreeState.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/VirtualBurstSpace.h"
#include "model/VirtualEventSpace.h"

namespace {

// threeGroupings with its annotation set changed after loading.
std::unique_ptr<mbstudy> changedStudy() {
  // The annotation is added after loading, which marks A's set as needing saving.
  std::unique_ptr<mbstudy> s = treetest::threeGroupings();
  s->get_burst_space_annotations("A")->addAnnotation(
      BurstAnnotation("behaviour", "walk", 9000, 9100, BurstAnnotation::GRANULARITY_TIMESTAMP));
  return s;
}

// Fixture that adds access to the window's study tree.
class ClosingTest : public RoadsTest {
 protected:
  QTreeWidget* tree() { return window->form()->treeWidget; }
};

TEST_F(ClosingTest, OnlyChangedAnnotationsOfStudiesThatMaySaveNeedSaving) {
  makeRoadsWindow();
  EXPECT_FALSE(window->getNeedsSaving());
  openStudy(treetest::threeGroupings());
  EXPECT_FALSE(window->getNeedsSaving());
  window->closeAll();
  // A sample (saving disabled) with changed annotations never counts.
  openStudy(changedStudy(), false);
  EXPECT_FALSE(window->getNeedsSaving());
  window->closeAll();
  openStudy(changedStudy(), true);
  EXPECT_TRUE(window->getNeedsSaving());
  // Clearing the flag on the one changed set is enough, so getNeedsSaving is worked out from the
  // sets rather than stored.
  appState.gangs.begin()->second->study->get_burst_space_annotations("A")->clearNeedsSaving();
  EXPECT_FALSE(window->getNeedsSaving());
}

TEST_F(ClosingTest, EnsureAllClosedAsksOnlyWhenSomethingIsOpenAndNamesUnsavedData) {
  makeRoadsWindow();
  // With nothing open, no question is asked and the result is true.
  EXPECT_TRUE(window->ensureAllClosed());
  EXPECT_TRUE(messages.empty());

  openStudy(changedStudy());
  // Answers are taken in order; Cancel keeps the study and its unsaved state.
  asker->answers = {QMessageBox::Cancel};
  EXPECT_FALSE(window->ensureAllClosed());
  EXPECT_EQ(appState.gangs.size(), 1u);
  EXPECT_TRUE(window->getNeedsSaving());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Close");
  EXPECT_EQ(messages[0].text,
            "Currently open data needs to be closed, but there is unsafed data! Continue with closing?");

  // The queue is now empty; the asker's reply then lets closing go ahead, and the question is
  // still asked, making two messages.
  EXPECT_TRUE(window->ensureAllClosed());
  EXPECT_TRUE(appState.gangs.empty());
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ClosingTest, CloseAllEmptiesTreeViewsAndWindowsAndGangIdsContinue) {
  makeRoadsWindow();
  treetest::RecordingMap map;
  treetest::RecordingTime time;
  window->setStudyMapView(&map);
  window->setStudyTimeControl(&time);
  openStudy(treetest::threeGroupings());
  ASSERT_FALSE(window->getVirtualEventSpace().eventSpaces_.empty());
  ASSERT_FALSE(window->getVirtualBurstSpace().annotations_.empty());
  window->form()->action_save_annotations->setEnabled(true);
  // An editor window showing the study's events, and one already gone on its own.
  QPointer<QWidget> editor = new QWidget();
  editor->show();
  window->registerStudyWindow(editor);
  auto* closedEarlier = new QWidget();
  window->registerStudyWindow(closedEarlier);
  // A registered window deleted on its own drops out of the count: one is left.
  delete closedEarlier;
  EXPECT_EQ(window->openStudyWindowCount(), 1);

  // Exactly one structure_changed is expected from one closeAll.
  QSignalSpy structure(window.get(), &MainWindow::structure_changed);
  window->closeAll();
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(window->openStudyWindowCount(), 0);
  EXPECT_TRUE(appState.gangs.empty());
  EXPECT_EQ(tree()->topLevelItemCount(), 0);
  // Nothing of the closed study is left in the views' spaces.
  EXPECT_TRUE(window->getVirtualEventSpace().eventSpaces_.empty());
  EXPECT_EQ(window->getVirtualBurstSpace().getNumMembers(), 0);
  EXPECT_TRUE(window->getVirtualBurstSpace().annotations_.empty());
  EXPECT_EQ(window->getOverallTimeRange(), U_EmptyTimeRange());
  ASSERT_FALSE(time.ranges.empty());
  EXPECT_EQ(time.ranges.back(), U_EmptyTimeRange());
  EXPECT_EQ(time.initSettingsCalls, 1);
  EXPECT_FALSE(window->form()->action_save_annotations->isEnabled());
  EXPECT_EQ(structure.count(), 1);
  ASSERT_FALSE(map.centres.empty());
  // Closing recentres the map at (0, 0) and sets zoom level 2 once.
  EXPECT_EQ(map.centres.back(), (std::pair<double, double>{0.0, 0.0}));
  EXPECT_EQ(map.levels, std::vector<int>{2});

  openStudy(treetest::threeGroupings());
  ASSERT_EQ(appState.gangs.size(), 1u);
  // The first study got id 0; ids go on counting after a close rather than starting over.
  EXPECT_EQ(appState.gangs.begin()->first, 1);
  EXPECT_EQ(tree()->topLevelItemCount(), 1);
  window->closeAll();
  openStudy(treetest::threeGroupings());
  EXPECT_EQ(appState.gangs.begin()->first, 2);
}

TEST_F(ClosingTest, TheCloseCommandAsksOnlyAboutUnsavedData) {
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());
  window->form()->action_close->trigger();
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(appState.gangs.empty());

  openStudy(changedStudy());
  asker->answers = {QMessageBox::Cancel};
  window->form()->action_close->trigger();
  EXPECT_EQ(appState.gangs.size(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Close");
  // Differs from the ensureAllClosed text, which also says that open data must be closed.
  EXPECT_EQ(messages[0].text, "There is unsafed data! Continue with closing?");
  window->form()->action_close->trigger();
  EXPECT_TRUE(appState.gangs.empty());
}

// Runs `step` inside an application loop. True when the loop was ended by the step (the
// program quit); false when a later turn of the loop came first.
bool quitsTheLoop(const std::function<void()>& step) {
  // Set only if the later turn runs, that is, if the loop did not end first.
  bool reached = false;
  // The later turn's timer dies with this context when the step ended the loop first.
  QObject context;
  // The step runs on the first turn of the loop; if it quits, exec returns before the second timer
  // fires and context's destruction drops that timer.
  QTimer::singleShot(0, &context, [&] {
    step();
    QTimer::singleShot(0, &context, [&] {
      reached = true;
      QCoreApplication::quit();
    });
  });
  // Blocks until something calls quit, either the step or the second timer.
  QCoreApplication::exec();
  return !reached;
}

TEST_F(ClosingTest, ExitQuitsWithoutStoringTheLayoutAndAsksAboutUnsavedData) {
  makeRoadsWindow();
  window->show();
  openStudy(changedStudy());
  asker->answers = {QMessageBox::Cancel};
  // Cancel keeps the program running, so the second timer ends the loop.
  EXPECT_FALSE(quitsTheLoop([&] { window->form()->action_exit->trigger(); }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Exit");
  EXPECT_EQ(messages[0].text, "Some of your work is not yet saved! Exit anyway?");

  // With the queue empty the exit goes through and the step itself ends the loop.
  EXPECT_TRUE(quitsTheLoop([&] { window->form()->action_exit->trigger(); }));
  QSettings s;
  // Exit quits without writing the window state or geometry, unlike closing the window in the next
  // test.
  EXPECT_FALSE(s.contains(MainWindow::STATE_KEY));
  EXPECT_FALSE(s.contains(MainWindow::GEOMETRY_KEY));
}

TEST_F(ClosingTest, ClosingTheWindowStoresTheLayoutUnlessTheUserKeepsUnsavedData) {
  makeRoadsWindow();
  window->show();
  openStudy(changedStudy());
  asker->answers = {QMessageBox::Cancel};
  // Cancel refuses the close: the window stays visible and nothing is stored.
  closeWindow(*window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(QSettings().contains(MainWindow::STATE_KEY));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Exit");
  EXPECT_EQ(messages[0].text, "There is unsafed data! Continue with exiting?");

  // The second close is accepted and writes both the state and the geometry keys.
  closeWindow(*window);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(QSettings().contains(MainWindow::STATE_KEY));
  EXPECT_TRUE(QSettings().contains(MainWindow::GEOMETRY_KEY));
}

TEST_F(ClosingTest, WarningPopupShowsAWarningWithOk) {
  makeRoadsWindow();
  window->warningPopup("Title", "Text");
  ASSERT_EQ(messages.size(), 1u);
  // The popup goes through the asker, so its icon, title and text are recorded.
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].title, "Title");
  EXPECT_EQ(messages[0].text, "Text");
}

}  // namespace
