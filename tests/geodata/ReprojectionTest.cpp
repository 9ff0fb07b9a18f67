// Geographic rasters resampled to web Mercator: the projection codes, the output size, the
// projected corners, and every row taken from the source row under the latitude it is drawn at.
#include "geodata/Reprojection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double kHalf = 20037508.34;

Corners degrees(double west, double south, double east, double north) {
  Corners c;
  c.ul = {west, north};
  c.ll = {west, south};
  c.ur = {east, north};
  c.lr = {east, south};
  return c;
}

double northing(double lat) { return std::log(std::tan((90 + lat) * M_PI / 360)) / 0.017453292519943295 * kHalf / 180; }

TEST(Reprojection, ProjectionCodes) {
  QImage image(2, 2, QImage::Format_ARGB32);
  const auto failure = [&](int src, int dst) -> std::string {
    try {
      Reprojection::reproject(src, degrees(0, 0, 1, 1), &image, dst);
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(failure(3857, 4326), "expected srcProjectionType 4326");
  EXPECT_EQ(failure(4326, 4326), "expected destProjectionType 3857");
  EXPECT_EQ(failure(4326, 3857), "no error");
}

TEST(Reprojection, SizesAndCorners) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::black);
  auto tall = Reprojection::reproject(4326, degrees(8, 47, 9, 48), &image, 3857);
  const double dx = kHalf / 180, dy = northing(48) - northing(47);
  ASSERT_LT(dx, dy);
  EXPECT_EQ(tall->image->height(), 3601);
  EXPECT_EQ(tall->image->width(), int(dx / dy * 3601));
  EXPECT_EQ(tall->image->format(), QImage::Format_RGBA8888);
  EXPECT_EQ(tall->projectionType, 3857);
  auto wide = Reprojection::reproject(4326, degrees(0, 0, 2, 1), &image, 3857);
  EXPECT_EQ(wide->image->width(), 3601);
  EXPECT_LT(wide->image->height(), 3601);
  auto east = Reprojection::reproject(4326, degrees(179, 0, 180, 1), &image, 3857);
  EXPECT_EQ(east->corners.ur.x, 20037508.34);
  EXPECT_EQ(east->bounds.xmax, 20037508.34);
  EXPECT_NEAR(east->bounds.ymax, northing(1), 1e-6);
}

TEST(Reprojection, RowsTakeTheSourceRowOfTheLatitudeTheyAreDrawnAt) {
  // 100 source rows over 47..48 N, row r coloured r; north at the top as in a GeoTIFF.
  QImage image(10, 100, QImage::Format_ARGB32);
  for (int r = 0; r < image.height(); ++r)
    for (int c = 0; c < image.width(); ++c) image.setPixel(c, r, qRgb(r, 0, c * 20));
  auto out = Reprojection::reproject(4326, degrees(8, 47, 9, 48), &image, 3857);
  const QImage& o = *out->image;
  const int H = o.height();
  EXPECT_EQ(qRed(o.pixel(0, 0)), 0);        // the northern edge
  EXPECT_EQ(qRed(o.pixel(0, H - 1)), 99);   // the southern edge
  for (int i = 0; i < H; i += 97) {
    const double y = out->bounds.ymax - double(i) / (H - 1) * (out->bounds.ymax - out->bounds.ymin);
    const double lat = std::atan(std::exp(M_PI * y / kHalf)) * 360 / M_PI - 90;
    EXPECT_EQ(qRed(o.pixel(o.width() / 2, i)), int((48 - lat) * 99)) << i;
  }
  EXPECT_EQ(qBlue(o.pixel(o.width() - 1, 10)), 9 * 20);
}

TEST(Reprojection, PixelsOutsideTheSourceStayWhite) {
  auto empty = Reprojection::reproject(4326, degrees(8, 47, 9, 48), nullptr, 3857);
  EXPECT_EQ(empty->image->pixel(5, 5), qRgba(255, 255, 255, 255));
  QImage image(3, 3, QImage::Format_ARGB32);
  image.fill(Qt::black);
  // A degenerate raster of no height has no row to draw: refused, not an image of no rows.
  EXPECT_THROW(Reprojection::reproject(4326, degrees(8, 47, 9, 47), &image, 3857), std::invalid_argument);
}

