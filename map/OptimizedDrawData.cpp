#include "map/OptimizedDrawData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace {
// Points are read from the source in blocks of this many, so a million-fix track needs
// neither a million source calls nor three million-entry buffers.
constexpr int kReadBlock = 4096;
// Fewer points than this in all are scaled to a new level on the calling thread alone.
constexpr size_t kSplitScaling = 100000;
}  // namespace

ProjectedTrack::ProjectedTrack(mercator_projection const& projection, MapTrackDataSource const& source, int track)
    : bounds(projection), numPoints(source.getTrackNumPoints(track)) {
  const int n = numPoints;
  std::vector<double> lon(size_t(std::max(0, std::min(n, kReadBlock))));
  std::vector<double> lat(lon.size());
  std::vector<long long> ts(lon.size());
  std::vector<uint32_t> argb(lon.size());
  // Asked with the first block; a source that has none is not asked again.
  bool withColors = n > 0;

  // Growing million-entry vectors step by step costs more than the projection itself.
  fx.reserve(size_t(std::max(n, 0)));
  fy.reserve(fx.capacity());
  timestamps.reserve(fx.capacity());
  indices.reserve(fx.capacity());
  for (int first = 0; first < n; first += kReadBlock) {
    const int count = std::min(kReadBlock, n - first);
    source.getTrackPoints(track, first, count, lon.data(), lat.data(), ts.data());
    if (withColors && !source.getTrackPointColors(track, first, count, argb.data())) {
      withColors = false;
      colors.clear();
      colors.shrink_to_fit();
    } else if (withColors && first == 0) {
      colors.reserve(size_t(n));
    }
    for (int k = 0; k < count; ++k) {
      if (!std::isfinite(lon[size_t(k)]) || !std::isfinite(lat[size_t(k)])) continue;
      fx.push_back(projection.lon_to_fraction(lon[size_t(k)]));
      fy.push_back(projection.lat_to_fraction(lat[size_t(k)]));
      timestamps.push_back(ts[size_t(k)]);
      indices.push_back(first + k);
      if (withColors) colors.push_back(argb[size_t(k)]);
    }
  }
}

OptimizedDrawData::OptimizedDrawData(mercator_projection const& projection, MapTrackDataSource const& source,
                                     int track)
    : OptimizedDrawData(projection, ProjectedTrack(projection, source, track)) {}

OptimizedDrawData::OptimizedDrawData(mercator_projection const& projection, ProjectedTrack const& track) {
  const size_t finite = track.fx.size();
  const int last = track.numPoints - 1;
  const bool withColors = !track.colors.empty();
  xs.reserve(finite);
  ys.reserve(finite);
  timestamps.reserve(finite);
  indices.reserve(finite);
  if (withColors) colors.reserve(finite);

  int64_t px = 0;
  int64_t py = 0;
  for (size_t k = 0; k < finite; ++k) {
    // The fractions are clipped into the world square, so the truncation is in range.
    const int64_t x = static_cast<int64_t>(projection.fraction_to_pixel(track.fx[k]));
    const int64_t y = static_cast<int64_t>(projection.fraction_to_pixel(track.fy[k]));
    const int i = track.indices[k];
    // The first and the last point of the track are always kept.
    const bool keep = k == 0 || i == last || x != px || y != py;
    px = x;
    py = y;
    if (!keep) continue;
    xs.push_back(x);
    ys.push_back(y);
    timestamps.push_back(track.timestamps[k]);
    indices.push_back(i);
    if (withColors) colors.push_back(track.colors[k]);
  }

  const size_t m = xs.size();
  if (m < finite / 2) {
    // Mostly dropped (a track zoomed far out): give the unused room back.
    xs.shrink_to_fit();
    ys.shrink_to_fit();
    timestamps.shrink_to_fit();
    indices.shrink_to_fit();
    colors.shrink_to_fit();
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
  projected_.clear();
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
  // A read track goes with the last record of its token.
  for (auto p = projected_.begin(); p != projected_.end();) {
    const auto r = records_.lower_bound({p->first, std::numeric_limits<int>::min()});
    const bool used = r != records_.end() && r->first.first == p->first;
    p = used ? std::next(p) : projected_.erase(p);
  }
}

std::shared_ptr<const ProjectedTrack> OptimizedDrawDataCache::projected(int64_t token,
                                                                        mercator_projection const& projection) const {
  auto it = projected_.find(token);
  if (it == projected_.end() || !it->second->bounds.sameBounds(projection)) return nullptr;
  return it->second;
}

void OptimizedDrawDataCache::keep(int64_t token, const std::shared_ptr<const ProjectedTrack>& track) {
  // A projection with other bounds replaces the kept one; the usual maps all share one.
  projected_[token] = track;
}

OptimizedDrawData* OptimizedDrawDataCache::get(mercator_projection const& projection,
                                               MapTrackDataSource const& source, int track) {
  useLevel(projection.level);
  const std::pair<int64_t, int> key(source.getTrackCacheToken(track).value(), projection.level);
  auto it = records_.find(key);
  if (it != records_.end()) return it->second.get();
  std::shared_ptr<const ProjectedTrack> read = projected(key.first, projection);
  if (!read) {
    read = std::make_shared<const ProjectedTrack>(projection, source, track);
    keep(key.first, read);
  }
  auto record = std::make_unique<OptimizedDrawData>(projection, *read);
  OptimizedDrawData* result = record.get();
  records_.emplace(key, std::move(record));
  return result;
}

void OptimizedDrawDataCache::prefetch(mercator_projection const& projection, MapTrackDataSource const& source,
                                      const std::vector<int>& tracks) {
  useLevel(projection.level);
  struct Job {
    int track;
    int64_t token;
    std::shared_ptr<const ProjectedTrack> read;
    std::unique_ptr<OptimizedDrawData> record;
  };
  std::vector<Job> jobs;
  for (int track : tracks) {
    // Asking for the token brings the track's derived data up to date here, on this thread.
    const int64_t token = source.getTrackCacheToken(track).value();
    if (records_.count({token, projection.level})) continue;
    if (std::any_of(jobs.begin(), jobs.end(), [token](const Job& j) { return j.token == token; })) continue;
    jobs.push_back({track, token, projected(token, projection), nullptr});
  }
  if (jobs.empty()) return;

  // Reading a track through its source is split when the source allows. Scaling read tracks
  // to a level is split too once they are large: its cost is mostly writing the records'
  // fresh memory, which several threads do faster than one.
  const bool concurrent = source.canReadTracksConcurrently();
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto work = [&]() {
    for (size_t j = next++; j < jobs.size(); j = next++) {
      Job& job = jobs[j];
      try {
        if (!job.read) job.read = std::make_shared<const ProjectedTrack>(projection, source, job.track);
        job.record = std::make_unique<OptimizedDrawData>(projection, *job.read);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  const bool reads = std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return !j.read; });
  size_t scaled = 0;
  for (const Job& j : jobs) scaled += j.read ? j.read->fx.size() : 0;
  size_t threads = 1;
  if (jobs.size() > 1 && (reads ? concurrent : scaled >= kSplitScaling))
    threads = std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& h : helpers) h.join();

  for (Job& job : jobs) {
    if (job.read) keep(job.token, job.read);
    if (job.record) records_.emplace(std::make_pair(job.token, projection.level), std::move(job.record));
  }
  if (failure) std::rethrow_exception(failure);
}

OptimizedDrawData* get_optimized_draw_data(mercator_projection const& projection, MapTrackDataSource const& source,
                                           int track) {
  return OptimizedDrawDataCache::global().get(projection, source, track);
}
