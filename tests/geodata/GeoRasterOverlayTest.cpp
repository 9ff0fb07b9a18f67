// The GeoTIFF and geo-referenced image overlays painted tile by tile into an image, and the
// cursor text of the image overlay over an elevation tile.
#include "geodata/EnvDataTileAsterDEM.h"
#include "geodata/GeoRasterTiles.h"
#include "geodata/OverlayLayerGeoRefImageImpl.h"
#include "geodata/OverlayLayerGeoTiffImpl.h"

#include <QNetworkAccessManager>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AsterTileWriter.h"
#include "GeodataTestSupport.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

namespace {

class RasterTiles : public ::testing::Test {
 protected:
  // Tiles x0..x1, y0..y1 of `level`, tile (x, y) at ((x - x0) * 256, (y - y0) * 256).
  QImage paint(TiledLayer& layer, int level, int x0, int y0, int x1, int y1) {
    QImage image((x1 - x0 + 1) * 256, (y1 - y0 + 1) * 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) layer.paintTile(painter, (x - x0) * 256, (y - y0) * 256, tiles, x, y, level);
    return image;
  }
  // Pixels of `colour` inside `inner` and transparent ones outside `outer`; counts mismatches.
  static int mismatches(const QImage& image, QRect inner, QRect outer, QRgb colour) {
    int bad = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (inner.contains(x, y) && p != colour) ++bad;
        if (!outer.contains(x, y) && qAlpha(p) != 0) ++bad;
      }
    return bad;
  }
  QTemporaryDir dir;
  QNetworkAccessManager network;
  tile_cache cache{QDir(dir.path() + "/tiles")};
  tile_manager tiles{network, cache};
};

// The fixture's bounds are exactly tile (4, 3) of level 3.
TEST_F(RasterTiles, GeoTiffFillsItsTileAndLeavesTheNeighboursEmpty) {
  OverlayLayerGeoTiffImpl layer(geodatatest::fixture("tile-3857-z3.tif").toStdString());
  EXPECT_EQ(layer.getMaxLevel(), 26);
  const QImage image = paint(layer, 3, 3, 2, 5, 4);
  EXPECT_EQ(mismatches(image, QRect(257, 257, 254, 254), QRect(255, 255, 258, 258), qRgb(200, 40, 40)), 0);
  // Far east of the raster, and deep inside it where a tile covers less than one of its pixels.
  EXPECT_EQ(mismatches(paint(layer, 3, 6, 3, 7, 3), QRect(), QRect(), 0), 0);
  EXPECT_EQ(mismatches(paint(layer, 12, 2300, 1800, 2300, 1800), QRect(0, 0, 256, 256), QRect(0, 0, 256, 256), qRgb(200, 40, 40)), 0);
}

TEST_F(RasterTiles, UnreadableGeoTiffPaintsNothing) {
  OverlayLayerGeoTiffImpl missing((dir.path() + "/none.tif").toStdString());
  // Its raster box is the point (0, 0), which four level-1 tiles touch.
  EXPECT_EQ(mismatches(paint(missing, 1, 0, 0, 1, 1), QRect(), QRect(), 0), 0);
}

TEST_F(RasterTiles, ImageOverlayCoversItsPartOfATile) {
  const bounding_box tile = georaster::tileBox(4, 3, 3);
  EXPECT_NEAR(tile.xmin, 0, 1e-6);
  EXPECT_NEAR(tile.ymin, 0, 1e-6);
  EXPECT_NEAR(tile.xmax, 5009377.085, 1e-3);
  EXPECT_NEAR(tile.ymax, 5009377.085, 1e-3);
  bounding_box west = tile;
  west.xmax = (tile.xmin + tile.xmax) / 2;
  auto* pixmap = new QPixmap(32, 64);
  pixmap->fill(QColor(20, 180, 60));
  OverlayLayerGeoRefImageImpl layer(pixmap, west);
  EXPECT_EQ(layer.getMaxLevel(), 26);
  const QImage image = paint(layer, 3, 3, 2, 5, 4);
  EXPECT_EQ(mismatches(image, QRect(257, 257, 126, 254), QRect(255, 255, 130, 258), qRgb(20, 180, 60)), 0);

  // Deep zoom: a tile covers a small part of one image pixel and shows that pixel's colour.
  QImage halves(2, 1, QImage::Format_RGB32);
  halves.setPixel(0, 0, qRgb(250, 0, 0));
  halves.setPixel(1, 0, qRgb(0, 0, 250));
  OverlayLayerGeoRefImageImpl deep(new QPixmap(QPixmap::fromImage(halves)), tile);
  const QRect whole(0, 0, 256, 256);
  EXPECT_EQ(mismatches(paint(deep, 12, 2100, 1600, 2100, 1600), whole, whole, qRgb(250, 0, 0)), 0);
  EXPECT_EQ(mismatches(paint(deep, 12, 2400, 2000, 2400, 2000), whole, whole, qRgb(0, 0, 250)), 0);

  bounding_box flat = west;
  flat.ymax = flat.ymin;  // no height: nothing to place
  OverlayLayerGeoRefImageImpl empty(new QPixmap(*pixmap), flat);
  EXPECT_EQ(mismatches(paint(empty, 3, 4, 3, 4, 3), QRect(), QRect(), 0), 0);
  EXPECT_EQ(empty.getInfoForLonLat(1, 0), "");
}

