/*
 * Checks the pure map geometry: how large the world is at each zoom level, how the Mercator
 * projection clamps and round-trips coordinates, how a screen window is split into tiles with
 * floor division, and when a bounding box counts as empty. The checks call the projection, window
 * and box code directly, with no widget involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "model/bounding_box.h"
#include "map/mercator_projection.h"

namespace {

// Only the level and its matching map size are set, which is enough for the lon/lat to pixel
// conversions below.
mercator_projection projectionAt(int level) {
  mercator_projection p;
  p.level = level;
  p.map_size = mercator_projection::mapSize(level);
  return p;
}

std::string printed(const bounding_box& b) {
  std::ostringstream os;
  os << b;
  return os.str();
}

}  // namespace

// The world is 256 pixels wide at level 0 and doubles with each level, so level 20 gives 256 *
// 2^20.
TEST(MapGeometry, MapSizeDoublesPerLevel) {
  EXPECT_EQ(mercator_projection::mapSize(0), 256);
  EXPECT_EQ(mercator_projection::mapSize(1), 512);
  EXPECT_EQ(mercator_projection::mapSize(20), 268435456);
}

TEST(MapGeometry, ProjectionClipsAtTheWorldEdges) {
  const mercator_projection p = projectionAt(0);
  // The projection clamps rather than wraps: the top clips to 0, and the bottom and right edges
  // clip to 255, one less than the map size.
  EXPECT_EQ(p.lat_to_y(90), 0.0);
  EXPECT_EQ(p.lat_to_y(85.05112878), 0.0);
  EXPECT_EQ(p.lat_to_y(-90), 255.0);
  EXPECT_DOUBLE_EQ(p.lat_to_y(0), 128.0);
  EXPECT_EQ(p.lon_to_x(-180), 0.0);
  EXPECT_EQ(p.lon_to_x(180), 255.0);
  EXPECT_EQ(p.lon_to_x(500), 255.0);  // no wrapping
  EXPECT_DOUBLE_EQ(p.lon_to_x(0), 128.0);
  EXPECT_EQ(p.x_to_lon(-5), -180.0);
  EXPECT_EQ(p.x_to_lon(0), -180.0);
  EXPECT_DOUBLE_EQ(p.y_to_lat(128), 0.0);
}

TEST(MapGeometry, ProjectionRoundTripsInsideTheWorld) {
  const mercator_projection p = projectionAt(12);
  const double cases[][2] = {{8.6821, 50.1109}, {-122.4194, 37.7749}, {151.2093, -33.8688}, {0.0, -80.0}};
  for (const auto& c : cases) {
    const double x = p.lon_to_x(c[0]);
    const double y = p.lat_to_y(c[1]);
    EXPECT_NEAR(p.x_to_lon(x), c[0], 1e-9) << c[0];
    EXPECT_NEAR(p.y_to_lat(y), c[1], 1e-9) << c[1];
  }
  // Frankfurt at level 12 lies in tile column 2146, row 1387.
  EXPECT_EQ(int64_t(std::floor(p.lon_to_x(8.6821) / 256)), 2146);
  // Level 12 is 1048576 pixels wide, so lon 8.6821 maps to about x 549572, and 549572 / 256 is
  // about 2146.8, which gives column 2146.
  EXPECT_EQ(int64_t(std::floor(p.lat_to_y(50.1109) / 256)), 1387);
}

// In a, the window origin is the centre minus half the size, so 10 - 50 = -40, which lies in tile
// floor(-40 / 256) = -1. In b, x = 1000 - 301 / 2 = 850 and x2 = 1278 / 256 = 4.
TEST(MapGeometry, TiledWindowUsesFloorDivision) {
  const tiled_window a = tiled_window::make(100, 100, 10, 10, 256);
  EXPECT_EQ(a.width, 100);
  EXPECT_EQ(a.x, -40);
  EXPECT_EQ(a.y, -40);
  EXPECT_EQ(a.x1, -1);
  EXPECT_EQ(a.y1, -1);
  EXPECT_EQ(a.x2, 0);
  EXPECT_EQ(a.y2, 0);

  // Odd sizes halve by truncation; the last tile reaches half a tile beyond the edge.
  const tiled_window b = tiled_window::make(301, 201, 1000, 600, 256);
  EXPECT_EQ(b.x, 850);
  EXPECT_EQ(b.y, 500);
  EXPECT_EQ(b.x1, 3);
  EXPECT_EQ(b.y1, 1);
  EXPECT_EQ(b.x2, (1000 + 150 + 128) / 256);
  EXPECT_EQ(b.y2, (600 + 100 + 128) / 256);

  EXPECT_EQ(floor_div(-256, 256), -1);
  // Plain C++ division would give -1 here, because it truncates toward zero.
  EXPECT_EQ(floor_div(-257, 256), -2);
  EXPECT_EQ(floor_div(255, 256), 0);

  int64_t wx = 0, wy = 0;
  // The world point is centre - half size + screen position: x = 0 - 50 + 10 = -40 and y = 99 - 50
  // + 10 = 59.
  screen_to_world(10, 10, 100, 100, 0, 99, wx, wy);
  EXPECT_EQ(wx, -40);
  EXPECT_EQ(wy, 59);
}

TEST(MapGeometry, BoundingBoxEmptyStateAndPrintedForm) {
  bounding_box b;
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(printed(b), "[bounding_box, empty]");
  // A NaN point is ignored, so the box stays empty until its first real point.
  b.extend(std::nan(""), std::nan(""));
  EXPECT_TRUE(b.isEmpty());
  b.extend(8.5, 47.25);
  EXPECT_FALSE(b.isEmpty());
  b.extend(-1, 50);
  EXPECT_EQ(printed(b), "[bounding_box, xmin=-1, ymin=47.25, xmax=8.5, ymax=50]");
  // An inverted range counts as empty, but a zero-area box at a single point does not.
  EXPECT_TRUE((bounding_box{1, 0, 0, 1}).isEmpty());
  EXPECT_FALSE((bounding_box{0, 0, 0, 0}).isEmpty());
}
