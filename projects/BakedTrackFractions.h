#pragma once
// The web-Mercator fractions of a baked track's points, computed once per chunk of 4096 points
// on first use and kept: a paint then only scales them to the level's pixels, which gives the
// same values as projecting each point again (the projection scales the same fraction).
// Memory is bounded: when a request would pass the limit, everything kept so far is dropped.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "map/mercator_projection.h"

class BakedTrack;

class BakedTrackFractions {
 public:
  static constexpr int64_t kDefaultLimitBytes = int64_t(256) << 20;

  // Fractions (x, y) of points [from, to) of `track`, interleaved, indexed from point 0: the
  // returned array holds point i at [2i] and [2i + 1]. Valid until the next call, clear() or
  // destruction.
  const double* fractions(const BakedTrack& track, int64_t from, int64_t to, mercator_projection const& projection);
  void clear();
  void setLimitBytes(int64_t bytes) { limitBytes_ = bytes; }
  // Bytes of the fractions computed and kept.
  int64_t keptBytes() const { return keptPoints_ * 16; }

 private:
  struct Track {
    std::unique_ptr<double[]> xy;
    std::vector<bool> done;
  };
  std::map<const BakedTrack*, Track> tracks_;
  mercator_projection bounds_;
  int64_t keptPoints_ = 0;
  int64_t limitBytes_ = kDefaultLimitBytes;
};
