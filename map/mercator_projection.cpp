/*
 * Implements the web-Mercator conversions between degrees and world pixels of one level, and the
 * tile window of a widget. Positions become level-independent fractions, which are then scaled and
 * clipped.
 */
#include "map/mercator_projection.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double mercator_projection::clip(double n, double lo, double hi) { return std::min(std::max(n, lo), hi); }

int64_t mercator_projection::mapSize(int level) { return int64_t(256) << level; }

double mercator_projection::lon_to_fraction(double lon) const { return (clip(lon, lon_min, lon_max) + 180.) / 360.; }

double mercator_projection::lat_to_fraction(double lat) const {
  const double s = std::sin(clip(lat, lat_min, lat_max) * kPi / 180.);
  // At the equator s = 0 gives 0.5; at lat_max the fraction is about 0, so the world is square.
  return 0.5 - std::log((1. + s) / (1. - s)) / (4. * kPi);
}

double mercator_projection::fraction_to_pixel(double fraction) const {
  const double m = double(map_size);
  return clip(fraction * m, 0., m - 1.);
}

double mercator_projection::lon_to_x(double lon) const { return fraction_to_pixel(lon_to_fraction(lon)); }

double mercator_projection::lat_to_y(double lat) const { return fraction_to_pixel(lat_to_fraction(lat)); }

double mercator_projection::x_to_lon(double x) const {
  const double m = double(map_size);
  return (clip(x, 0., m - 1.) / m - 0.5) * 360.;
}

double mercator_projection::y_to_lat(double y) const {
  const double m = double(map_size);
  const double yc = clip(y, 0., m - 1.);
  return 90. - 360. * std::atan(std::exp(-(0.5 - yc / m) * 2. * kPi)) / kPi;
}

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Integer division truncates towards zero, so the result is lowered by one when there is a
  // remainder and the signs differ: -1 / 256 gives -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

tiled_window tiled_window::make(int w, int h, int64_t cx, int64_t cy, int tileSize) {
  tiled_window t;
  t.width = w;
  t.height = h;
  t.x = cx - w / 2;
  t.y = cy - h / 2;
  t.x1 = floor_div(t.x, tileSize);
  t.y1 = floor_div(t.y, tileSize);
  // Example: w = 800, cx = 1000, tile 256 give x = 600, x1 = 2, and x2 = 1528 / 256 = 5.
  t.x2 = floor_div(cx + w / 2 + tileSize / 2, tileSize);
  t.y2 = floor_div(cy + h / 2 + tileSize / 2, tileSize);
  return t;
}
