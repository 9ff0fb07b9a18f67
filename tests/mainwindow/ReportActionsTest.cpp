// Report › Create Reports in the main window: the dialog through the window's asker, the viewer
// in its dock, inspecting a pair from the distance matrix, and closing the studies.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyTestSupport.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "reports/ReportViewerDialog.h"
#include "reports/TrackTrackDistancesReportGenerator.h"
#include "timeviews/time_widget.h"

namespace {

// Runs a test's hand on the report dialog instead of waiting for the user.
class ReportAsker : public AnsweringAsker {
 public:
  using AnsweringAsker::AnsweringAsker;
  std::function<void(QDialog&)> onExec;
  int exec(QDialog& dialog) override {
    dialogs->push_back(QString::fromLatin1(dialog.metaObject()->className()));
    if (!onExec) return execResult;
    onExec(dialog);
    return dialog.result();
  }
};

void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Ticks the given report boxes through "Select all" and the boxes themselves, then presses Ok.
std::function<void(QDialog&)> choose(bool all, std::vector<const char*> off = {}) {
  return [all, off](QDialog& d) {
    d.show();
    if (all) click(d.findChild<QCheckBox*>("checkBox_selectAll"));
    for (const char* name : off) d.findChild<QCheckBox*>(name)->setChecked(false);
    click(d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok));
  };
}

class ReportActionsTest : public RoadsTest {
 protected:
  MainWindow& makeReportWindow() {
    MainWindow& w = makeWindow();
    auto a = std::make_unique<ReportAsker>(&messages, &dialogs, &urls);
    reportAsker = a.get();
    w.setAsker(std::move(a));
    return w;
  }
  QDockWidget* dock() const { return window->findChild<QDockWidget*>("dock_report_viewer"); }
  ReportViewerDialog* viewer() const { return qobject_cast<ReportViewerDialog*>(dock()->widget()); }
  QStringList rows() const {
    QStringList r;
    auto* list = viewer()->findChild<QListWidget*>("listWidget_Tracks");
    for (int i = 0; i < list->count(); ++i) r << list->item(i)->text();
    return r;
  }
  void run() { window->form()->action_Report_RunReport->trigger(); }

  ReportAsker* reportAsker = nullptr;
};

}  // namespace

TEST_F(ReportActionsTest, CreateReportsFillsTheDockOnce) {
  makeReportWindow();
  openStudy(treetest::threeGroupings());
  run();  // the dialog's defaults: basic track statistics over the last 30 days
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "ReportDialog");
  ASSERT_NE(viewer(), nullptr);
  EXPECT_EQ(rows(), (QStringList{"1. A", "2. B"}));  // C has neither a track nor acceleration
  EXPECT_TRUE(dock()->isVisible());

  // Again: the old viewer is gone, one is left.
  QPointer<ReportViewerDialog> first(viewer());
  reportAsker->onExec = choose(true, {"checkBox_ReportTrackOnMap"});
  run();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(window->findChildren<ReportViewerDialog*>().size(), 1);
  EXPECT_EQ(rows(), (QStringList{"1. A", "2. B", "<Group>"}));

  // Close hides the dock; a cancelled dialog changes nothing.
  click(viewer()->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close));
  EXPECT_FALSE(dock()->isVisible());
  QPointer<ReportViewerDialog> second(viewer());
  reportAsker->onExec = [](QDialog& d) { d.reject(); };
  run();
  EXPECT_EQ(viewer(), second.data());

  // Only the magnetic-field calibration: nothing to report.
  reportAsker->onExec = choose(true, {"checkBox_ReportBasicTrackStatistics", "checkBox_ReportScatterPlots",
                                      "checkBox_ReportTrackOnMap", "checkBox_ReportActivityPlot",
                                      "checkBox_ReportApplyPendSomModel", "checkBox_ReportTrackTrackDistances"});
  run();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().title, "No Reports were generated");
  EXPECT_EQ(viewer(), second.data());

  // Closing the studies takes the viewer whose sources pointed into them, and the floating
  // dock goes off the screen with it.
  dock()->show();
  window->closeAll();
  EXPECT_TRUE(second.isNull());
  EXPECT_EQ(dock()->widget(), nullptr);
  EXPECT_FALSE(dock()->isVisible());
  closeWindow(*window);
}

