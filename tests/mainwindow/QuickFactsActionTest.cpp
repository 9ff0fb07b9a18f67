// The quick-facts window in the main window: the "Show QuickFacts" action, the rows of the
// ticked GPS sensors, following the hub and the tree, and the window going with the main one.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "model/Timestamp.h"
#include "mainwindow/MainWindow_ui.h"
#include "timeviews/QuickFactsForm.h"
#include "timeviews/QuickFactsIndividualForm.h"
#include "timeviews/time_widget.h"

namespace {

class QuickFactsActionTest : public RoadsTest {
 protected:
  // Searches the application's top-level widgets rather than the main window's children, and
  // returns the first QuickFactsForm it meets, or nullptr when there is none.
  QuickFactsForm* quickFacts() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* q = qobject_cast<QuickFactsForm*>(w)) return q;
    return nullptr;
  }
  // Reads column 0 of the statistics table, one entry per row, with an empty string where a row
  // has no item; callers must have a quick-facts window, since its result is dereferenced
  // unchecked.
  std::vector<QString> names() const {
    std::vector<QString> r;
    auto* t = quickFacts()->findChild<QTableWidget*>("tableWidget_descriptiveStatistics");
    for (int i = 0; i < t->rowCount(); ++i) r.push_back(t->item(i, 0) ? t->item(i, 0)->text() : QString());
    return r;
  }
  QString label() const { return quickFacts()->findChild<QLabel*>("label_timeRangeSource")->text(); }
  // Takes the first gang in the map's order, which is the opened study while only one is open.
  GuiStudy* study() const { return window->get_app_state()->gangs.begin()->second->guiStudy.get(); }
};

}  // namespace

// The form is found among top-level widgets after the window is built, so it already exists but
// stays hidden until the action is triggered.
TEST_F(QuickFactsActionTest, TheActionShowsTheWindowThatFollowsTheTreeAndTheHub) {
  makeRoadsWindow();
  QuickFactsForm* qf = quickFacts();
  ASSERT_NE(qf, nullptr);
  EXPECT_FALSE(qf->isVisible());
  window->form()->action_Report_ShowQuickFacts->trigger();
  EXPECT_TRUE(qf->isVisible());
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(qf->individualForm()->isVisible());
  // Triggering again must not toggle the window closed.
  window->form()->action_Report_ShowQuickFacts->trigger();  // open already: stays open
  EXPECT_TRUE(qf->isVisible());

  openStudy(treetest::threeGroupings());
  // Only the ticked GPS sensors of A and B give rows; the first row is selected.
  EXPECT_EQ(names(), (std::vector<QString>{"A", "B"}));
  EXPECT_EQ(qf->selectedRow(), 0);

  // Unticking B's row takes its row away.
  study()->groupings[1]->check(false);
  EXPECT_EQ(names(), (std::vector<QString>{"A"}));

  // 3000 ms after the epoch prints as 1970-01-01 00:00:03.000, tagged [CT] while the combo shows
  // the current time.
  window->getTimeWidget()->set_current_time(nullptr, 3000);
  EXPECT_EQ(label(), "1970-01-01 00:00:03.000 [CT]");
  // Index 2 makes the label follow the bracket, and no bracket has been set yet.
  qf->findChild<QComboBox*>("comboBox_ContextSource")->setCurrentIndex(2);
  EXPECT_EQ(label(), "[NO BI]");
  window->getTimeWidget()->set_region_start_time(2000);
  emit window->getTimeWidget()->region_changed();
  // The bracket's end comes from the hub, so the expected text is built from it rather than
  // written out.
  const time_range bracket = window->getTimeWidget()->getTimeRange();
  EXPECT_EQ(bracket.min, 2000);
  EXPECT_EQ(label().toStdString(), "1970-01-01 00:00:02.000 - " + Timestamp::printMillisToTimestampUTCQt(bracket.max) +
                                       " [BI]");

  // Closing everything empties and hides the window.
  window->closeAll();
  EXPECT_FALSE(qf->isVisible());

  // QPointer turns null once its object is deleted, which shows both forms are destroyed together
  // with the main window.
  QPointer<QuickFactsForm> guard(qf);
  QPointer<QWidget> individual(qf->individualForm());
  closeWindow(*window);
  window.reset();
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(individual.isNull());
}

TEST_F(QuickFactsActionTest, TheViewsHearTheTimeOfEachOpenedStudyAndNothingOfAClosedOne) {
  makeRoadsWindow();
  window->form()->action_Report_ShowQuickFacts->trigger();
  QuickFactsForm* qf = quickFacts();
  time_widget* hub = window->getTimeWidget();
  openStudy(treetest::threeGroupings());
  // Opening the study moves the current time to its first time, 1000 ms.
  EXPECT_EQ(label(), "1970-01-01 00:00:01.000 [CT]");

  hub->receive_time_selection_range(nullptr, {{1000, 2000}});
  hub->set_region_start_time(2000);
  emit hub->region_changed();
  qf->findChild<QComboBox*>("comboBox_ContextSource")->setCurrentIndex(2);
  EXPECT_TRUE(label().endsWith(" [BI]"));
  window->closeAll();
  // After closeAll the hub's selection is empty and the bracket label falls back.
  EXPECT_EQ(label(), "[NO BI]");
  EXPECT_TRUE(hub->selection.empty());

  // The next study starts at its own first time, not at the empty hub's zero.
  StudyMaps maps;
  // Two fixes 60000 ms apart; the label must show the first, not zero.
  maps.event_spaces["L"] = treetest::eventSpace("L", {{1300000000000, 8.0, 47.0}, {1300000060000, 8.1, 47.1}});
  openStudy(std::make_unique<mbstudy>(std::move(maps)));
  // closeAll hid the window, so the action shows it again.
  window->form()->action_Report_ShowQuickFacts->trigger();
  // Index 0 returns the label to the current time.
  qf->findChild<QComboBox*>("comboBox_ContextSource")->setCurrentIndex(0);
  EXPECT_EQ(label().toStdString(), Timestamp::printMillisToTimestampUTCQt(1300000000000) + " [CT]");
}

TEST_F(QuickFactsActionTest, ATickedGpsRowWithoutTrackIsSkipped) {
  makeRoadsWindow();
  window->form()->action_Report_ShowQuickFacts->trigger();
  openStudy(treetest::threeGroupings());
  // A GPS row for grouping C, which has no track in the study.
  mbstudy& s = *window->get_app_state()->gangs.begin()->second->study;
  GuiGrouping* c = study()->groupings[2];
  ASSERT_EQ(c->name, "C");
  // A sensor for C built with the study but no track of its own.
  CreateGuiSensor(c, *window, std::make_unique<MbStudyGpsSensorImpl>(nullptr, nullptr, s, "C"), Qt::red, "GPS",
                  Identity(), false, true);
  // The structure signal makes the form rebuild its rows, and C's row must not appear.
  emit window->structure_changed();
  EXPECT_EQ(names(), (std::vector<QString>{"A", "B"}));
}
