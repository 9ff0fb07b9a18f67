#include "mainwindow/MapFollow.h"

#include "map/MapTrackDataSource.h"

bool interpolateTrack(const MapTrackDataSource& source, int track, int64_t t, double& lon, double& lat) {
  const int n = source.getTrackNumPoints(track);
  if (n == 0) return false;
  struct Point {
    double lon = 0;
    double lat = 0;
    long long t = 0;
  };
  const auto read = [&](int i) {
    Point p;
    source.getTrackPoint(track, i, p.lon, p.lat, p.t);
    return p;
  };
  if (t < read(0).t || t > read(n - 1).t) return false;
  // The first fix stamped t or later; it exists, and unless it is stamped t, one before it
  // is stamped earlier than t.
  int lo = 0;
  int hi = n - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (read(mid).t < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  const Point b = read(lo);
  if (b.t == t) {
    lon = b.lon;
    lat = b.lat;
    return true;
  }
  const Point a = read(lo - 1);
  const double f = static_cast<double>(t - a.t) / static_cast<double>(b.t - a.t);
  lon = a.lon + (b.lon - a.lon) * f;
  lat = a.lat + (b.lat - a.lat) * f;
  return true;
}

void mapFollowStep(int& count, double& storedLon, double& storedLat, double smoothing, bool playback, double& lon,
                   double& lat) {
  if (!playback) return;
  if (count == 0) {
    storedLon = lon;
    storedLat = lat;
  } else {
    storedLon += (lon - storedLon) * smoothing;
    storedLat += (lat - storedLat) * smoothing;
    lon = storedLon;
    lat = storedLat;
  }
  ++count;
}