// Corners that are no place on the world, or a raster of one point, are refused: they sized the
// image by an undefined conversion of NaN to int (a 0 x 0 layer in the release build).
TEST(Reprojection, CornersOffTheWorldOrWithoutExtentAreRefused) {
  QImage image(3, 3, QImage::Format_ARGB32);
  const double nan = std::nan("");
  const Corners cases[] = {degrees(nan, 47, 9, 48), degrees(8, 47, 1e308, 48), degrees(8, -90.5, 9, 48),
                           degrees(8, 47, 9, HUGE_VAL), degrees(8, 47, 8, 47)};
  for (const Corners& c : cases) EXPECT_THROW(Reprojection::reproject(4326, c, &image, 3857), std::invalid_argument);
}

// A raster wholly beyond the Mercator latitudes has no rows on the map: refused, not an empty image.
TEST(Reprojection, RastersBeyondTheMapsLatitudesAreRefused) {
  QImage image(3, 3, QImage::Format_ARGB32);
  for (const Corners& c : {degrees(8, 86, 9, 89), degrees(-20, -89, 20, -85.1)}) {
    try {
      Reprojection::reproject(4326, c, &image, 3857);
      ADD_FAILURE() << c.ll.y;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "the raster lies outside the map's latitudes (\u00b185.05\u00b0)");
    }
  }
  // Reaching over the limit from below still draws the part below it.
  EXPECT_GT(Reprojection::reproject(4326, degrees(8, 84, 9, 89), &image, 3857)->image->height(), 0);
  // Reaching only a sliver into the map, thinner than one output row, gave an image of no rows.
  for (const Corners& c : {degrees(0, 85.05, 90, 89), degrees(-180, -89, 180, -85.0511)}) {
    try {
      Reprojection::reproject(4326, c, &image, 3857);
      ADD_FAILURE() << c.ll.y;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "the raster's part inside the map's latitudes (\u00b185.05\u00b0) is thinner than one "
                             "pixel of the reprojected image (3601 x 0 pixels)");
    }
  }
}

TEST(Reprojection, OnePixelHighOutputsStayWhite) {
  // Half the world wide and 0.07 degrees high: one output row, whose position is 0 / 0.
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::black);
  auto thin = Reprojection::reproject(4326, degrees(0, 0, 180, 0.07), &image, 3857);
  ASSERT_EQ(thin->image->height(), 1);
  EXPECT_EQ(thin->image->width(), 3601);
  for (int x = 0; x < thin->image->width(); x += 400) EXPECT_EQ(thin->image->pixel(x, 0), qRgba(255, 255, 255, 255)) << x;
}

TEST(Reprojection, RastersReachingThePolesEndWhereWebMercatorEnds) {
  // The whole world, 180 rows of one degree each, row r coloured r.
  QImage image(4, 180, QImage::Format_ARGB32);
  for (int r = 0; r < image.height(); ++r)
    for (int c = 0; c < image.width(); ++c) image.setPixel(c, r, qRgb(r, 0, 0));
  auto world = Reprojection::reproject(4326, degrees(-180, -90, 180, 90), &image, 3857);
  EXPECT_NEAR(world->bounds.ymax, kHalf, 1);
  EXPECT_NEAR(world->bounds.ymin, -kHalf, 1);
  EXPECT_NEAR(world->corners.ul.y, kHalf, 1);
  const QImage& o = *world->image;
  ASSERT_EQ(o.height(), 3601);
  ASSERT_GE(o.width(), 3600);  // a square in metres, up to rounding
  // The top row lies at 85.05 N: source row (90 - 85.05) / 180 * 179; the bottom at 85.05 S.
  EXPECT_EQ(qRed(o.pixel(100, 0)), int((90 - 85.05112878) / 180 * 179));
  EXPECT_EQ(qRed(o.pixel(100, o.height() - 1)), int((90 + 85.05112878) / 180 * 179));
  EXPECT_EQ(qRed(o.pixel(100, o.height() / 2)), 89);  // the equator
}

}  // namespace
