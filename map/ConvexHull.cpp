/*
 * Turns a track's fixes into a hull and its area. hullInputPoints filters and thins the fixes,
 * convexHullLonLat builds the hull by monotone chain, and hullAreaKm2 sums fan triangles.
 * TrackHullCache keeps one result per track cache token and recomputes it when the time window
 * changes. A drawing pass calls get for each track and then endPass, which erases every entry not
 * asked for since the previous endPass.
 */
#include "map/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <QDebug>

#include "model/utils.h"

std::vector<LonLat> hullInputPoints(const MapTrackDataSource& source, int track, int64_t start, int64_t end,
                                    int* nonFinite) {
  std::vector<LonLat> kept;
  if (nonFinite) *nonFinite = 0;
  std::set<std::pair<int64_t, int64_t>> cells;
  const int n = source.getTrackNumPoints(track);
  for (int j = 0; j < n; ++j) {
    LonLat p;
    long long t = 0;
    source.getTrackPoint(track, j, p.lon, p.lat, t);
    if (t < start || t > end) continue;
    if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) {
      if (nonFinite) ++*nonFinite;
      continue;
    }
    // For example, longitude 12.345678 gives 123456.78, truncated to cell 123456.
    const std::pair<int64_t, int64_t> cell(static_cast<int64_t>(p.lon * 10000.), static_cast<int64_t>(p.lat * 10000.));
    // insert reports false for a cell already seen, so later fixes in the same cell are skipped.
    if (cells.insert(cell).second) kept.push_back(p);
  }
  return kept;
}

namespace {

// > 0 when o -> a -> b turns counter-clockwise.
double cross(const LonLat& o, const LonLat& a, const LonLat& b) {
  return (a.lon - o.lon) * (b.lat - o.lat) - (a.lat - o.lat) * (b.lon - o.lon);
}

}  // namespace

std::vector<LonLat> convexHullLonLat(std::vector<LonLat> points) {
  if (points.size() < 3) return {};
  std::sort(points.begin(), points.end(),
            [](const LonLat& a, const LonLat& b) { return a.lon < b.lon || (a.lon == b.lon && a.lat < b.lat); });
  // After sorting, exact duplicates are adjacent and unique removes them, so no zero-length edge
  // reaches the chain.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // Monotone chain: the lower chain west to east, then the upper one back.
  std::vector<LonLat> hull;
  hull.reserve(points.size() + 1);
  for (const LonLat& p : points) {
    while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  // The upper pass may not pop below this size, which keeps it from eating the finished lower
  // chain.
  const size_t lower = hull.size() + 1;
  // Runs from the second-to-last point down to the first; the last point is already the end of the
  // lower chain.
  for (size_t i = points.size() - 1; i-- > 0;) {
    while (hull.size() >= lower && cross(hull[hull.size() - 2], hull.back(), points[i]) <= 0) hull.pop_back();
    hull.push_back(points[i]);
  }
  hull.pop_back();  // the first point again
  // Start at the westernmost point, the northernmost of those.
  const auto first = std::min_element(hull.begin(), hull.end(), [](const LonLat& a, const LonLat& b) {
    return a.lon < b.lon || (a.lon == b.lon && a.lat > b.lat);
  });
  std::rotate(hull.begin(), first, hull.end());
  return hull;
}

double hullAreaKm2(const std::vector<LonLat>& h) {
  if (h.size() < 3) return 0;
  double area = 0;
  // A fan from h[0]: n vertices give n - 2 triangles.
  for (size_t j = 1; j + 1 < h.size(); ++j) {
    const double a = U_LonLatCalculateDistanceKmFast(h[0].lon, h[0].lat, h[j].lon, h[j].lat);
    const double b = U_LonLatCalculateDistanceKmFast(h[0].lon, h[0].lat, h[j + 1].lon, h[j + 1].lat);
    const double c = U_LonLatCalculateDistanceKmFast(h[j].lon, h[j].lat, h[j + 1].lon, h[j + 1].lat);
    const double s = (a + b + c) / 2;
    // A nearly flat triangle can round to a tiny negative product; it has no area.
    area += std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
  }
  return area;
}

const TrackHull& TrackHullCache::get(const MapTrackDataSource& source, int track, int64_t start, int64_t end) {
  const auto [it, inserted] = entries_.try_emplace(source.getTrackCacheToken(track).value());
  Entry& e = it->second;
  // A same-window repaint returns the stored hull and reads no fix; a new entry or a changed
  // window recomputes it.
  if (inserted || e.start != start || e.end != end) {
    e.start = start;
    e.end = end;
    int nonFinite = 0;
    e.hull.vertices = convexHullLonLat(hullInputPoints(source, track, start, end, &nonFinite));
    // Told once per track and count, not on every repaint of a new time window.
    if (nonFinite > 0 && nonFinite != e.loggedNonFinite)
      qWarning().noquote() << "convex hull of" << source.getTrackName(track) << ": left out" << nonFinite
                           << "fixes without a finite position";
    // Stored even when 0, so the same count appearing again after a clean window is logged again.
    e.loggedNonFinite = nonFinite;
    e.hull.areaKm2 = hullAreaKm2(e.hull.vertices);
  }
  // Marks the entry as kept for the next endPass.
  e.used = true;
  return e.hull;
}

// Entries used in this pass are kept and reset; the rest are erased.
void TrackHullCache::endPass() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.used) {
      it->second.used = false;
      ++it;
    } else {
      it = entries_.erase(it);
    }
  }
}
