// Picture base layers: the monthly blend's months and weights, the blended pixels through
// the loopback tile server, and placeholders for tiles that cannot be had.
#include "map/BaseLayers.h"
#include "map/EnvironmentBaseLayers.h"

#include <QSignalSpy>

#include <limits>

#include "BaseLayerTestSupport.h"

using namespace layertest;
using tiletest::rgbPng;

namespace {

TEST(MonthBlendTest, MonthsAndWeightBetweenTheirFirstDays) {
  struct Case {
    const char* what;
    int64_t now;
    int a, b;
    double w;
  } const cases[] = {
      {"first of a month", utc(2021, 3, 1), 3, 4, 0},
      {"middle of February", utc(2019, 2, 15), 2, 3, 14.0 / 28},
      {"middle of a leap February", utc(2020, 2, 15, 12), 2, 3, 14.5 / 29},
      {"December into January", utc(2020, 12, 16, 12), 12, 1, 15.5 / 31},
      {"before 1970", utc(1969, 7, 11, 6), 7, 8, (10 * 24 + 6) / (31.0 * 24)},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    const MonthBlend m = MonthBlend::at(c.now);
    EXPECT_EQ(m.monthA, c.a);
    EXPECT_EQ(m.monthB, c.b);
    EXPECT_DOUBLE_EQ(m.w, c.w);
    EXPECT_LE(m.t0, c.now);
    EXPECT_GT(m.t1, c.now);
  }
  // One millisecond before the new year: all but the next month's picture.
  const MonthBlend last = MonthBlend::at(utc(2021, 1, 1) - 1);
  EXPECT_EQ(last.monthA, 12);
  EXPECT_EQ(last.monthB, 1);
  EXPECT_LT(last.w, 1);
  EXPECT_GT(last.w, 1 - 1e-9);
  EXPECT_EQ(last.t1, utc(2021, 1, 1));

  // The ends of the time axis give months and a weight a tile can be asked with.
  for (int64_t t : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    const MonthBlend m = MonthBlend::at(t);
    EXPECT_GE(m.monthA, 1);
    EXPECT_LE(m.monthB, 12);
    EXPECT_GE(m.w, 0);
    EXPECT_LE(m.w, 1);
  }
}

TEST(MonthBlendTest, PixelsMixInSinglePrecisionAndTruncate) {
  QImage a(256, 256, QImage::Format_ARGB32);
  a.fill(QColor(0, 200, 85));
  QImage b(256, 256, QImage::Format_RGB32);
  b.fill(QColor(90, 0, 5));
  // 90 * 0.7 is 62.99999999999999 in double precision and 63 in single precision.
  const QImage m = blendTilePictures(a, b, 0.7);
  EXPECT_EQ(m.format(), QImage::Format_RGB32);
  EXPECT_EQ(m.size(), QSize(256, 256));
  EXPECT_EQ(m.pixel(0, 0), qRgb(63, 60, 29));
  EXPECT_EQ(m.pixel(255, 255), qRgb(63, 60, 29));
  EXPECT_EQ(blendTilePictures(a, b, 0).pixel(7, 9), qRgb(0, 200, 85));
  // A picture of another size is brought to the tile's size.
  EXPECT_EQ(blendTilePictures(a.scaled(64, 64), b, 0).pixel(200, 100), qRgb(0, 200, 85));
}

using PictureBaseLayerTest = BaseLayerTest;

TEST_F(PictureBaseLayerTest, MonthlyBlueMarbleBlendsTheTwoMonthsOfTheCurrentTime) {
  const QString tiles = "/products/pendrova/prod/service/rest/maps/bmngfull/tiles/";
  // Month, level, column, row counted from the south.
  server.answer(tiles + "12/2/2/2.png", rgbPng(QColor(200, 0, 100)));
  server.answer(tiles + "1/2/2/2.png", rgbPng(QColor(0, 100, 50)));
  BaseLayerBmngFullImpl layer(time, "bmngfull-xx", local());
  time.now = utc(2020, 12, 16, 12);  // halfway through December

  // While both tiles load, the placeholder blends with itself.
  const QImage loading = paintTile(layer, 2, 1, 2);
  EXPECT_EQ(loading.pixel(40, 40), placeholder().pixel(40, 40));
  ASSERT_TRUE(settle());
  EXPECT_EQ(server.requestsFor(tiles + "12/2/2/2.png"), 1);
  EXPECT_EQ(paintTile(layer, 2, 1, 2).pixel(100, 100), qRgb(100, 50, 75));

  time.now = utc(2020, 12, 1);  // December alone
  EXPECT_EQ(paintTile(layer, 2, 1, 2).pixel(100, 100), qRgb(200, 0, 100));
  time.now = utc(2021, 1, 1) - 1;  // just before January: January up to rounding
  const QColor janus = QColor(paintTile(layer, 2, 1, 2).pixel(100, 100));
  EXPECT_LE(std::abs(janus.red() - 0) + std::abs(janus.green() - 100) + std::abs(janus.blue() - 50), 3);
}

TEST_F(PictureBaseLayerTest, PictureTilesAndPlaceholdersForTilesThatFailForGood) {
  server.answer("/hot/3/5/2.png", rgbPng(QColor(10, 20, 30)));
  BaseLayerOSMImpl osm("osm-xx", local());
  QSignalSpy ready(&manager, &tile_manager::tile_is_ready);
  paintTile(osm, 5, 2, 3);
  ASSERT_TRUE(ready.wait(20000));
  EXPECT_EQ(paintTile(osm, 5, 2, 3).pixel(128, 128), qRgb(10, 20, 30));

  // A server that answers nothing useful: every layer keeps painting the placeholder.
  BaseLayerBmngImpl bmng("bmng-xx", local());
  BaseLayerAzureMapsImpl road(AzureMapsTileSet::road, local());
  BaseLayerBmngFullImpl monthly(time, "bmngfull-xx", local());
  for (TiledLayer* l : std::initializer_list<TiledLayer*>{&bmng, &road, &monthly}) {
    for (int attempt = 0; attempt <= tile_manager::MAX_ATTEMPTS; ++attempt) {
      EXPECT_EQ(paintTile(*l, 1, 1, 1).pixel(64, 64), placeholder().pixel(64, 64));
      ASSERT_TRUE(settle());
    }
  }
  EXPECT_EQ(manager.find_tile("bmng-xx_1_1_1")->state, tile::Failed);
}

TEST_F(PictureBaseLayerTest, DeepestLevelsAndSources) {
  BaseLayerOSMImpl osm("osm-xx", local());
  BaseLayerBmngImpl bmng("bmng-xx", local());
  BaseLayerBmngFullImpl monthly(time, "bmngfull-xx", local());
  BaseLayerAzureMapsImpl road(AzureMapsTileSet::road, local());
  BaseLayerAzureMapsImpl aerial(AzureMapsTileSet::aerial, local());
  BaseLayerNdviImpl ndvi(time, "ndvi-xx", local());
  BaseLayerModisChlorophyllImpl chlorophyll(time, "modis-chlorophyll", local());
  struct Case {
    TiledLayer* l;
    int level;
    const char* mapName;
  } const cases[] = {{&osm, 20, "osm-xx"},          {&bmng, 8, "bmng-xx"},  {&monthly, 8, "bmngfull-xx"},
                     {&road, 22, "am-road"},        {&aerial, 19, "am-arial"}, {&ndvi, 20, "ndvi-xx"},
                     {&chlorophyll, 20, "modis-chlorophyll"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.mapName);
    EXPECT_EQ(c.l->getMaxLevel(), c.level);
    EXPECT_EQ(c.l->getTileSource().getMapName(), c.mapName);
    EXPECT_TRUE(c.l->isTiled());
  }
  EXPECT_EQ(&road.getTileSource(), &road.getTileSource());
  EXPECT_EQ(dynamic_cast<TileSourceAzureMapsImpl const&>(road.getTileSource()).tileSet().tilesetId,
            "microsoft.base.road");
}

}  // namespace
