#pragma once
#include <cstdint>

// Spherical web-Mercator projection of one zoom level: the world is a square of
// map_size pixels, x eastwards from the antimeridian, y southwards from the northern
// limit. Callers fill the record with the defaults and set level and map_size together:
//   mercator_projection p; p.level = z; p.map_size = mercator_projection::mapSize(z);
struct mercator_projection {
  double lat_min = -85.05112878;
  double lat_max = 85.05112878;
  double lon_min = -180.;
  double lon_max = 180.;
  int level = 0;
  int64_t map_size = 256;

  static double clip(double n, double lo, double hi);
  static int64_t mapSize(int level);

  // Results are clipped to 0 .. map_size - 1; there is no wrapping at the antimeridian.
  // Each is its fraction below scaled by map_size (a power of two, so the product is exact)
  // and clipped: the fractions of a track serve every level.
  double lon_to_x(double lon) const;
  double lat_to_y(double lat) const;
  // The position within the world square (0 .. 1 when inside), independent of the level.
  double lon_to_fraction(double lon) const;
  double lat_to_fraction(double lat) const;
  // A fraction scaled to this level's pixels and clipped as lon_to_x and lat_to_y clip.
  double fraction_to_pixel(double fraction) const;
  // Same bounds, so the same fractions.
  bool sameBounds(mercator_projection const& o) const {
    return lat_min == o.lat_min && lat_max == o.lat_max && lon_min == o.lon_min && lon_max == o.lon_max;
  }
  double x_to_lon(double x) const;
  double y_to_lat(double y) const;
};

// The part of the world square a widget shows and the tiles it touches. Tile indices may
// lie outside 0 .. 2^level - 1; painters wrap columns and skip rows.
struct tiled_window {
  int width = 0;
  int height = 0;
  int64_t x = 0;   // world pixel at the widget's top-left corner
  int64_t y = 0;
  int64_t x1 = 0;  // first tile column and row touched
  int64_t y1 = 0;
  int64_t x2 = 0;  // last tile column and row touched, inclusive
  int64_t y2 = 0;

  // The window of a w x h widget centred on world pixel (cx, cy). The last tile reaches
  // half a tile beyond the right and bottom edges so a partly visible tile is included.
  static tiled_window make(int w, int h, int64_t cx, int64_t cy, int tileSize);
};

// The map's level state; layers read only tile_size and level.
struct tiled_env {
  int min_level = 0;
  int max_level = 20;
  int tile_size = 256;
  int level = 0;
};

// Current level, world pixel at the top-left corner and widget size, truncated to int.
struct utils_screen {
  int level = 0;
  int xofs = 0;
  int yofs = 0;
  int xsize = 0;
  int ysize = 0;
};

// Division rounding towards minus infinity (tile indices of negative world pixels).
int64_t floor_div(int64_t a, int64_t b);

// World pixel under widget pixel (sx, sy) of a w x h widget centred on (cx, cy).
inline void screen_to_world(int64_t cx, int64_t cy, int w, int h, int sx, int sy, int64_t& wx, int64_t& wy) {
  wx = cx + sx - w / 2;
  wy = cy + sy - h / 2;
}
