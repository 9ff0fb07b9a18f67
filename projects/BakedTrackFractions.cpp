#include "projects/BakedTrackFractions.h"

#include <algorithm>

#include "projects/BakedTrack.h"

const double* BakedTrackFractions::fractions(const BakedTrack& track, int64_t from, int64_t to,
                                             mercator_projection const& projection) {
  // Another world square gives other fractions.
  if (!projection.sameBounds(bounds_)) {
    clear();
    bounds_ = projection;
  }
  Track& t = tracks_[&track];
  const int64_t n = track.size();
  if (!t.xy) {
    // Left uninitialised: only the chunks a paint needs are ever touched.
    t.xy.reset(new double[size_t(2 * n > 0 ? 2 * n : 1)]);
    t.done.assign(size_t((n + BakedIndex::kChunkPoints - 1) / BakedIndex::kChunkPoints), false);
  }
  if (from < 0) from = 0;
  if (to > n) to = n;
  for (int64_t c = from / BakedIndex::kChunkPoints; c * BakedIndex::kChunkPoints < to; ++c) {
    if (t.done[size_t(c)]) continue;
    const int64_t a = c * BakedIndex::kChunkPoints;
    const int64_t b = std::min(n, a + BakedIndex::kChunkPoints);
    for (int64_t i = a; i < b; ++i) {
      const BakedPoint p = track.point(i);
      t.xy[size_t(2 * i)] = bounds_.lon_to_fraction(p.lon);
      t.xy[size_t(2 * i + 1)] = bounds_.lat_to_fraction(p.lat);
    }
    t.done[size_t(c)] = true;
  }
  return t.xy.get();
}

void BakedTrackFractions::clear() { tracks_.clear(); }
