// NDVI and chlorophyll base layers: coded samples to colours (the scales' stops), the time
// slices and their weights, the deeper chlorophyll tiles cut from level 5, the coloured tile
// cache, legends, and grids that are not whole tiles.
#include "map/EnvironmentBaseLayers.h"

#include <QSignalSpy>

#include <cmath>

#include "BaseLayerTestSupport.h"

using namespace layertest;

namespace {

// Linear interpolation between two stops, channels truncated: the scales' rule, written
// out here from the stops.
QRgb between(double v, double p0, QColor c0, double p1, QColor c1) {
  const double w = (v - p0) / (p1 - p0);
  auto ch = [w](int a, int b) { return int(a * (1 - w) + b * w); };
  return qRgb(ch(c0.red(), c1.red()), ch(c0.green(), c1.green()), ch(c0.blue(), c1.blue()));
}

const QRgb kNoData = qRgb(0x00, 0x1a, 0x69);
const QRgb kNdviFirst = qRgb(0xf1, 0xec, 0xec);
const QRgb kNdviLast = qRgb(0x00, 0x24, 0x00);

array2d<uint16_t> filled(uint16_t sample, int size = 256) {
  array2d<uint16_t> g(size, size);
  std::fill(g.data(), g.data() + size_t(size) * size_t(size), sample);
  return g;
}

TEST(NdviColoursTest, SamplesToColours) {
  // Sample s stands for (s * 0.5 - 3000) / 10000.
  EXPECT_DOUBLE_EQ(BaseLayerNdviImpl::value(6000), 0);
  EXPECT_DOUBLE_EQ(BaseLayerNdviImpl::value(26000), 1);
  EXPECT_DOUBLE_EQ(BaseLayerNdviImpl::value(0), -0.3);
  const QColor darkGreenStart("#bbda6d");
  struct Case {
    uint16_t sample;
    QRgb single;   // one time slice: the scale itself
    QRgb blended;  // two slices: the 256-entry table
  } const cases[] = {
      {0, kNoData, kNoData},                 // negative: no data
      {6000, kNdviFirst, kNoData},           // 0: table entry 0 is the no-data colour
      {6600, between(0.03, 0, QColor("#f1ecec"), 0.299999, QColor("#985e4a")),
       between(7 / 255.0, 0, QColor("#f1ecec"), 0.299999, QColor("#985e4a"))},
      {16000, between(0.5, 0.300001, darkGreenStart, 1, QColor("#002400")),
       between(127 / 255.0, 0.300001, darkGreenStart, 1, QColor("#002400"))},
      {26000, kNdviLast, kNdviLast},         // 1
      {26002, kNdviLast, kNdviLast},         // just past 1
      {65535, kNdviLast, kNdviLast},         // far past 1: the table's last entry, no index past it
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.sample);
    const array2d<uint16_t> g = filled(c.sample);
    EXPECT_EQ(BaseLayerNdviImpl::single(g)->pixel(3, 200), c.single);
    EXPECT_EQ(BaseLayerNdviImpl::blend(g, g, 0.25)->pixel(250, 1), c.blended);
  }
  EXPECT_EQ(BaseLayerNdviImpl::colorTable().size(), 256u);
}

