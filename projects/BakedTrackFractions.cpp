/*
 * Fills per-point caches for baked tracks. values() clamps the request to the track, drops every
 * kept chunk when the missing ones would pass the byte limit, and then computes each missing chunk
 * once through the given callable. fractions() and pixels() first clear their cache when the
 * projection changes, then pass values() a callable that writes two values per point.
 */
#include "projects/BakedTrackFractions.h"

#include <algorithm>

#include "projects/BakedTrack.h"

template <typename V>
template <typename Compute>
const V* BakedChunkCache<V>::values(const BakedTrack& track, int64_t from, int64_t to, Compute compute) {
  const int64_t n = track.size();
  if (from < 0) from = 0;
  if (to > n) to = n;
  const int64_t c0 = from / BakedIndex::kChunkPoints;
  // Rounds up so a partial chunk is covered: with 4096-point chunks, to = 5000 gives c1 = 2, which
  // includes chunk 1 (points 4096 to 8191).
  const int64_t c1 = (to + BakedIndex::kChunkPoints - 1) / BakedIndex::kChunkPoints;
  // Drop everything kept when the chunks still missing would not fit.
  int64_t missing = 0;
  const auto it = tracks_.find(&track);
  // A track with nothing kept counts every chunk in the range as missing.
  for (int64_t c = c0; c < c1; ++c) missing += it == tracks_.end() || !it->second.done[size_t(c)];
  if ((keptPoints_ + missing * BakedIndex::kChunkPoints) * int64_t(2 * sizeof(V)) > limitBytes_) clear();
  Track& t = tracks_[&track];
  if (!t.xy) {
    // Left uninitialised: only the chunks a paint needs are ever touched.
    t.xy.reset(new V[size_t(2 * n > 0 ? 2 * n : 1)]);
    t.done.assign(size_t((n + BakedIndex::kChunkPoints - 1) / BakedIndex::kChunkPoints), false);
  }
  for (int64_t c = c0; c < c1; ++c) {
    if (t.done[size_t(c)]) continue;
    const int64_t a = c * BakedIndex::kChunkPoints;
    // The last chunk is cut at n, so it may hold fewer than 4096 points, and keptPoints_ counts
    // only those.
    const int64_t b = std::min(n, a + BakedIndex::kChunkPoints);
    for (int64_t i = a; i < b; ++i) compute(track.point(i), &t.xy[size_t(2 * i)]);
    t.done[size_t(c)] = true;
    keptPoints_ += b - a;
  }
  // The array is indexed from point 0, not from `from`; only chunks c0 to c1 - 1 are sure to be
  // filled.
  return t.xy.get();
}

const double* BakedTrackFractions::fractions(const BakedTrack& track, int64_t from, int64_t to,
                                             mercator_projection const& projection) {
  // Another world square gives other fractions.
  if (!projection.sameBounds(bounds_)) {
    clear();
    bounds_ = projection;
  }
  return cache_.values(track, from, to, [this](const BakedPoint& p, double* out) {
    out[0] = bounds_.lon_to_fraction(p.lon);
    out[1] = bounds_.lat_to_fraction(p.lat);
  });
}

const uint32_t* BakedTrackPixels::pixels(const BakedTrack& track, int64_t from, int64_t to,
                                         mercator_projection const& projection) {
  // Another level or world square gives other pixels.
  if (!projection.sameBounds(projection_) || projection.map_size != projection_.map_size) {
    clear();
    projection_ = projection;
  }
  // m is the world width in pixels at this level; the callable captures it by value.
  const double m = double(projection_.map_size);
  return cache_.values(track, from, to, [this, m](const BakedPoint& p, uint32_t* out) {
    // As mercator_projection::fraction_to_pixel: the fraction scaled and clipped to the world.
    const double x = std::min(std::max(projection_.lon_to_fraction(p.lon) * m, 0.), m - 1.);
    const double y = std::min(std::max(projection_.lat_to_fraction(p.lat) * m, 0.), m - 1.);
    out[0] = pack(x);
    out[1] = pack(y);
  });
}
