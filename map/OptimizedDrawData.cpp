#include "map/OptimizedDrawData.h"

#include <algorithm>
#include <cmath>

namespace {
// Points are read from the source in blocks of this many, so a million-fix track needs
// neither a million source calls nor three million-entry buffers.
constexpr int kReadBlock = 4096;
}  // namespace

OptimizedDrawData::OptimizedDrawData(mercator_projection const& projection, MapTrackDataSource const& source,
                                     int track) {
  const int n = source.getTrackNumPoints(track);
  std::vector<double> lon(size_t(std::min(n, kReadBlock)));
  std::vector<double> lat(lon.size());
  std::vector<long long> ts(lon.size());

  // Growing four million-entry vectors step by step costs more than the projection itself.
  xs.reserve(size_t(n));
  ys.reserve(size_t(n));
  timestamps.reserve(size_t(n));
  indices.reserve(size_t(n));

  bool havePrevious = false;
  int64_t px = 0;
  int64_t py = 0;
  for (int first = 0; first < n; first += kReadBlock) {
    const int count = std::min(kReadBlock, n - first);
    source.getTrackPoints(track, first, count, lon.data(), lat.data(), ts.data());
    for (int k = 0; k < count; ++k) {
      if (!std::isfinite(lon[size_t(k)]) || !std::isfinite(lat[size_t(k)])) continue;
      // Both projections clip into the world square, so the truncation is in range.
      const int64_t x = static_cast<int64_t>(projection.lon_to_x(lon[size_t(k)]));
      const int64_t y = static_cast<int64_t>(projection.lat_to_y(lat[size_t(k)]));
      const int i = first + k;
      const bool keep = !havePrevious || i == n - 1 || x != px || y != py;
      havePrevious = true;
      px = x;
      py = y;
      if (!keep) continue;
      xs.push_back(x);
      ys.push_back(y);
      timestamps.push_back(ts[size_t(k)]);
      indices.push_back(i);
    }
  }

  const size_t m = xs.size();
  if (m < size_t(n) / 2) {
    // Mostly dropped (a track zoomed far out): give the unused room back.
    xs.shrink_to_fit();
    ys.shrink_to_fit();
    timestamps.shrink_to_fit();
    indices.shrink_to_fit();
  }
  for (size_t start = 0; start < m; start += kChunkSize) {
    bounding_box box;
    for (size_t k = start; k < start + kChunkSize && k + 1 < m; ++k) {
      box.extend(double(xs[k]), double(ys[k]));
      box.extend(double(xs[k + 1]), double(ys[k + 1]));
    }
    chunkBoxes.push_back(box);
  }
}

OptimizedDrawDataCache& OptimizedDrawDataCache::global() {
  static OptimizedDrawDataCache cache;
  return cache;
}

void OptimizedDrawDataCache::clear() {
  records_.clear();
  levels_.clear();
}

void OptimizedDrawDataCache::useLevel(int level) {
  auto it = std::find(levels_.begin(), levels_.end(), level);
  if (it != levels_.end()) {
    std::rotate(levels_.begin(), it, it + 1);
    return;
  }
  levels_.insert(levels_.begin(), level);
  if (levels_.size() <= kKeptLevels) return;
  const int dropped = levels_.back();
  levels_.pop_back();
  for (auto r = records_.begin(); r != records_.end();)
    r = r->first.second == dropped ? records_.erase(r) : std::next(r);
}

OptimizedDrawData* OptimizedDrawDataCache::get(mercator_projection const& projection,
                                               MapTrackDataSource const& source, int track) {
  useLevel(projection.level);
  const std::pair<int64_t, int> key(source.getTrackCacheToken(track).value(), projection.level);
  auto it = records_.find(key);
  if (it != records_.end()) return it->second.get();
  auto record = std::make_unique<OptimizedDrawData>(projection, source, track);
  OptimizedDrawData* result = record.get();
  records_.emplace(key, std::move(record));
  return result;
}

OptimizedDrawData* get_optimized_draw_data(mercator_projection const& projection, MapTrackDataSource const& source,
                                           int track) {
  return OptimizedDrawDataCache::global().get(projection, source, track);
}
