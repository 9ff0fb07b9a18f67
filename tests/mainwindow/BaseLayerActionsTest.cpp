// The "Layer" menu: the seven base layers, the night shading and the darkened map, on a
// real window whose tile services cannot be reached (placeholders paint).
#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/SunElevationLayer.h"
#include "map/TileSource.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

namespace {

// Fixture with two lookups over the window's map widget; each test builds its own window through
// makeWindow.
class BaseLayerActionsTest : public WindowTest {
 protected:
  // Gives the tile source's map name of the current base layer, or an empty string when that layer
  // is not a TiledLayer, so a wrong layer fails the comparison instead of crashing.
  static std::string baseMapName(map_widget* map) {
    auto* tiled = dynamic_cast<TiledLayer*>(map->getBaseLayer());
    return tiled ? tiled->getTileSource().getMapName() : std::string();
  }
  template <class T>
  static int countLayers(map_widget* map) {
    int n = 0;
    // Adds the bool result of each cast, so layers of dynamic type T or of a type derived from it
    // are counted.
    for (layer* l : map->layerList()) n += dynamic_cast<T*>(l) != nullptr;
    return n;
  }
};

TEST_F(BaseLayerActionsTest, EachActionShowsItsBaseLayer) {
  MainWindow& w = makeWindow();
  Ui_MainWindow* ui = w.form();
  map_widget* map = w.getMapWidget();
  // The window starts on OSM, so the first case switches away from it and the last case switches
  // back to it.
  EXPECT_TRUE(ui->action_OSM_base_layer->isChecked());
  EXPECT_EQ(baseMapName(map), "osm-xx");

  struct Case {
    QAction* action;
    const char* mapName;
    int maxLevel;
  } const cases[] = {
      {ui->action_Azure_Maps_Road_base_layer, "am-road", 22},
      {ui->action_Azure_Maps_Arial_base_layer, "am-arial", 19},
      {ui->action_BMNG_base_layer, "bmng-xx", 8},
      {ui->action_BMNG_full_set_2004_base_layer, "bmngfull-xx", 8},
      {ui->action_NDVI_base_layer, "ndvi-xx", 20},
      {ui->action_Modis_chlorophyll_in_sea_water, "modis-chlorophyll", 20},
      {ui->action_OSM_base_layer, "osm-xx", 20},
  };
  // All cases run in order on one window, so each trigger leaves the layer that the previous case
  // chose.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.mapName);
    c.action->trigger();
    EXPECT_EQ(baseMapName(map), c.mapName);
    // The maximum zoom level follows the chosen layer, e.g. 22 for the road layer and 8 for both
    // Blue Marble sets.
    EXPECT_EQ(map->getMaxLevel(), c.maxLevel);
    int checked = 0;
    // The OSM action's group holds every base layer action; exactly one must be checked after each
    // trigger.
    for (QAction* a : ui->action_OSM_base_layer->actionGroup()->actions()) checked += a->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(c.action->isChecked());
  }
}

TEST_F(BaseLayerActionsTest, TimeFollowingLayersAreMadeOnceAndKept) {
  MainWindow& w = makeWindow();
  Ui_MainWindow* ui = w.form();
  map_widget* map = w.getMapWidget();
  // Layers are compared by pointer, so building a new object on a later trigger would fail the
  // test.
  ui->action_NDVI_base_layer->trigger();
  layer* ndvi = map->getBaseLayer();
  // Triggering the action already chosen keeps the same layer and leaves the action checked.
  ui->action_NDVI_base_layer->trigger();
  EXPECT_EQ(map->getBaseLayer(), ndvi);
  EXPECT_TRUE(ui->action_NDVI_base_layer->isChecked());
  ui->action_BMNG_full_set_2004_base_layer->trigger();
  layer* monthly = map->getBaseLayer();
  // Switching through OSM and back shows the kept layers survive another base layer being chosen.
  ui->action_OSM_base_layer->trigger();
  ui->action_NDVI_base_layer->trigger();
  EXPECT_EQ(map->getBaseLayer(), ndvi);
  ui->action_BMNG_full_set_2004_base_layer->trigger();
  EXPECT_EQ(map->getBaseLayer(), monthly);
}

