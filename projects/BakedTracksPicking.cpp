/*
 * Supports two map interactions on baked tracks, both driven by the time widget's current window
 * and time. On a drag start, the pick layer finds each shown track whose position at the current
 * time lies within 3 units of the press, and hands out a BakedTrackPickObject. That object is
 * later asked for the point on the track, within the window, that is closest to the pointer,
 * together with the time interpolated there. The rectangle handler counts each shown track's fixes
 * inside a box, picks the track with the most, and then fits the map, sets the time region and
 * highlights that track. Every segment scan goes through limitedPointRange, which bounds the work.
 */
#include "projects/BakedTracksPicking.h"

#include "loading/StudyInterfaces.h"
#include "map/map_widget.h"
#include "map/mercator_projection.h"
#include "ozkwidgets/mouse_manager.h"
#include "timeviews/time_widget.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <iostream>
#include <limits>

std::string toISODate(int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toStdString();
}

std::pair<int64_t, int64_t> limitedPointRange(const BakedIndex& index, int64_t a, int64_t b) {
  const auto r = candidatePointRange(index, a, b);
  const int64_t n = r.second - r.first;
  // Fewer than 2 points give no segment, and more than 20,000 would make a pick too slow. Both
  // cases return {0, 0}, so the callers' loops run zero times.
  if (n < 2 || n > 20000) return {0, 0};
  return r;
}

BakedTrackPickObject::~BakedTrackPickObject() = default;

void BakedTrackPickObject::findClosestPoint(int64_t x, int64_t y, mercator_projection const& projection,
                                            double& distanceSquared, int64_t& timestamp, double& px, double& py) {
  // Starting at the largest double lets the first segment always win. With no usable segment,
  // distanceSquared stays at that maximum, timestamp stays 0, and px and py are left untouched.
  distanceSquared = std::numeric_limits<double>::max();
  timestamp = 0;
  const int64_t ws = time_.get_current_time_window_start(), we = time_.get_current_time_window_end();
  const auto [first, last] = limitedPointRange(track_.index(), ws, we);
  for (int64_t i = first; i + 1 < last; ++i) {
    const BakedPoint p = track_.point(i), q = track_.point(i + 1);
    // Only segments with both ends inside the current window are considered.
    if (p.time < ws || p.time > we || q.time < ws || q.time > we) continue;
    const double p0x = projection.lon_to_x(p.lon), p0y = projection.lat_to_y(p.lat);
    const double p1x = projection.lon_to_x(q.lon), p1y = projection.lat_to_y(q.lat);
    const double dx = p1x - p0x, dy = p1y - p0y, len2 = dx * dx + dy * dy;
    double u = 0;
    // u is the pointer's projection onto the segment, clamped to its ends, and a zero-length
    // segment uses its first point. For example, a segment (0,0)→(10,0) with the pointer at (4,3)
    // gives u = 40/100 = 0.4, the closest point (4,0), and d2 = 9.
    if (len2 > 0) u = std::min(1.0, std::max(0.0, ((x - p0x) * dx + (y - p0y) * dy) / len2));
    const double cx = p0x + u * dx, cy = p0y + u * dy;
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    if (d2 < distanceSquared) {
      distanceSquared = d2;
      // The time is interpolated at the same fraction. With p.time 1000, q.time 2000 and u 0.4,
      // the result is 1400.
      timestamp = int64_t(double(q.time - p.time) * u + double(p.time));
      px = cx;
      py = cy;
    }
  }
}

BakedTracksPickLayer::~BakedTracksPickLayer() = default;

void BakedTracksPickLayer::pick(mercator_projection const& projection, int64_t x, int64_t y, DragStartPickState& state) {
  const int64_t ws = time_.get_current_time_window_start(), we = time_.get_current_time_window_end();
  const int64_t t = time_.get_current_time();
  for (const BakedTrack* track : tracks_) {
    if (!studies_.isSensorEnabled(track->identity())) continue;
    const auto [first, last] = limitedPointRange(track->index(), ws, we);
    for (int64_t i = first; i + 1 < last; ++i) {
      const BakedPoint p = track->point(i), q = track->point(i + 1);
      // Only the segment whose time span contains the current time holds the track's position.
      if (!(p.time <= t && t <= q.time)) continue;
      // Equal times put the position on the first point.
      const double f = q.time > p.time ? double(t - p.time) / double(q.time - p.time) : 0.0;
      const double X = projection.lon_to_x(p.lon) + f * (projection.lon_to_x(q.lon) - projection.lon_to_x(p.lon));
      const double Y = projection.lat_to_y(p.lat) + f * (projection.lat_to_y(q.lat) - projection.lat_to_y(p.lat));
      // The accepted area is a square of ±3 projected units around the press. For a press at
      // (100,50), a position of (102.5,48) is accepted and (104,50) is not.
      if (x - 3 <= X && X <= x + 3 && y - 3 <= Y && Y <= y + 3) {
        std::cerr << "dragStart pick! " << std::endl;
        state.objects.push_back(std::make_unique<BakedTrackPickObject>(*track, time_));
      }
    }
  }
}

