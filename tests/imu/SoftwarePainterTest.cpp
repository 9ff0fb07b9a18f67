/*
 * Draws triangles and lines through the software rasteriser onto a 100 x 100 image with identity
 * transforms, then reads the pixels back. A Canvas keeps the image, depth buffer and Rasterize
 * together, and each test builds its own. The tests check which rows a triangle colours, which
 * winding draws, depth order, shading, quaternion and matrix maths, points that cannot project,
 * and depth-buffer bounds.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "imu/Painter3d.h"

namespace {

// Screen pixel (sx, sy) of a 100 x 100 image as a point for the identity transform.
Vector3 px(double sx, double sy, double z = 0) { return {sx / 50.0 - 1, sy / 50.0 - 1, z}; }

struct Canvas {
  QImage image{100, 100, QImage::Format_ARGB32};
  ZBuffer zbuffer{100, 100};
  Matrix4x4 identity;
  Rasterize raster{image, zbuffer, identity, identity};
  // The zero fill lets count and rows treat any non-zero pixel as drawn.
  Canvas() {
    image.fill(0);
    raster.r = raster.g = raster.b = 1;
  }
  int count() const {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) n += image.pixel(x, y) != 0;
    return n;
  }
  std::pair<int, int> rows() const {
    // {100, -1} comes back unchanged when no pixel is coloured.
    int lo = 100, hi = -1;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (image.pixel(x, y) != 0) {
          lo = std::min(lo, y);
          hi = std::max(hi, y);
        }
    return {lo, hi};
  }
};

const Vector3 kFacing{0, 0, -1};

TEST(SoftwarePainter, TrianglesColourTheirRowsExceptTheLastAndOnlyOneWindingDraws) {
  Canvas cw;
  cw.raster.drawTriangle(px(10, 10), px(60, 10), px(20, 20), kFacing);
  Canvas ccw;
  ccw.raster.drawTriangle(px(10, 10), px(20, 20), px(60, 10), kFacing);
  EXPECT_NE(cw.count() > 0, ccw.count() > 0);
  const Canvas& drawn = cw.count() > 0 ? cw : ccw;
  // The corners sit in rows 10, 10 and 20, yet row 20 stays empty.
  EXPECT_EQ(drawn.rows(), std::make_pair(10, 19));

  Canvas flat;  // every corner in one row
  // All three corners fall inside pixel row 30, so neither winding colours anything.
  flat.raster.drawTriangle(px(10, 30.2), px(60, 30.5), px(20, 30.9), kFacing);
  flat.raster.drawTriangle(px(10, 30.2), px(20, 30.9), px(60, 30.5), kFacing);
  EXPECT_EQ(flat.count(), 0);
}

TEST(SoftwarePainter, EqualDepthDoesNotOverwriteAndNearerDoes) {
  Canvas c;
  auto tri = [&](double z) {
    c.raster.drawTriangle(px(10, 10, z), px(60, 40, z), px(10, 40, z), kFacing);
    c.raster.drawTriangle(px(10, 10, z), px(10, 40, z), px(60, 40, z), kFacing);
  };
  c.raster.r = 1;
  c.raster.g = c.raster.b = 0;
  tri(0.5);
  const QRgb first = c.image.pixel(15, 35);
  ASSERT_NE(first, 0u);
  c.raster.g = 1;
  tri(0.5);
  EXPECT_EQ(c.image.pixel(15, 35), first);
  // Depth is 100000 - z·10000: the smaller depth (larger z) wins.
  tri(0.2);
  EXPECT_EQ(c.image.pixel(15, 35), first);
  tri(0.8);
  EXPECT_NE(c.image.pixel(15, 35), first);
}

TEST(SoftwarePainter, ShadingAndPacking) {
  Canvas c;
  // A negative shade gives a dim grey, full shade gives white and NaN gives black, each with alpha
  // 0xFF.
  EXPECT_EQ(c.raster.shadedColour(-0.5), 0xFF191919u);
  EXPECT_EQ(c.raster.shadedColour(1.0), 0xFFFFFFFFu);
  EXPECT_EQ(c.raster.shadedColour(NAN), 0xFF000000u);
}

TEST(SoftwarePainter, RotationMultiplicationAndProjection) {
  Quaternion q;
  // The axis is normalised first, so z is sin 45° rather than twice that.
  q.rotation({0, 0, 2}, M_PI / 2);
  EXPECT_EQ(q.x, 0.0);
  EXPECT_EQ(q.y, 0.0);
  EXPECT_FLOAT_EQ(float(q.z), 0.70710677f);
  EXPECT_FLOAT_EQ(float(q.w), 0.70710677f);
  Quaternion twice;
  twice.mult(q, q);  // 180° about z
  EXPECT_NEAR(twice.z, 1.0, 1e-7);
  EXPECT_NEAR(twice.w, 0.0, 1e-7);

  Matrix4x4 t;
  // m[12..14] carry the translation that multPos adds, so (1, 1, 1) becomes (2, 3, 4).
  t.m[12] = 1;
  t.m[13] = 2;
  t.m[14] = 3;
  Vector3 v{1, 1, 1};
  t.multPos(v);
  EXPECT_EQ(v.x, 2);
  EXPECT_EQ(v.y, 3);
  EXPECT_EQ(v.z, 4);
}

TEST(SoftwarePainter, PointsThatDoNotProjectAreSkipped) {
  // w' = 0: a projective row that vanishes at the corner.
  Matrix4x4 flat;
  flat.at(3, 3) = 0;
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(0);
  ZBuffer z(100, 100);
  Rasterize raster(image, z, flat, flat);
  raster.r = 1;
  raster.drawTriangle(px(10, 10), px(60, 40), px(10, 40), kFacing);
  raster.drawTriangle(px(10, 10), px(10, 40), px(60, 40), kFacing);
  QPainter painter(&image);
  Painter3d p3(painter, 100, 100);
  Quaternion nan;
  // A zero axis cannot be normalised, so its components come out NaN; putting one into the model
  // matrix keeps the line from projecting.
  nan.rotation({0, 0, 0}, 1.0);
  EXPECT_TRUE(std::isnan(nan.x));
  p3.model.m[0] = nan.x;
  p3.updateMatrix();
  p3.drawLine({0, 0, -3}, {1, 0, -3});
  painter.end();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(image.pixel(x, y), 0u);
}

TEST(SoftwarePainter, DepthBufferChecksItsIndexes) {
  ZBuffer z(4, 3);
  EXPECT_EQ(z.size, 12);
  // Fresh entries hold INT_MAX, so any first depth passes; index 12 is one past the end and reads
  // 0.
  EXPECT_EQ(z.get(11), 2147483647);
  EXPECT_EQ(z.get(12), 0);
  EXPECT_FALSE(z.set(-1, 5));
  EXPECT_TRUE(z.set(0, 5));
  EXPECT_EQ(z.get(0), 5);
}

}  // namespace
