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

class OptimizedDrawData {
 public:
  static constexpr int kChunkSize = 1000;

  // Reads every point of the track once. Fixes whose coordinates are not finite have no
  // pixel and are left out.
  OptimizedDrawData(mercator_projection const& projection, MapTrackDataSource const& source, int track);

  // Parallel, in track order: world pixel (truncated toward zero), timestamp in ms and the
  // point's index in the source track (for its colour and attributes).
  std::vector<int64_t> xs;
  std::vector<int64_t> ys;
  std::vector<int64_t> timestamps;
  std::vector<int> indices;
  // Chunk c covers kept points 1000c .. min(1000c + 1000, m - 1); a chunk without a
  // segment (a single last point) keeps the empty box.
  std::vector<bounding_box> chunkBoxes;
};

// Records by (track cache token, zoom level). The token alone is not enough: two maps at
// different levels (the main map and a report map) read the same track, and neither may see
// the other's pixels. The records of the two most recently used levels are kept, so two maps
// do not throw each other's records away on every paint; a lookup at a third level drops the
// records of the level used longest ago, stale tokens with them.
class OptimizedDrawDataCache {
 public:
  static constexpr size_t kKeptLevels = 2;

  // The record of the track at the projection's level, built on a miss. The cache owns it;
  // the pointer stays valid until a lookup at a level that drops this record's level.
  OptimizedDrawData* get(mercator_projection const& projection, MapTrackDataSource const& source, int track);

  void clear();
  size_t size() const { return records_.size(); }
  // Levels with records, most recently used first.
  const std::vector<int>& levels() const { return levels_; }

  // The one cache of the process. GUI thread only.
  static OptimizedDrawDataCache& global();

 private:
  void useLevel(int level);

  std::map<std::pair<int64_t, int>, std::unique_ptr<OptimizedDrawData>> records_;  // (token, level)
  std::vector<int> levels_;
};

// OptimizedDrawDataCache::global().get(projection, source, track).
OptimizedDrawData* get_optimized_draw_data(mercator_projection const& projection, MapTrackDataSource const& source,
                                           int track);
