// Geographic rasters resampled to web Mercator: bounds in metres, square pixels, and every row
// taken from the source row under its centre's latitude.
#include "geodata/Reprojection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

TEST(Reprojection, RowsComeFromTheLatitudeUnderTheirCentre) {
  // 10 x 100 pixels over 8..9 E and 47..48 N; row r coloured r.
  QImage image(10, 100, QImage::Format_ARGB32);
  for (int r = 0; r < image.height(); ++r)
    for (int c = 0; c < image.width(); ++c) image.setPixel(c, r, qRgba(r, 0, c, 255));
  bounding_box corners;
  corners.xmin = 8;
  corners.xmax = 9;
  corners.ymin = 47;
  corners.ymax = 48;
  const ReprojectionResult out = Reprojection::reproject(4326, corners, image, 3857);
  EXPECT_NEAR(out.bounds.xmin, 890555.93, 0.01);
  EXPECT_NEAR(out.bounds.xmax, 1001875.42, 0.01);
  EXPECT_NEAR(out.bounds.ymin, Reprojection::latToMercatorY(47), 1e-6);
  EXPECT_NEAR(out.bounds.ymax, Reprojection::latToMercatorY(48), 1e-6);
  EXPECT_EQ(out.image.width(), 10);
  // Square pixels: about 1 / cos(47.5 degrees) times as many rows as columns per degree.
  const double pixel = (out.bounds.xmax - out.bounds.xmin) / 10;
  EXPECT_EQ(out.image.height(), int(std::ceil((out.bounds.ymax - out.bounds.ymin) / pixel)));
  const double rowHeight = (out.bounds.ymax - out.bounds.ymin) / out.image.height();
  for (int r = 0; r < out.image.height(); ++r) {
    const double lat = Reprojection::mercatorYToLat(out.bounds.ymax - (r + 0.5) * rowHeight);
    const int expected = std::min(99, int(std::floor((48 - lat) * 100)));
    EXPECT_EQ(qRed(out.image.pixel(3, r)), expected) << r;
    EXPECT_EQ(qBlue(out.image.pixel(3, r)), 3);
  }
}

TEST(Reprojection, Refusals) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(0);
  bounding_box ok;
  ok.xmin = 0;
  ok.xmax = 1;
  ok.ymin = 0;
  ok.ymax = 1;
  EXPECT_THROW(Reprojection::reproject(4258, ok, image, 3857), std::invalid_argument);
  EXPECT_THROW(Reprojection::reproject(4326, ok, QImage(), 3857), std::invalid_argument);
  bounding_box flat = ok;
  flat.ymax = 0;
  EXPECT_THROW(Reprojection::reproject(4326, flat, image, 3857), std::invalid_argument);
  bounding_box polar = ok;
  polar.ymax = 89;
  EXPECT_THROW(Reprojection::reproject(4326, polar, image, 3857), std::invalid_argument);
  EXPECT_NEAR(Reprojection::mercatorYToLat(Reprojection::latToMercatorY(47.25)), 47.25, 1e-12);
}

}  // namespace