TEST(NdviColoursTest, TimeSlicesAroundTheCurrentTime) {
  struct Case {
    const char* what;
    int64_t now;
    int count, first, second;
    double w;
  } const cases[] = {
      {"before the product", utc(2006, 5, 1), 1, 0, 0, 0},
      {"at its first month", utc(2007, 1, 1), 1, 0, 0, 0},
      {"just after", utc(2007, 1, 1) + 1, 2, 0, 1, 1 / (31.0 * 86400000)},
      {"middle of June 2010", utc(2010, 6, 16), 2, 41, 42, 0.5},
      {"on the first of July 2010", utc(2010, 7, 1), 2, 41, 42, 1},
      {"at its last month", utc(2021, 3, 1), 2, 169, 170, 1},
      {"after the product", utc(2021, 3, 1) + 1, 1, 170, 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    const BaseLayerNdviImpl::Slices s = BaseLayerNdviImpl::slicesAt(c.now);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(s.first, c.first);
    if (c.count == 2) {
      EXPECT_EQ(s.second, c.second);
      EXPECT_DOUBLE_EQ(s.w, c.w);
    }
  }
}

TEST(ChlorophyllColoursTest, SamplesToColours) {
  FixedTime time;
  BaseLayerModisChlorophyllImpl layer(time, "modis-chlorophyll", TileServer{"http://127.0.0.1:1", ""});
  auto colourOf = [&](uint16_t sample) {
    return layer.tableColor(BaseLayerModisChlorophyllImpl::tableIndex(BaseLayerModisChlorophyllImpl::value(sample)));
  };
  EXPECT_FLOAT_EQ(BaseLayerModisChlorophyllImpl::value(32767), 100.f);
  struct Case {
    uint16_t sample;
    QRgb colour;
  } const cases[] = {
      {0, qRgb(0, 0, 0)},
      {3277, qRgb(0xff, 0x5d, 0x00)},  // 10.0009 mg/m³: entry 100, the stop at 10
      {328, between(1.0, 1, QColor("#28ff00"), 3, QColor("#ffec00"))},  // 1.001: entry 10
      {9831, between(30.0, 30, QColor("#d70000"), 100, QColor("#690000"))},  // 30.0027: entry 300
      {32734, between(99.8, 30, QColor("#d70000"), 100, QColor("#690000"))},  // 99.899: entry 998
      {32767, between(99.9, 30, QColor("#d70000"), 100, QColor("#690000"))},  // 100: the last entry
      {65535, between(99.9, 30, QColor("#d70000"), 100, QColor("#690000"))},  // 200: the last entry
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.sample);
    EXPECT_EQ(colourOf(c.sample), c.colour);
  }
  EXPECT_EQ(BaseLayerModisChlorophyllImpl::tableIndex(1e9f), 999);
  EXPECT_EQ(BaseLayerModisChlorophyllImpl::tableIndex(std::nanf("")), 0);
}

TEST(ChlorophyllColoursTest, DeeperTilesAreSquaresOfTheirLevelFiveAncestor) {
  struct Case {
    int x, y, level;
    const char* name;
  } const cases[] = {{130, 41, 7, "32_10_5_128_64_64"}, {3, 2, 4, "3_2_4_0_0_256"},
                     {17, 9, 5, "17_9_5_0_0_256"},      {1, 1, 6, "0_0_5_128_128_128"},
                     {1023, 0, 10, "31_0_5_248_0_8"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BaseLayerModisChlorophyllImpl::reduce(c.x, c.y, c.level).name(), c.name);
  }
}

// The colouring loops read values and colours from per-sample tables; every pixel must stay
// what the plain per-pixel formulas give, over all 65536 samples.
TEST(EnvironmentGridTest, ColouredTilesEqualThePerPixelFormulasForEverySample) {
  array2d<uint16_t> all(256, 256), reversed(256, 256);
  for (int i = 0; i < 65536; ++i) {
    all.data()[i] = uint16_t(i);
    reversed.data()[i] = uint16_t(65535 - (i * 7919) % 65536);
  }
  auto sample = [](array2d<uint16_t> const& g, int c, int r) { return g.data()[c + r * 256]; };

  const QImage one = *BaseLayerNdviImpl::single(all);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      const double v = BaseLayerNdviImpl::value(sample(all, c, r));
      ASSERT_EQ(one.pixel(c, r), v < 0 ? kNoData : BaseLayerNdviImpl::scale().get(v).rgb()) << c << "," << r;
    }

  auto const& table = BaseLayerNdviImpl::colorTable();
  for (double w : {0.0, 0.37, 0.5, 1.0}) {
    const QImage two = *BaseLayerNdviImpl::blend(all, reversed, w);
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) {
        const double v = (1 - w) * BaseLayerNdviImpl::value(sample(all, c, r)) +
                         w * BaseLayerNdviImpl::value(sample(reversed, c, r));
        ASSERT_EQ(two.pixel(c, r), v < 0 ? table[0] : table[size_t(std::min(int(v * 255), 255))]) << w;
      }
  }

  FixedTime time;
  const BaseLayerModisChlorophyllImpl layer(time, "modis-chlorophyll", TileServer{"http://127.0.0.1:9", ""});
  for (auto const& window : {BaseLayerModisChlorophyllImpl::reduce(3, 5, 5), BaseLayerModisChlorophyllImpl::reduce(13, 22, 7)}) {
    const double w = 0.29;
    const QImage image = *layer.blend(all, reversed, w, window);
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) {
        const int gx = int(c / 256.0 * window.s + window.ox);
        const int gy = int(r / 256.0 * window.s + window.oy);
        const float v = float(BaseLayerModisChlorophyllImpl::value(sample(all, gx, gy)) * (1 - w) +
                              BaseLayerModisChlorophyllImpl::value(sample(reversed, gx, gy)) * w);
        ASSERT_EQ(image.pixel(c, r), layer.tableColor(BaseLayerModisChlorophyllImpl::tableIndex(v))) << window.name();
      }
  }
}

