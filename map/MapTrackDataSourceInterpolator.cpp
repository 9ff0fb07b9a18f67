#include "map/MapTrackDataSourceInterpolator.h"

#include <iostream>

#include "map/MapTrackDataSource.h"
#include "map/mercator_projection.h"

Interpolator::~Interpolator() = default;

MapTrackDataSourceInterpolator::MapTrackDataSourceInterpolator(const MapTrackDataSource* source, int track)
    : source_(source), track_(track) {}

bool MapTrackDataSourceInterpolator::interpolate(long long t, double& lon, double& lat) {
  return interpolateBinSearch(t, lon, lat);
}

bool MapTrackDataSourceInterpolator::interpolateBinSearch(long long t, double& lon, double& lat) const {
  const int n = source_->getTrackNumPoints(track_);
  if (n < 2) return false;
  struct Fix {
    double lon = 0;
    double lat = 0;
    long long t = 0;
  };
  const auto read = [&](int i) {
    Fix f;
    source_->getTrackPoint(track_, i, f.lon, f.lat, f.t);
    return f;
  };
  int lo = 0;
  int hi = n - 1;
  if (t < read(lo).t || t > read(hi).t) return false;
  // Invariant: ts(lo) <= t <= ts(hi). A sorted track needs at most log2(n) halvings; more
  // means the timestamps are out of order.
  int halvings = 0;
  while (hi - lo > 1) {
    if (++halvings > n / 2) {
      std::cerr << "search exhausted" << std::endl;
      return false;
    }
    const int mid = lo + (hi - lo) / 2;
    if (t < read(mid).t)
      hi = mid;
    else
      lo = mid;
  }
  const Fix a = read(lo);
  const Fix b = read(hi);
  // A time on a fix gives the fix as stored, untouched by the projection's round trip; of two
  // fixes stamped alike, the later.
  if (t == b.t || t == a.t) {
    const Fix& on = t == b.t ? b : a;
    lon = on.lon;
    lat = on.lat;
    return true;
  }
  // Linear in pixels is the same line at every level; a deep level keeps the projection's clip
  // at the world's last pixel (1.4 degrees of longitude at level 0) below a millimetre.
  mercator_projection p;
  p.level = 24;
  p.map_size = mercator_projection::mapSize(p.level);
  const double ax = p.lon_to_x(a.lon);
  const double ay = p.lat_to_y(a.lat);
  const double bx = p.lon_to_x(b.lon);
  const double by = p.lat_to_y(b.lat);
  const double f = static_cast<double>(t - a.t) / static_cast<double>(b.t - a.t);
  lon = p.x_to_lon(ax + (bx - ax) * f);
  lat = p.y_to_lat(ay + (by - ay) * f);
  return true;
}
