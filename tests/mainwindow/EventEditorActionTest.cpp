// "Show Event Editor" on the real window: a window per use over the grouping's fixes, linked
// to the time hub both ways, nothing for a grouping without fixes, and closed with its study.
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QItemSelectionModel>
#include <QApplication>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "mainwindow/GuiStudy.h"
#include "timeviews/EventEditorForm.h"
#include "timeviews/time_widget.h"

namespace {

class EventEditorActionTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    makeRoadsWindow();
    openStudy(treetest::threeGroupings());
  }
  GuiStudy* studyRow() { return appState.gangs.at(0)->guiStudy.get(); }
  mbstudy* study() { return appState.gangs.at(0)->study.get(); }
  GuiGrouping* grouping(const std::string& name) {
    for (GuiGrouping* g : studyRow()->groupings)
      if (g->name == name) return g;
    return nullptr;
  }
  // Triggers the grouping menu's entry; the editor it opened, or null.
  EventEditorForm* openEditor(const std::string& name) {
    const QWidgetList before = QApplication::topLevelWidgets();
    std::unique_ptr<QMenu> menu(window->createContextMenuForGuiGrouping(studyRow(), study(), grouping(name)));
    for (QAction* a : menu->actions())
      if (a->text() == "Show Event Editor") {
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
      }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!before.contains(w))
        if (auto* form = qobject_cast<EventEditorForm*>(w)) return form;
    return nullptr;
  }
  int selectedRow(EventEditorForm* form) {
    const QModelIndexList rows = form->tableView()->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
  }
};

TEST_F(EventEditorActionTest, OpensAWindowPerUseFollowingTheTimeHub) {
  QPointer<EventEditorForm> first = openEditor("A");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(first->tableView()->model()->rowCount(), 3);
  QPointer<EventEditorForm> second = openEditor("B");
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->tableView()->model()->rowCount(), 2);

  time_widget* hub = window->getTimeWidget();
  hub->set_current_time(nullptr, 2000);
  EXPECT_EQ(selectedRow(first), 1);
  EXPECT_EQ(selectedRow(second), -1);

  // A row chosen in the editor moves the hub's time; the hub's echo does not move the row.
  first->tableView()->selectRow(2);
  EXPECT_EQ(hub->get_current_time(), 3000);
  EXPECT_EQ(selectedRow(first), 2);

  // No GPS fixes: nothing opens.
  EXPECT_EQ(openEditor("C"), nullptr);

  // Closing the study closes its editors before the study's fixes go.
  window->closeAll();
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
}

}  // namespace
