// The rectangle overlay painted into an image: where its boxes land in world pixels, the
// translucent fill over what lies below, the outline, and boxes it must skip.
#include "map/RectangleOverlayLayer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
mercator_projection level(int z) {
  mercator_projection p;
  p.level = z;
  p.map_size = mercator_projection::mapSize(z);
  return p;
}

// Paints the layer over a white 400 x 300 image whose top-left corner is world pixel (x, y).
QImage paintOver(RectangleOverlayLayer& l, const mercator_projection& p, int64_t x, int64_t y) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  l.paint(painter, nullptr, p, x, y);
  painter.end();
  return image;
}
}  // namespace

TEST(RectangleOverlayLayer, FillsAndOutlinesEachBoxWhereTheMapPutsIt) {
  const mercator_projection p = level(12);
  const bounding_box box{8.50, 47.30, 8.56, 47.34};
  RectangleOverlayLayer l({box, bounding_box()}, QColor(0, 0, 255, 32), QColor(0, 0, 255, 16));
  // Put the box's south-west corner at image pixel (100, 200).
  const int64_t x0 = int64_t(p.lon_to_x(box.xmin)) - 100;
  const int64_t y0 = int64_t(p.lat_to_y(box.ymin)) - 200;
  const QImage image = paintOver(l, p, x0, y0);
  const int right = int(p.lon_to_x(box.xmax) - double(x0));
  const int top = int(p.lat_to_y(box.ymax) - double(y0));
  ASSERT_GT(right, 140);
  ASSERT_LT(top, 180);

  // Inside: white under 16/255 of blue.
  const QColor inside = image.pixelColor((100 + right) / 2, (top + 200) / 2);
  EXPECT_EQ(inside.blue(), 255);
  EXPECT_NEAR(inside.red(), 255 - 16, 1);
  // The outline is stronger than the fill; outside nothing is touched.
  EXPECT_LT(image.pixelColor(100, (top + 200) / 2).red(), inside.red());
  EXPECT_EQ(image.pixelColor(90, (top + 200) / 2), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor((100 + right) / 2, top - 10), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(right + 10, 250), QColor(Qt::white));
}

TEST(RectangleOverlayLayer, BoxesOffTheImageLeaveItUntouched) {
  const mercator_projection p = level(18);
  RectangleOverlayLayer l({bounding_box{-120, -40, -119, -39}}, QColor(0, 0, 255, 32), QColor(0, 0, 255, 16));
  const QImage image = paintOver(l, p, int64_t(p.lon_to_x(100.0)), int64_t(p.lat_to_y(10.0)));
  QImage white(image.size(), image.format());
  white.fill(Qt::white);
  EXPECT_EQ(image, white);
}