TEST_F(RasterTiles, CursorTextOverElevationTileImageAndOutside) {
  tifftest::AsterTileSpec spec;  // lon 8..9, lat 47..48; no data in the north-west corner
  spec.gdalNoData = "-9999";
  spec.value = [](uint32_t c, uint32_t r) { return c < 10 && r < 10 ? -9999 : c == 1800 && r == 1800 ? -5 : 1234; };
  const std::string path = (dir.path() + "/tile.tif").toStdString();
  ASSERT_TRUE(tifftest::writeBytes(path, tifftest::asterTile(spec)));
  auto elevation = std::make_unique<EnvDataTileAsterDEM>(path);

  QImage colours(30, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) colours.setPixel(x, y, qRgb(x * 8, y * 8, 77));
  bounding_box bounds;  // lon 7..10, lat 46..49
  bounds.extend(georaster::lonToMetres(7), georaster::latToMetres(46));
  bounds.extend(georaster::lonToMetres(10), georaster::latToMetres(49));
  OverlayLayerGeoRefImageImpl layer(new QPixmap(QPixmap::fromImage(colours)), bounds, std::move(elevation));
  OverlayLayerGeoRefImageImpl plain(new QPixmap(QPixmap::fromImage(colours)), bounds);

  ::layer* onMap = &layer;  // the map finds the cursor text by this interface
  EXPECT_EQ(dynamic_cast<ILonLatInfo*>(onMap), static_cast<ILonLatInfo*>(&layer));
  EXPECT_EQ(layer.getInfoForLonLat(8.2, 47.3), "ASTER DEM elevation: 1234 m (amsl)");
  EXPECT_EQ(layer.getInfoForLonLat(8.5, 47.5), "ASTER DEM elevation: -5 m (amsl)");
  // Over the tile's no-data pixels and on its east edge (past the last sample) no height is known.
  EXPECT_EQ(layer.getInfoForLonLat(8.001, 47.999), "ASTER DEM elevation: unknown here (the tile has no ground height)");
  EXPECT_EQ(layer.getInfoForLonLat(9 + 0.5 / 3600, 47.5),
            "ASTER DEM elevation: unknown here (the tile has no ground height)");
  static const QRegularExpression info("^\\(info at x=(\\d+), y=(\\d+), r=(\\d+), g=(\\d+), b=(\\d+)\\)$");
  for (OverlayLayerGeoRefImageImpl* l : {&layer, &plain}) {
    for (const auto& [lon, lat] : {std::pair<double, double>{7.25, 46.5}, {9.9, 48.9}, {8.55, 47.5}}) {
      if (l == &layer && lon == 8.55) continue;  // inside the elevation tile
      const QRegularExpressionMatch m = info.match(QString::fromStdString(l->getInfoForLonLat(lon, lat)));
      ASSERT_TRUE(m.hasMatch()) << l->getInfoForLonLat(lon, lat);
      const int x = m.captured(1).toInt(), y = m.captured(2).toInt();
      EXPECT_EQ(x, int((lon - 7) / 3 * 30));
      EXPECT_EQ(m.captured(3).toInt(), x * 8);
      EXPECT_EQ(m.captured(4).toInt(), y * 8);
      EXPECT_EQ(m.captured(5).toInt(), 77);
    }
    // The east edge lies one pixel past the image.
    EXPECT_TRUE(QString::fromStdString(l->getInfoForLonLat(10, 46.5)).contains(QRegularExpression("^\\(info at x=30, y=\\d+, r=0, g=0, b=0\\)$")));
    EXPECT_EQ(l->getInfoForLonLat(10.5, 47.5), "");
    EXPECT_EQ(l->getInfoForLonLat(8.5, 45), "");
  }
}

}  // namespace
