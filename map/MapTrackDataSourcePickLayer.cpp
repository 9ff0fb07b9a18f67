/*
 * Turns map clicks and boxes into times and tracks. Picks work on the cached draw data, in world
 * pixels at the projection's level, while rectangle selection works on the source's own longitude
 * and latitude fixes. Picks test each segment of each enabled track with closestOnSegment and turn
 * the fraction along the segment into a time with timeAt. A drag start yields pick objects that
 * keep only the source and a track index, and findClosestPoint later rescans that track, using the
 * per-chunk boxes to skip distant chunks. select() gathers the fixes inside the box into ranges
 * and sends them to the time widget.
 */
#include "map/MapTrackDataSourcePickLayer.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <vector>

#include "map/MapTrackDataSource.h"
#include "map/OptimizedDrawData.h"
#include "map/TrackPosition.h"
#include "model/utils.h"
#include "timeviews/TimeHubMath.h"
#include "timeviews/time_widget.h"

namespace {

// The point of segment a-b closest to p, as the fraction f along it; a zero-length segment
// gives its first point.
struct Closest {
  // Fraction along a-b, from 0 to 1.
  double f;
  double x;
  double y;
  // Squared distance from p to the closest point (x, y), in the units of the input.
  double distanceSquared;
};

// Projects p onto the line through a and b, then clamps the result to the segment. With a (0,0), b
// (10,0) and p (4,3): length is 100, f is 0.4, the closest point is (4,0) and the squared distance
// is 9. With p (-5,2), f clamps to 0 and the closest point is a.
Closest closestOnSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double length = dx * dx + dy * dy;
  double f = 0;
  if (length != 0) f = std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0, 1.0);
  const double cx = ax + f * dx;
  const double cy = ay + f * dy;
  return {f, cx, cy, (cx - x) * (cx - x) + (cy - y) * (cy - y)};
}

// Linear time between points k and k+1, so k+1 must be a valid index: timestamps 1000 and 2000
// with f 0.4 give 1400. The product is truncated toward zero.
int64_t timeAt(const OptimizedDrawData& d, size_t k, double f) {
  return d.timestamps[k] + int64_t(f * double(d.timestamps[k + 1] - d.timestamps[k]));
}

// Squared distance from (x, y) to the box, 0 inside it.
double boxDistanceSquared(const bounding_box& box, double x, double y) {
  // On each axis the largest of the three values is the gap outside the box, or 0 between its
  // bounds: a box with x from 0 to 10 and x = 14 gives dx = 4.
  const double dx = std::max({box.xmin - x, 0.0, x - box.xmax});
  const double dy = std::max({box.ymin - y, 0.0, y - box.ymax});
  return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pick layer

MapTrackDataSourcePickLayer::MapTrackDataSourcePickLayer(MapTrackDataSource* source, time_widget* timeWidget)
    : source_(source), timeWidget_(timeWidget) {}

MapTrackDataSourcePickLayer::~MapTrackDataSourcePickLayer() = default;

void MapTrackDataSourcePickLayer::pick(mercator_projection const& projection, int64_t x, int64_t y,
                                       PickState& state) {
  std::cerr << "MapTrackDataSourcePickLayer::pick " << static_cast<const void*>(this) << std::endl;
  // Brings the track list up to date before it is counted and indexed.
  source_->prepare();
  const double mx = double(x);
  const double my = double(y);
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    // Cached draw data at the projection's level, in the same world pixels as x and y.
    const OptimizedDrawData& d = *get_optimized_draw_data(projection, *source_, i);
    const size_t m = d.xs.size();
    if (m < 2) continue;
    for (size_t k = 0; k + 1 < m; ++k) {
      const Closest c = closestOnSegment(mx, my, double(d.xs[k]), double(d.ys[k]), double(d.xs[k + 1]),
                                         double(d.ys[k + 1]));
      // A square window of 3 pixels on each side, not a circle. A click on a vertex shared by two
      // segments passes for both, adding two entries.
      if (c.x < mx - 3 || c.x > mx + 3 || c.y < my - 3 || c.y > my + 3) continue;
      std::cerr << "pick!" << std::endl;
      // The time and position are those of the closest point on the segment, not of the nearest
      // fix.
      state.timestamps.push_back(timeAt(d, k, c.f));
      state.longitudes.push_back(projection.x_to_lon(c.x));
      state.latitudes.push_back(projection.y_to_lat(c.y));
      state.groupingNames.push_back(source_->getTrackName(i).toStdString());
    }
  }
}

void MapTrackDataSourcePickLayer::pick(mercator_projection const& projection, int64_t x, int64_t y,
                                       DragStartPickState& state) {
  // Unlike the other pick, this tests the track's position at the hub's current time, not the
  // closest point to the click.
  const int64_t t = timeWidget_->get_current_time();
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    const OptimizedDrawData& d = *get_optimized_draw_data(projection, *source_, i);
    double px = 0, py = 0;
    // Tracks for which trackPositionAt reports no position at that time are skipped.
    if (!trackPositionAt(d, t, px, py)) continue;
    if (px < double(x) - 3 || px > double(x) + 3 || py < double(y) - 3 || py > double(y) + 3) continue;
    std::cerr << "dragStart pick! " << std::endl;
    // The object holds only the track index, which findClosestPoint later checks against the
    // current track count.
    state.objects.push_back(std::make_unique<PickObjectMapTrackDataSource>(source_, i));
  }
}

// ---------------------------------------------------------------------------------------
// Pick object

PickObjectMapTrackDataSource::PickObjectMapTrackDataSource(MapTrackDataSource* source, int track)
    : source_(source), track_(track) {}