TEST(TimeTileCacheTest, KeepsPicturesOfOneTimeUpToItsBound) {
  TimeTileCache cache;
  cache.renew(5);
  cache.store("a", QImage(1, 1, QImage::Format_RGB32));
  cache.renew(5);
  EXPECT_NE(cache.find("a"), nullptr);
  for (std::size_t i = 1; i < TimeTileCache::kMaxImages; ++i) cache.store(std::to_string(i), QImage());
  EXPECT_EQ(cache.size(), TimeTileCache::kMaxImages);
  // Panning on at the same time: the next picture starts the cache again.
  testing::internal::CaptureStderr();
  cache.store("b", QImage());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_NE(cache.find("b"), nullptr);
  cache.renew(6);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(EnvironmentGridTest, GridsThatAreNotWholeTilesGiveNoImage) {
  FixedTime time;
  BaseLayerModisChlorophyllImpl chlorophyll(time, "modis-chlorophyll", TileServer{"http://127.0.0.1:1", ""});
  const array2d<uint16_t> whole = filled(100);
  const array2d<uint16_t> small = filled(100, 10);
  const array2d<uint16_t> empty(0, 0);
  const auto window = BaseLayerModisChlorophyllImpl::reduce(130, 41, 7);
  for (array2d<uint16_t> const* g : {&small, &empty}) {
    EXPECT_FALSE(BaseLayerNdviImpl::single(*g));
    EXPECT_FALSE(BaseLayerNdviImpl::blend(whole, *g, 0.5));
    EXPECT_FALSE(BaseLayerNdviImpl::blend(*g, whole, 0.5));
    EXPECT_FALSE(chlorophyll.blend(*g, whole, 0.5, window));
    EXPECT_FALSE(chlorophyll.blend(whole, *g, 0.5, window));
  }
}

using EnvironmentLayerTest = BaseLayerTest;

QString ndviTile(int x, int y, int level, const char* date) {
  return QString("/products/pendrova/prod/service-extra/mtile?x=%1&y=%2&level=%3&date=%4&product=MOD13A3.006")
      .arg(x).arg(y).arg(level).arg(date);
}

TEST_F(EnvironmentLayerTest, NdviBlendsJuneAndJulyAndCachesTheTileForTheTime) {
  // Left half 0 in both months; right half 0.5 in June and 1 in July.
  server.answer(ndviTile(4, 3, 3, "2010.06.01"), gray16Tile([](int c, int) { return c < 128 ? 6000 : 16000; }));
  server.answer(ndviTile(4, 3, 3, "2010.07.01"), gray16Tile([](int c, int) { return c < 128 ? 6000 : 26000; }));
  BaseLayerNdviImpl layer(time, "ndvi-xx", local());
  time.now = utc(2010, 6, 16);

  QSignalSpy ready(&manager, &tile_manager::tile_is_ready);
  // While loading: June's placeholder picture.
  EXPECT_EQ(paintTile(layer, 4, 3, 3).pixel(9, 9), placeholder().pixel(9, 9));
  EXPECT_EQ(layer.cachedTiles(), 0u);
  ASSERT_TRUE(settle());

  const QImage blended = paintTile(layer, 4, 3, 3);
  EXPECT_EQ(blended.pixel(9, 9), kNoData);  // 0 in a blend is no data
  // 0.75 is table entry 191.
  EXPECT_EQ(blended.pixel(200, 100), between(191 / 255.0, 0.300001, QColor("#bbda6d"), 1, QColor("#002400")));
  EXPECT_EQ(layer.cachedTiles(), 1u);

  // Any change of the current time empties the cache.
  testing::internal::CaptureStderr();
  time.now += 1;
  paintTile(layer, 4, 3, 3);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("clear cache of size 1"), std::string::npos) << log;
  EXPECT_EQ(layer.cachedTiles(), 1u);

  // Before the product: one slice, the first month, kept for the time like a blend; 0 is the
  // scale's first colour.
  server.answer(ndviTile(4, 3, 3, "2007.01.01"), gray16Tile([](int, int) { return 6000; }));
  time.now = utc(2005, 1, 1);
  paintTile(layer, 4, 3, 3);
  ASSERT_TRUE(settle());
  EXPECT_EQ(paintTile(layer, 4, 3, 3).pixel(9, 9), kNdviFirst);
  EXPECT_EQ(layer.cachedTiles(), 1u);
  EXPECT_EQ(paintTile(layer, 4, 3, 3).pixel(9, 9), kNdviFirst);
}

