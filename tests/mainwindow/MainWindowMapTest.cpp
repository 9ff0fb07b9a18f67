// The map on the main page: the window's delayed fit after opening a study moves the real
// map, the tile-cache and heat-map keys switch the map's categories, and the page paints.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/map_widget.h"

namespace {

class MainWindowMapTest : public WindowTest {};

TEST_F(MainWindowMapTest, OpeningAStudyFitsTheMapToItsTracksAndClosingShowsTheWorld) {
  MainWindow& w = makeWindow();
  w.resize(1200, 800);
  w.show();
  map_widget* map = w.getMapWidget();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->parentWidget(), w.form()->centralwidget);
  ASSERT_NE(w.getStudyMapView(), nullptr);

  QSignalSpy levels(map, &map_widget::level_changed);
  LoadProjectContext context;
  w.onOpenGui(treetest::threeGroupings(), nullptr, context);
  ASSERT_TRUE(levels.wait(5000));

  // The fixes of A and B span 3 deg W .. 9 deg E and 47 .. 51 deg N: all of them on the map.
  const bounding_box shown = map->getBoundsLonLat();
  EXPECT_LT(shown.xmin, -3.0);
  EXPECT_GT(shown.xmax, 9.0);
  EXPECT_LT(shown.ymin, 47.0);
  EXPECT_GT(shown.ymax, 51.0);
  EXPECT_GT(map->getLevel(), 3);
  double lon = 0, lat = 0;
  map->screenToLonLat(map->width() / 2, map->height() / 2, lon, lat);
  EXPECT_NEAR(lon, 3.0, 0.1);

  // The base layer's tiles cannot be had here: its placeholders cover the background.
  const QImage shot = map->grab().toImage();
  EXPECT_NE(shot.pixelColor(map->width() / 2, 5), QColor(Qt::white));

  // Closing leaves the study's zoom: the whole world at level 2, centred on 0 deg / 0 deg.
  w.closeAll();
  EXPECT_EQ(map->getLevel(), 2);
  // ... and the zoom slider beside it says so.
  ASSERT_FALSE(levels.isEmpty());
  EXPECT_EQ(levels.last().at(0).toInt(), 2);
  map->screenToLonLat(map->width() / 2, map->height() / 2, lon, lat);
  EXPECT_NEAR(lon, 0.0, 0.5);
  EXPECT_NEAR(lat, 0.0, 0.5);
}

TEST_F(MainWindowMapTest, FunctionKeysSwitchTheTileCacheAndHeatMapCategories) {
  MainWindow& w = makeWindow();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  map_widget* map = w.getMapWidget();
  QTest::keyClick(&w, Qt::Key_F1);
  EXPECT_FALSE(map->isLayerCategoryEnabled("tilecache"));
  EXPECT_TRUE(map->isLayerCategoryEnabled("heatmap"));
  QTest::keyClick(&w, Qt::Key_F2);
  QTest::keyClick(&w, Qt::Key_F1);
  EXPECT_TRUE(map->isLayerCategoryEnabled("tilecache"));
  EXPECT_FALSE(map->isLayerCategoryEnabled("heatmap"));
}

}  // namespace
