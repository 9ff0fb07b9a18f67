#pragma once
// One track projected to integer world pixels at one zoom level, and the process-wide cache
// that hands these records to the track layers, the pick layer and the pick objects.
//
// Consecutive fixes on the same world pixel are dropped (the track's first and last fix are
// always kept), so a paint costs in proportion to the pixels a track covers; per 1000 kept
// points a box over the chunk's segments lets readers skip stretches that cannot be seen.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "map/MapTrackDataSource.h"
#include "model/bounding_box.h"
#include "map/mercator_projection.h"

// A track's fixes read once from its source, with their places in the world square
// (mercator_projection::lon_to_fraction and lat_to_fraction): every level's pixels follow
// from these by one multiplication, exactly as the projection computes them, so a zoom step
// does not read the track again. Fixes whose coordinates are not finite are left out.
class ProjectedTrack {
 public:
  ProjectedTrack(mercator_projection const& projection, MapTrackDataSource const& source, int track);

  mercator_projection bounds;  // the projection whose bounds the fractions were taken with
  int numPoints = 0;           // the source track's points, finite or not
  // Parallel, in track order: fractions, timestamp in ms, index in the source track, and the
  // colours when the source gives them with the track's data (else empty).
  std::vector<double> fx;
  std::vector<double> fy;
  std::vector<int64_t> timestamps;
  std::vector<int> indices;
  std::vector<uint32_t> colors;
};

class OptimizedDrawData {
 public:
  static constexpr int kChunkSize = 1000;

  // Reads every point of the track once. Fixes whose coordinates are not finite have no
  // pixel and are left out.
  OptimizedDrawData(mercator_projection const& projection, MapTrackDataSource const& source, int track);
  // The same from a track read before; its bounds must be the projection's.
  OptimizedDrawData(mercator_projection const& projection, ProjectedTrack const& track);

  // Parallel, in track order: world pixel (truncated toward zero), timestamp in ms and the
  // point's index in the source track (for its colour and attributes).
  std::vector<int64_t> xs;
  std::vector<int64_t> ys;
  std::vector<int64_t> timestamps;
  std::vector<int> indices;
  // The kept points' colours (0xFFRRGGBB) when the source gives them with the track's data
  // (MapTrackDataSource::getTrackPointColors), else empty.
  std::vector<uint32_t> colors;
  // Chunk c covers kept points 1000c .. min(1000c + 1000, m - 1); a chunk without a
  // segment (a single last point) keeps the empty box.
  std::vector<bounding_box> chunkBoxes;
};

// Records by (track cache token, zoom level). The token alone is not enough: two maps at
// different levels (the main map and a report map) read the same track, and neither may see
// the other's pixels. The records of the two most recently used levels are kept, so two maps
// do not throw each other's records away on every paint; a lookup at a third level drops the
// records of the level used longest ago, stale tokens with them. The tracks read for the
// records (ProjectedTrack, by token) are kept as long as a record of their token is.
class OptimizedDrawDataCache {
 public:
  static constexpr size_t kKeptLevels = 2;

  // The record of the track at the projection's level, built on a miss. The cache owns it;
  // the pointer stays valid until a lookup at a level that drops this record's level.
  OptimizedDrawData* get(mercator_projection const& projection, MapTrackDataSource const& source, int track);
  // Builds the missing records of these tracks at the projection's level, side by side on
  // several threads when the source allows concurrent reads of different tracks, so the get
  // calls that follow find them. An exception of a read is passed on after all threads ended.
  void prefetch(mercator_projection const& projection, MapTrackDataSource const& source, const std::vector<int>& tracks);

  void clear();
  size_t size() const { return records_.size(); }
  // Levels with records, most recently used first.
  const std::vector<int>& levels() const { return levels_; }

  // The one cache of the process. GUI thread only.
  static OptimizedDrawDataCache& global();

 private:
  void useLevel(int level);
  std::shared_ptr<const ProjectedTrack> projected(int64_t token, mercator_projection const& projection) const;
  void keep(int64_t token, const std::shared_ptr<const ProjectedTrack>& track);

  std::map<std::pair<int64_t, int>, std::unique_ptr<OptimizedDrawData>> records_;  // (token, level)
  std::map<int64_t, std::shared_ptr<const ProjectedTrack>> projected_;             // by token
  std::vector<int> levels_;
};

// OptimizedDrawDataCache::global().get(projection, source, track).
OptimizedDrawData* get_optimized_draw_data(mercator_projection const& projection, MapTrackDataSource const& source,
                                           int track);