// The time of a closest approach moves the cursor only within the current bracket; outside
// it the groupings are still isolated and the status line says why the cursor stayed.
TEST_F(ReportActionsTest, InspectingAPairOutsideTheBracketSaysSo) {
  makeReportWindow();
  openStudy(treetest::threeGroupings());
  GuiStudy* study = window->get_app_state()->gangs.begin()->second->guiStudy.get();
  // Only the pair checked already, so isolating it changes no tick and keeps the bracket.
  for (GuiGrouping* g : study->groupings) g->check(g->name == "A" || g->name == "B");
  time_widget* hub = window->getTimeWidget();
  hub->set_region_start_time(10000);
  emit hub->region_changed();
  ASSERT_EQ(hub->getTimeRange().min, 10000);
  hub->set_current_time(nullptr, 15000);

  window->inspectTrackPair("A", "B", 2500);  // within the whole range, before the bracket
  EXPECT_EQ(hub->get_current_time(), 15000);
  const QString said = window->statusBar()->currentMessage();
  EXPECT_TRUE(said.contains("outside the current time bracket")) << said.toStdString();
  EXPECT_TRUE(said.contains("A / B")) << said.toStdString();
  for (const GuiGrouping* g : study->groupings) EXPECT_EQ(g->checked, g->name == "A" || g->name == "B") << g->name;

  window->statusBar()->clearMessage();
  window->inspectTrackPair("A", "B", 12000);
  EXPECT_EQ(hub->get_current_time(), 12000);
  EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
  closeWindow(*window);
}

TEST_F(ReportActionsTest, FishersEndToEnd) {
  QTemporaryDir dir;
  const std::string fishers = mbtest::unpackShared(dir, "fishers.csv.gz");
  if (fishers.empty()) GTEST_SKIP() << "shared Movebank data not available";
  LoaderMbstudy loader;
  mbtest::CountingProgress progress;
  loader.loadMbStudy(mbtest::defaultParameters(), fishers, progress, "", "");
  makeReportWindow();
  openStudy(std::make_unique<mbstudy>(std::move(loader.maps)));
  GuiStudy* study = window->get_app_state()->gangs.begin()->second->guiStudy.get();
  ASSERT_EQ(study->groupings.size(), 8u);

  reportAsker->onExec = choose(true, {"checkBox_ReportTrackOnMap"});
  run();
  ASSERT_NE(viewer(), nullptr);
  const QStringList r = rows();
  ASSERT_EQ(r.size(), 9);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(r[i], QString::number(i + 1) + ". " + QString::fromStdString(study->groupings[size_t(i)]->name));
  EXPECT_EQ(r[8], "<Group>");

  viewer()->findChild<QListWidget*>("listWidget_Tracks")->setCurrentRow(8);
  QTableWidget* matrix = viewer()->findChild<QTableWidget*>();
  ASSERT_NE(matrix, nullptr);
  ASSERT_EQ(matrix->rowCount(), 8);
  ASSERT_EQ(matrix->columnCount(), 9);

  // The first valid cell: inspecting it leaves that pair checked and moves the time there.
  const DistanceItem* pick = nullptr;
  for (int row = 0; row < 8 && !pick; ++row)
    for (int col = 1; col < 9 && !pick; ++col) {
      auto* d = dynamic_cast<const DistanceItem*>(matrix->item(row, col));
      if (d && d->valid) pick = d;
    }
  ASSERT_NE(pick, nullptr);
  const std::string a = study->groupings[size_t(pick->row)]->name, b = study->groupings[size_t(pick->column)]->name;
  const int64_t when = pick->timestamp;
  emit matrix->cellDoubleClicked(pick->row, pick->column + 1);
  for (const GuiGrouping* g : study->groupings) EXPECT_EQ(g->checked, g->name == a || g->name == b) << g->name;
  EXPECT_EQ(window->getTimeWidget()->get_current_time(), when);

  window->closeAll();
  EXPECT_EQ(dock()->widget(), nullptr);
  closeWindow(*window);
}