PickObjectMapTrackDataSource::~PickObjectMapTrackDataSource() = default;

void PickObjectMapTrackDataSource::findClosestPoint(int64_t x, int64_t y, mercator_projection const& projection,
                                                    double& distanceSquared, int64_t& timestamp, double& px,
                                                    double& py) {
  // Starts at the largest double so the first scanned segment always wins; if no segment is
  // scanned, timestamp stays 0 and px, py are left unchanged.
  distanceSquared = std::numeric_limits<double>::max();
  timestamp = 0;
  // The track list may have been rebuilt since the drag started.
  if (track_ < 0 || track_ >= source_->getNumTracks()) return;
  const OptimizedDrawData& d = *get_optimized_draw_data(projection, *source_, track_);
  const size_t m = d.xs.size();
  const double mx = double(x);
  const double my = double(y);
  for (size_t c = 0; c < d.chunkBoxes.size(); ++c) {
    const bounding_box& box = d.chunkBoxes[c];
    // A track with one point gives an empty box, which also keeps the m - 2 below from wrapping
    // around.
    if (box.isEmpty()) continue;  // a chunk without a segment
    // No segment of the chunk can come closer than its box.
    if (boxDistanceSquared(box, mx, my) > distanceSquared) continue;
    // Chunk c covers segments c * kChunkSize through kChunkSize - 1 further on, with the last
    // chunk cut at m - 2, the final segment, matching how the boxes were built.
    const size_t first = c * size_t(OptimizedDrawData::kChunkSize);
    const size_t last = std::min(first + size_t(OptimizedDrawData::kChunkSize) - 1, m - 2);
    for (size_t k = first; k <= last; ++k) {
      const Closest s =
          closestOnSegment(mx, my, double(d.xs[k]), double(d.ys[k]), double(d.xs[k + 1]), double(d.ys[k + 1]));
      // Only a strictly smaller distance replaces the best, so on ties the earlier segment stays
      // and a NaN distance never wins.
      if (!(s.distanceSquared < distanceSquared)) continue;
      distanceSquared = s.distanceSquared;
      timestamp = timeAt(d, k, s.f);
      px = s.x;
      py = s.y;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Rectangle selection

MapTrackDataSourceRectangleSelectionHandler::MapTrackDataSourceRectangleSelectionHandler(
    MapTrackDataSource* source, time_widget* timeWidget, TimeClient* client)
    : source_(source), timeWidget_(timeWidget), client_(client) {}

MapTrackDataSourceRectangleSelectionHandler::~MapTrackDataSourceRectangleSelectionHandler() = default;

void MapTrackDataSourceRectangleSelectionHandler::select(bounding_box const& box, MapSelectionPolicy policy,
                                                         MapSelectionType type) {
  std::cerr << "MapTrackDataSourceRectangleSelectionHandler::select: " << box << ", policy=" << int(policy)
            << std::endl;
  // Fixes are read through the source, so smoothing applies and the box is compared in longitude
  // and latitude.
  source_->prepare();
  int64_t total = 0;
  int64_t count = 0;
  // Starts inverted, so max < min afterwards means no fix was inside the box.
  time_range overall{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  std::vector<time_range> runs;
  bool inRun = false;
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    // A run never joins the last fix of one track with the first fix of the next.
    inRun = false;
    const int n = source_->getTrackNumPoints(i);
    for (int j = 0; j < n; ++j) {
      double lon = 0, lat = 0;
      long long t = 0;
      source_->getTrackPoint(i, j, lon, lat, t);
      ++total;
      // Bounds are inclusive; a NaN coordinate fails every comparison, counts as outside and ends
      // the run.
      const bool inside = box.xmin <= lon && lon <= box.xmax && box.ymin <= lat && lat <= box.ymax;
      if (!inside) {
        inRun = false;
        continue;
      }
      ++count;
      overall.min = std::min<int64_t>(overall.min, t);
      overall.max = std::max<int64_t>(overall.max, t);
      // After an outside fix or at the start of a track, a new run begins at t; min and max then
      // widen it, so the range holds even when times are out of order.
      if (!inRun) runs.push_back(time_range{t, t});
      time_range& run = runs.back();
      run.min = std::min<int64_t>(run.min, t);
      run.max = std::max<int64_t>(run.max, t);
      inRun = true;
    }
  }
  std::cerr << "total: " << total << std::endl;
  std::cerr << "count: " << count << std::endl;

  std::vector<time_range> ranges;
  // Policy 0 widens the range by 1 on each side with saturating arithmetic, so extreme times
  // cannot overflow: fixes at 1000 and 5000 give 999 to 5001. Policy 1 sends the runs unwidened,
  // so a run of one fix is t to t.
  if (policy == 0) {
    std::cerr << "timeRange: " << overall << std::endl;
    if (overall.max >= overall.min)
      ranges.push_back(
          time_range{timemath::saturatingSub(overall.min, 1), timemath::saturatingAdd(overall.max, 1)});
  } else if (policy == 1) {
    std::cerr << "segments:" << std::endl;
    for (const time_range& r : runs) std::cerr << " " << r << std::endl;
    ranges = std::move(runs);
  } else {
    // Any other policy returns without sending a selection.
    return;
  }
  // Type 1 adds the new ranges to the stored selection and merges any overlaps; any other type
  // replaces the stored selection.
  if (type == 1) {
    ranges.insert(ranges.end(), timeWidget_->selection.begin(), timeWidget_->selection.end());
    time_range::mergeInPlace(ranges);
  }
  timeWidget_->receive_time_selection_range(client_, std::move(ranges));
}
