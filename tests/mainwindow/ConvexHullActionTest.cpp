// "Show Convex Hull" in a real window offscreen: one hull layer per open study while checked,
// also for studies opened meanwhile, the "Area Statistics" window shown and hidden with them,
// and the hulls' areas listed when the map paints.
#include <QAction>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/AreaStatsWidget.h"
#include "map/MapTrackDataSourceLayers.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

namespace {

// Each grouping walks the corners of a 0.1-degree square, the next one 1 degree further east.
std::unique_ptr<mbstudy> squareStudy(const std::vector<std::string>& names, double lon) {
  StudyMaps maps;
  for (const std::string& n : names) {
    maps.event_spaces[n] = treetest::eventSpace(
        n, {{1000, lon, 47.0}, {2000, lon + 0.1, 47.0}, {3000, lon + 0.1, 47.1}, {4000, lon, 47.1}});
    lon += 1;
  }
  return std::make_unique<mbstudy>(std::move(maps));
}

class ConvexHullActionTest : public RoadsTest {
 protected:
  QAction* action() { return window->form()->action_AnalyzeData_Show_Convex_Hull; }
  int hullLayers() {
    int n = 0;
    for (layer* l : window->getMapWidget()->layerList()) n += dynamic_cast<MapTrackDataSourceLayerConvexHull*>(l) != nullptr;
    return n;
  }
  QTableWidget* table() { return window->getAreaStatsWidget()->findChild<QTableWidget*>("tableWidget_stats"); }
};

TEST_F(ConvexHullActionTest, OneHullLayerPerStudyWhileChecked) {
  makeRoadsWindow();
  AreaStatsWidget* stats = window->getAreaStatsWidget();
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(stats->parentWidget(), nullptr);
  EXPECT_FALSE(stats->isVisible());
  EXPECT_FALSE(action()->isChecked());

  // With no study the action changes only its own state.
  action()->trigger();
  EXPECT_FALSE(stats->isVisible());
  action()->trigger();

  openStudy(squareStudy({"A"}, 8));
  openStudy(squareStudy({"B"}, 10));
  const size_t layers = window->getMapWidget()->layerList().size();
  action()->trigger();
  EXPECT_TRUE(action()->isChecked());
  EXPECT_EQ(hullLayers(), 2);
  EXPECT_EQ(window->getMapWidget()->layerList().size(), layers + 2);
  EXPECT_TRUE(stats->isVisible());

  // A study opened meanwhile gets its own and loses it with the others.
  openStudy(squareStudy({"C"}, 12));
  EXPECT_EQ(hullLayers(), 3);
  const size_t withThird = window->getMapWidget()->layerList().size();
  action()->trigger();
  EXPECT_EQ(hullLayers(), 0);
  EXPECT_EQ(window->getMapWidget()->layerList().size(), withThird - 3);
  EXPECT_FALSE(stats->isVisible());
}

TEST_F(ConvexHullActionTest, CheckingDrawsTheHullsAndListsTheirAreas) {
  makeRoadsWindow();
  window->resize(1000, 800);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  openStudy(squareStudy({"A", "B"}, 8));
  window->getTimeWidget()->set_current_time(nullptr, 4000);  // every corner has been reached
  action()->trigger();
  window->getMapWidget()->grab();
  ASSERT_EQ(table()->rowCount(), 2);
  EXPECT_EQ(table()->item(0, 1)->text(), "A");
  EXPECT_EQ(table()->item(1, 1)->text(), "B");
  // About 7.6 km by 11.1 km at 47 degrees north.
  EXPECT_NEAR(table()->item(0, 0)->text().toDouble(), 84.3, 0.5);

  table()->setCurrentCell(1, 1);
  EXPECT_EQ(window->getAreaStatsWidget()->getHighlightGrouping(), "B");
  window->getMapWidget()->grab();
  EXPECT_EQ(table()->rowCount(), 2);
  EXPECT_EQ(window->getAreaStatsWidget()->getHighlightGrouping(), "B");  // kept across the paint

  // Closing the study empties the list: no area of a closed study stays.
  window->closeAll();
  EXPECT_EQ(table()->rowCount(), 0);
}

}  // namespace