TEST_F(BaseLayerActionsTest, BlueMarbleBringsADeepMapOutToItsLevel) {
  MainWindow& w = makeWindow();
  map_widget* map = w.getMapWidget();
  // Level 12 is deeper than the Blue Marble maximum of 8 from the table above, so the switch
  // brings the level down to 8.
  map->set_level(12);
  ASSERT_EQ(map->getLevel(), 12);
  w.form()->action_BMNG_base_layer->trigger();
  EXPECT_EQ(map->getLevel(), 8);
}

TEST_F(BaseLayerActionsTest, SunriseAndContrastAddAndRemoveTheirLayers) {
  MainWindow& w = makeWindow();
  Ui_MainWindow* ui = w.form();
  map_widget* map = w.getMapWidget();
  ui->action_sun_raise_layer->trigger();  // check
  ui->action_sun_raise_layer->trigger();  // uncheck
  EXPECT_EQ(countLayers<SunElevationLayer>(map), 0);
  ui->action_sun_raise_layer->trigger();  // check again
  EXPECT_EQ(countLayers<SunElevationLayer>(map), 1);
  w.showSunElevationLayer();  // replaces the shading shown
  EXPECT_EQ(countLayers<SunElevationLayer>(map), 1);

  // The darkening goes to the bottom of the list, under the shading registered earlier.
  ui->action_contrast_map->trigger();
  // The darkening is triggered after the shading, yet it lands at index 0 and the shading at index
  // 1.
  ASSERT_EQ(map->layerList().size(), 2u);
  EXPECT_NE(dynamic_cast<ContrastLayer*>(map->layerList()[0]), nullptr);
  EXPECT_NE(dynamic_cast<SunElevationLayer*>(map->layerList()[1]), nullptr);
  ui->action_contrast_map->trigger();
  EXPECT_EQ(countLayers<ContrastLayer>(map), 0);
  ui->action_sun_raise_layer->trigger();
  // With both unchecked the list is empty although a base layer is still set, so the base layer is
  // kept outside layerList.
  EXPECT_TRUE(map->layerList().empty());
}

TEST_F(BaseLayerActionsTest, EveryBaseLayerPaintsPlaceholdersWithShadingOnTop) {
  MainWindow& w = makeWindow();
  // A fixed size and an exposed window give grab real pixels at known widget coordinates.
  w.resize(1000, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Ui_MainWindow* ui = w.form();
  map_widget* map = w.getMapWidget();
  map->set_level(2);
  // The range starts at 0 ms and is wide enough that the current time set next lies inside it.
  w.getTimeWidget()->setStartTimeAndEndTime(time_range{0, 2000000000000});
  w.getTimeWidget()->set_current_time(nullptr, 1592308800000);  // 2020-06-16 12:00 UTC
  ui->action_sun_raise_layer->trigger();
  ui->action_contrast_map->trigger();
  // Mean grey of a 24-pixel square around widget pixel (x, y).
  auto brightness = [](QImage const& img, int x, int y) {
    // Covers x-12..x+11 and y-12..y+11, 576 pixels, so each point passed in must lie at least 12
    // pixels inside the image; x = 20 does.
    double sum = 0;
    for (int j = y - 12; j < y + 12; ++j)
      for (int i = x - 12; i < x + 12; ++i) sum += qGray(img.pixel(i, j));
    return sum / (24 * 24);
  };
  // Runs over every base layer action, with the shading and darkening left on for all of them.
  for (QAction* a : ui->action_OSM_base_layer->actionGroup()->actions()) {
    SCOPED_TRACE(a->text().toStdString());
    a->trigger();
    // Let the failed downloads come back; every paint must still work.
    QTest::qWait(50);
    const QImage shot = map->grab().toImage();
    ASSERT_EQ(shot.size(), map->size());
    double lon = 0, lat = 0;
    // The pixel's longitude is checked first, so the brightness comparison below only runs when
    // that pixel really lies far to the west.
    map->screenToLonLat(20, map->height() / 2, lon, lat);
    ASSERT_LT(lon, -95);  // night at the left edge, noon at longitude 0 in the middle
    // The margin of 5 grey levels demands a clearly darker left patch, whatever the placeholder
    // tiles paint underneath.
    EXPECT_LT(brightness(shot, 20, map->height() / 2) + 5, brightness(shot, map->width() / 2, map->height() / 2));
  }
}

}  // namespace