BakedTracksRectangleSelectionHandler::~BakedTracksRectangleSelectionHandler() = default;

std::map<int, BakedTracksRectangleSelectionHandler::Candidate> BakedTracksRectangleSelectionHandler::candidates(
    bounding_box const& box) {
  std::map<int, Candidate> out;
  int64_t tested = 0, intersects = 0, pointsTested = 0, pointsInside = 0;
  for (int i = 0; i < int(tracks_.size()); ++i) {
    const BakedTrack& track = *tracks_[size_t(i)];
    if (!studies_.isSensorEnabled(track.identity())) continue;
    // Kept in locals while the points are scanned; into the map once per track.
    Candidate c;
    c.track = i;
    for (const BakedIndexEntry& r : track.index().entries) {
      ++tested;
      // This is an overlap test between the chunk's stored extent and the rectangle, in the same
      // coordinates as the points' lon and lat. A chunk that does not overlap skips all its
      // points.
      if (!(box.xmin <= r.xMax && r.xMin <= box.xmax && box.ymin <= r.yMax && r.yMin <= box.ymax)) continue;
      ++intersects;
      pointsTested += r.count;
      // Chunks are laid out in fixed-size blocks, so a chunk's first point index is its number
      // times BakedIndex::kChunkPoints.
      const int64_t from = r.chunkNumber * BakedIndex::kChunkPoints;
      // A chunk whose extent lies inside the rectangle needs no test per point.
      const bool allInside = box.xmin <= r.xMin && r.xMax <= box.xmax && box.ymin <= r.yMin && r.yMax <= box.ymax;
      for (int64_t k = from; k < from + r.count; ++k) {
        const BakedPoint p = track.point(k);
        if (!allInside && !(box.xmin <= p.lon && p.lon <= box.xmax && box.ymin <= p.lat && p.lat <= box.ymax)) continue;
        // Candidate starts with earliest at INT64_MAX and latest at INT64_MIN, so the first
        // counted point sets both.
        ++c.count;
        c.earliest = std::min(c.earliest, p.time);
        c.latest = std::max(c.latest, p.time);
        c.box.extend(p.lon, p.lat);
      }
    }
    // Tracks with no point inside the rectangle are left out of the map, so a non-empty map means
    // at least one hit.
    if (c.count > 0) {
      pointsInside += c.count;
      out[i] = c;
    }
  }
  std::cerr << "countTested: " << tested << std::endl
            << "countIntersects: " << intersects << std::endl
            << "countPointsTested: " << pointsTested << std::endl
            << "countPointsIntersects: " << pointsInside << std::endl;
  return out;
}

void BakedTracksRectangleSelectionHandler::select(bounding_box const& box, MapSelectionPolicy, MapSelectionType) {
  std::cerr << "BakedTracksRectangleSelectionHandler::select" << std::endl;
  const std::map<int, Candidate> found = candidates(box);
  const Candidate* winner = nullptr;
  for (const auto& [pos, c] : found) {
    std::cerr << "candidate " << pos << ", count=" << c.count << ", min=" << toISODate(c.earliest)
              << ", max=" << toISODate(c.latest) << std::endl;
    // The map iterates by ascending track position and the comparison is strict, so on equal
    // counts the lowest position wins.
    if (!winner || c.count > winner->count) winner = &c;
  }
  if (!winner) return;
  if (map_) {
    // QPointer becomes null if the map widget is destroyed before a deferred zoom runs, and the
    // lambda checks it first.
    QPointer<map_widget> map(map_);
    // The winner's box is copied into the lambda because `found` is gone by the time a deferred
    // call runs.
    const bounding_box box = winner->box;
    const auto zoom = [map, box] {
      if (!map) return;
      map->fit_to(box);
      // After fitting the box, the zoom level is lowered twice.
      map->decrease_level();
      map->decrease_level();
    };
    // A selection arrives from the release of the drag, while the map still refuses to move
    // for the mouse cycle under way: the zoom waits until that cycle has ended.
    if (map_->mouseManager().active)
      QTimer::singleShot(0, map_, zoom);
    else
      zoom();
  }
  if (time_) {
    // The time region spans the winner's earliest to latest fix inside the rectangle, and the
    // current time moves to its start.
    time_->set_region_start_time(winner->earliest);
    time_->set_region_end_time(winner->latest);
    time_->set_current_time(nullptr, winner->earliest);
  }
  // tracks_ and the candidate positions share one indexing, so the winner's position names its
  // track here.
  studies_.highlightSensor(tracks_[size_t(winner->track)]->identity());
}
