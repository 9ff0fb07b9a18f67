// The reference-data table and the interactive visualisation dialog in the real window:
// opening a study with reference data fills and shows the table, closing everything empties
// it, a header click recolours the study's groupings, and the dialog reads the checked rows
// of the opened studies and the window's hub.
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "timeviews/RefDataTestSupport.h"
#include "loading/ReferenceData.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "timeviews/InteractiveVisualisation.h"
#include "timeviews/InteractiveVisualisationDialog.h"
#include "timeviews/RefDataTableForm.h"
#include "timeviews/time_widget.h"

namespace {

using refdatatest::Pushed;
using refdatatest::RecordingVisualisation;

class ReferenceDataWindowTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    makeRoadsWindow();
  }
  std::unique_ptr<ReferenceData> referenceData(const QByteArray& content) {
    return refdatatest::load(dir, files, content);
  }
  QDockWidget* dock() { return window->findChild<QDockWidget*>("dock_reference_data"); }
  QTableWidget* table() { return window->getRefDataTableForm()->getTableWidget(); }
  GuiGrouping* grouping(int i, int gang = 0) { return appState.gangs.at(gang)->guiStudy->groupings.at(size_t(i)); }

  QTemporaryDir dir;
  int files = 0;
};

TEST_F(ReferenceDataWindowTest, OpeningFillsTheDockAndClosingEmptiesIt) {
  ASSERT_NE(dock(), nullptr);
  EXPECT_EQ(dock()->widget(), window->getRefDataTableForm());
  window->show();
  EXPECT_FALSE(dock()->isVisible());
  openStudy(treetest::threeGroupings());  // without reference data: the dock stays hidden
  EXPECT_FALSE(dock()->isVisible());
  EXPECT_EQ(table()->rowCount(), 0);

  LoadProjectContext context;
  // Groupings "A" and "B" by their tag-less names in the reference file.
  window->onOpenGui(treetest::threeGroupings(), referenceData("individual-id,colour\nA,red\nB,blue\n"), context);
  EXPECT_TRUE(dock()->isVisible());
  EXPECT_EQ(table()->rowCount(), 2);
  EXPECT_EQ(table()->columnCount(), 3);

  window->closeAll();
  EXPECT_FALSE(dock()->isVisible());
  EXPECT_EQ(table()->rowCount(), 0);
  EXPECT_EQ(table()->columnCount(), 0);
}

TEST_F(ReferenceDataWindowTest, HeaderClickRecoloursTheStudysGroupings) {
  LoadProjectContext context;
  auto data = referenceData("individual-id,sex\nA,f\nB,m\n");
  data->groupingNames = {"A", "B"};  // the tree's names of the test study
  window->onOpenGui(treetest::threeGroupings(), std::move(data), context);
  emit table()->horizontalHeader()->sectionClicked(2);
  EXPECT_EQ(grouping(0)->color.rgb(), qRgb(255, 0, 0));  // "f"
  EXPECT_EQ(grouping(1)->color.rgb(), qRgb(0, 255, 255));  // "m", hue 1/2
}

TEST_F(ReferenceDataWindowTest, DialogReadsCheckedRowsAndTheHub) {
  openStudy(treetest::threeGroupings());
  openStudy(treetest::threeGroupings());
  std::vector<Pushed> pushes;
  QPointer<InteractiveVisualisationDialog> dialog =
      window->openInteractiveVisualisation(new RecordingVisualisation(&pushes));
  auto* groupings = dialog->findChild<QComboBox*>("comboBox_DataSource");
  // Both studies' groupings, in study order; the list is there as soon as the dialog opens.
  ASSERT_EQ(groupings->count(), 6);
  EXPECT_EQ(groupings->itemText(3), "A");
  ASSERT_FALSE(pushes.empty());
  // "A" of the later study supplies the spaces.
  mbstudy* later = appState.gangs.at(1)->study.get();
  EXPECT_EQ(pushes.back().eventSpace, later->get_event_space("A"));
  EXPECT_EQ(pushes.back().burstSpace, later->get_burst_space(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, "A"));
  EXPECT_NE(pushes.back().burstSpace, nullptr);

  // The hub's time reaches the dialog.
  time_widget* hub = window->getTimeWidget();
  hub->set_current_time(nullptr, 2000);
  EXPECT_EQ(pushes.back().range, (time_range{2000 - 300000, 2000}));

  // Unticked: the later study's burst row gives nothing; its whole grouping leaves the list.
  for (GuiSensor* s : grouping(0, 1)->sensors)
    if (s->name.startsWith("ACC")) s->check(false);
  hub->set_current_time(nullptr, 2500);
  EXPECT_EQ(pushes.back().eventSpace, later->get_event_space("A"));
  EXPECT_EQ(pushes.back().burstSpace, appState.gangs.at(0)->study->get_acc_burst_space("A"));
  grouping(0, 1)->check(false);  // the tree change reaches the dialog
  EXPECT_EQ(groupings->count(), 5);
  EXPECT_EQ(pushes.back().eventSpace, appState.gangs.at(0)->study->get_event_space("A"));

  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
  const size_t before = pushes.size();
  grouping(0, 1)->check(true);
  hub->set_current_time(nullptr, 3000);
  EXPECT_EQ(pushes.size(), before);
}

}  // namespace