TEST_F(EnvironmentLayerTest, ChlorophyllMagnifiesItsLevelFiveSquareAndBlendsTheMonths) {
  const QString tiles = "/products/pendrova/prod/service/rest/maps/modis-monthly-4km-chlor_a/tiles/";
  // Level 6 tile (1, 1) is the lower right quarter of level 5 tile (0, 0) (row 31 from the south).
  server.answer(tiles + "3/5/0/31.png", gray16Tile([](int c, int) { return c >= 192 ? 3277 : 0; }));
  server.answer(tiles + "4/5/0/31.png", gray16Tile([](int, int) { return 9831; }));
  BaseLayerModisChlorophyllImpl layer(time, "modis-chlorophyll", local());
  time.now = utc(2021, 3, 1);  // March alone

  // Nothing is drawn while the tiles load.
  EXPECT_EQ(paintTile(layer, 1, 1, 6).pixel(200, 100), qRgb(255, 255, 255));
  ASSERT_TRUE(settle());
  QImage image = paintTile(layer, 1, 1, 6);
  EXPECT_EQ(image.pixel(127, 50), qRgb(0, 0, 0));          // sample column 191
  EXPECT_EQ(image.pixel(128, 50), qRgb(0xff, 0x5d, 0x00)); // sample column 192: 10 mg/m³
  EXPECT_EQ(layer.cachedTiles(), 1u);

  // Halfway through March: (10.0009 + 30.0027) / 2 = 20.0018, entry 200.
  time.now = utc(2021, 3, 16, 12);
  image = paintTile(layer, 1, 1, 6);
  EXPECT_EQ(image.pixel(200, 10), between(20.0, 10, QColor("#ff5d00"), 30, QColor("#d70000")));
  EXPECT_EQ(server.requestsFor(tiles + "3/5/0/31.png"), 1);
}

TEST_F(EnvironmentLayerTest, TilesThatAreNotWholeGridsPaintWithoutThrowing) {
  // A 16 x 16 grid is refused by the tile reader: NDVI shows its placeholder, chlorophyll nothing.
  const QByteArray small = gray16Tile([](int, int) { return 16000; }, 16);
  server.answer(ndviTile(0, 0, 1, "2010.06.01"), small);
  server.answer(ndviTile(0, 0, 1, "2010.07.01"), small);
  server.answer("/products/pendrova/prod/service/rest/maps/modis-monthly-4km-chlor_a/tiles/6/1/0/1.png", small);
  BaseLayerNdviImpl ndvi(time, "ndvi-xx", local());
  BaseLayerModisChlorophyllImpl chlorophyll(time, "modis-chlorophyll", local());
  time.now = utc(2010, 6, 16);
  for (int round = 0; round < 3; ++round) {
    EXPECT_NO_THROW(EXPECT_EQ(paintTile(ndvi, 0, 0, 1).pixel(5, 5), placeholder().pixel(5, 5)));
    EXPECT_NO_THROW(EXPECT_EQ(paintTile(chlorophyll, 0, 0, 1).pixel(5, 5), qRgb(255, 255, 255)));
    ASSERT_TRUE(settle());
  }
}

TEST_F(EnvironmentLayerTest, LegendsOverTheTiles) {
  QImage image(400, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    BaseLayerNdviImpl(time, "ndvi-xx", local()).afterPaintTiles(painter);
  }
  const int R = 399;
  EXPECT_EQ(image.pixel(R - 57, 11), kNdviFirst);  // 0.0 at the top
  EXPECT_EQ(image.pixel(R - 57, 511), kNdviLast);  // 1.0 at the bottom
  EXPECT_EQ(image.pixel(R - 52, 290), qRgb(127, 127, 127));  // black at alpha 128 over white
  EXPECT_EQ(image.pixel(R - 40, 290), qRgb(255, 255, 255));

  image.fill(Qt::white);
  {
    QPainter painter(&image);
    BaseLayerModisChlorophyllImpl(time, "modis-chlorophyll", local()).afterPaintTiles(painter);
  }
  EXPECT_EQ(image.pixel(27, 26), QColor("#93006c").rgb());   // 0.01 at the top
  EXPECT_EQ(image.pixel(27, 326), QColor("#690000").rgb());  // 100 at the bottom
  EXPECT_EQ(image.pixel(75, 200), qRgb(255, 255, 255));      // white at alpha 128 over white
  EXPECT_EQ(image.pixel(90, 200), qRgb(255, 255, 255));
}

}  // namespace
