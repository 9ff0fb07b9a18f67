#pragma once
// The convex hull of a track's fixes inside a time window, in longitude and latitude, and its
// area on the sphere.
#include <cstdint>
#include <map>
#include <vector>

#include "map/MapTrackDataSource.h"

struct LonLat {
  double lon = 0;
  double lat = 0;
  bool operator==(const LonLat& o) const { return lon == o.lon && lat == o.lat; }
};

// The fixes of the track stamped within [start, end], the first of each 0.0001-degree cell
// (longitude and latitude times 10000, truncated), in track order. Reads every fix through
// the source. Fixes without a finite position are left out; nonFinite (may be null) gets
// their number within the window.
std::vector<LonLat> hullInputPoints(const MapTrackDataSource& source, int track, int64_t start, int64_t end,
                                    int* nonFinite = nullptr);

// The hull's vertices counter-clockwise (longitude east, latitude north), starting at the
// westernmost point (the northernmost of those). Points on an edge are not vertices; points
// all on one line give the line's two ends. Fewer than 3 points give no hull. O(n log n).
std::vector<LonLat> convexHullLonLat(std::vector<LonLat> points);

// The sum of Heron's formula over the fan triangles (h[0], h[j], h[j+1]) with great-circle
// sides, in km²; 0 for fewer than 3 vertices.
double hullAreaKm2(const std::vector<LonLat>& hull);

struct TrackHull {
  std::vector<LonLat> vertices;
  double areaKm2 = 0;
};

// Hulls by track cache token and time window: a repaint at the same time (panning, zooming)
// reads no fix. Entries whose token was not asked for in the last pass are dropped by
// endPass(), so stale states of a track do not pile up.
class TrackHullCache {
 public:
  const TrackHull& get(const MapTrackDataSource& source, int track, int64_t start, int64_t end);
  void endPass();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int64_t start = 0;
    int64_t end = 0;
    TrackHull hull;
    bool used = false;
    int loggedNonFinite = 0;
  };
  std::map<int64_t, Entry> entries_;
};
