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

// Values per point of baked tracks, computed a chunk of 4096 points at a time on first use and
// kept. Memory is bounded: when a request would pass the limit, everything kept so far is dropped.
template <typename V>
class BakedChunkCache {
 public:
  explicit BakedChunkCache(int64_t limitBytes) : limitBytes_(limitBytes) {}
  // The values (two per point, interleaved, indexed from point 0) of points [from, to) of
  // `track`, computing the chunks still missing with `compute(point, out)`.
  template <typename Compute>
  const V* values(const BakedTrack& track, int64_t from, int64_t to, Compute compute);
  void clear() {
    tracks_.clear();
    keptPoints_ = 0;
  }
  void setLimitBytes(int64_t bytes) { limitBytes_ = bytes; }
  int64_t keptBytes() const { return keptPoints_ * int64_t(2 * sizeof(V)); }

 private:
  struct Track {
    std::unique_ptr<V[]> xy;
    std::vector<bool> done;
  };
  std::map<const BakedTrack*, Track> tracks_;
  int64_t keptPoints_ = 0;
  int64_t limitBytes_;
};

class BakedTrackFractions {
 public:
  static constexpr int64_t kDefaultLimitBytes = int64_t(256) << 20;

  // Fractions (x, y) of points [from, to) of `track`, interleaved, indexed from point 0: the
  // returned array holds point i at [2i] and [2i + 1]. Valid until the next call, clear() or
  // destruction.
  const double* fractions(const BakedTrack& track, int64_t from, int64_t to, mercator_projection const& projection);
  void clear() { cache_.clear(); }
  void setLimitBytes(int64_t bytes) { cache_.setLimitBytes(bytes); }
  // Bytes of the fractions computed and kept.
  int64_t keptBytes() const { return cache_.keptBytes(); }

 private:
  BakedChunkCache<double> cache_{kDefaultLimitBytes};
  mercator_projection bounds_;
};

// The world pixels of a baked track's points at one zoom level, computed once per chunk of 4096
// points on first use and kept while the level stays: 8 bytes a point, so a repaint at the same
// level reads them instead of projecting again. Each coordinate is packed as 2 * floor(pixel)
// plus 1 when the pixel has a fractional part, which is all that truncating (pixel - origin)
// toward zero needs (origins within +-2^30, as any view of the world has). Memory is bounded as
// for the fractions.
class BakedTrackPixels {
 public:
  static constexpr int64_t kDefaultLimitBytes = int64_t(512) << 20;
  // The widest world (in pixels) whose pixels can be packed.
  static constexpr int64_t kLargestMap = int64_t(1) << 30;

  // Packed (x, y) of points [from, to) of `track`, interleaved, indexed from point 0. Valid until
  // the next call, clear() or destruction.
  const uint32_t* pixels(const BakedTrack& track, int64_t from, int64_t to, mercator_projection const& projection);
  void clear() { cache_.clear(); }
  void setLimitBytes(int64_t bytes) { cache_.setLimitBytes(bytes); }
  int64_t keptBytes() const { return cache_.keptBytes(); }

  // A world pixel (0 to 2^30 - 1 at the deepest level) packed.
  static uint32_t pack(double pixel) {
    const uint32_t whole = uint32_t(pixel);
    return whole * 2 + (double(whole) != pixel ? 1 : 0);
  }
  // truncate(pixel - origin) of a packed pixel: the screen coordinate the trail draws at.
  static int64_t screen(uint32_t packed, int64_t origin) {
    const int64_t whole = int64_t(packed >> 1);
    return whole >= origin ? whole - origin : whole + int64_t(packed & 1) - origin;
  }

 private:
  BakedChunkCache<uint32_t> cache_{kDefaultLimitBytes};
  mercator_projection projection_;
};
