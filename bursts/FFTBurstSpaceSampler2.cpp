/*
 * Computes short-time spectra of a burst's x, y and z samples and hands them, per display column,
 * to the spectrum row. They are kept in one process-wide cache that evicts least recently used
 * bursts once a byte limit is passed. calculate normalises an axis, removes its mean, slides an
 * 8-sample Hann window over it and keeps bins 1 to 4. build does this for three axes, records
 * per-coefficient maxima, widens a global coefficient range and inserts the result. getAcc fills
 * its output from the cache; a destroy observer drops a space's entries, and one mutex guards all
 * cache state.
 */
#include "bursts/FFTBurstSpaceSampler2.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "model/BurstData.h"
#include "model/BurstSpace.h"
#include "model/Identity.h"

namespace {
constexpr int kWindowSize = 8;
// values takes four coefficients per axis at offsets 0, 4 and 8, twelve floats in all.
constexpr int kNumCoeffs = 4;

using CacheKey = std::pair<Identity, int32_t>;

// Least recently used bursts sit at the front of `order`; every hit moves its burst to the
// back. Guarded by one mutex: the view paints on the GUI thread, but spaces may be destroyed
// on a job thread.
struct SpectraCache {
  std::mutex mutex;
  std::list<CacheKey> order;
  struct Entry {
    std::shared_ptr<const FFTBurstData2> data;
    std::list<CacheKey>::iterator position;
  };
  std::map<CacheKey, Entry> entries;
  size_t bytes = 0;
  // 256 MiB; lowering it through setCacheByteLimit trims at once.
  size_t limit = size_t(256) << 20;
  // coeffMin and coeffMax only widen as spectra are built; evictions and dropped spaces leave
  // them, and only resetForTesting restores these start values.
  double coeffMin = FLT_MAX;
  double coeffMax = -FLT_MAX;
  bool observing = false;

  void erase(std::map<CacheKey, Entry>::iterator it) {
    bytes -= it->second.data->byteSize();
    order.erase(it->second.position);
    entries.erase(it);
  }
  void trim() {
    while (bytes > limit && !order.empty()) erase(entries.find(order.front()));
  }
};

SpectraCache& cache() {
  static SpectraCache* c = new SpectraCache;  // outlives every burst space destroyed at exit
  return *c;
}

void dropSpace(const Identity& identity) {
  SpectraCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Keys sort by identity first, so INT32_MIN finds the space's first burst; erase(it++) steps on
  // before the node goes.
  auto it = c.entries.lower_bound(CacheKey(identity, INT32_MIN));
  while (it != c.entries.end() && it->first.first == identity) c.erase(it++);
}

std::shared_ptr<const FFTBurstData2> lookup(const CacheKey& key) {
  SpectraCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.entries.find(key);
  if (it == c.entries.end()) return nullptr;
  // splice moves the node to the back without invalidating it, so the stored position stays
  // correct.
  c.order.splice(c.order.end(), c.order, it->second.position);
  return it->second.data;
}

std::shared_ptr<const FFTBurstData2> build(const BurstSpace& space, int burstNo) {
  // The extremes first: a space of fewer than three components fails before anything is cached.
  double lo[3], hi[3];
  for (int axis = 0; axis < 3; ++axis) {
    lo[axis] = space.getMin(axis);
    hi[axis] = space.getMax(axis);
  }
  const BurstData* d = space.getBurstData(burstNo);
  const int n = std::max(0, std::min<int>(d->numSamples_, static_cast<int>(std::min({d->x_.size(), d->y_.size(), d->z_.size()}))));
  auto result = std::make_shared<FFTBurstData2>(n, kNumCoeffs, kWindowSize);
  const std::vector<float>* axes[3] = {&d->x_, &d->y_, &d->z_};
  std::vector<std::vector<double>>* rows[3] = {&result->coeffsX, &result->coeffsY, &result->coeffsZ};
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> samples(axes[axis]->begin(), axes[axis]->begin() + n);
    *rows[axis] = FFTBurstData2::calculate(samples, lo[axis], hi[axis], kWindowSize, kNumCoeffs);
  }
  // rowMin and rowMax span every coefficient of all three axes, including the zeroed edge samples,
  // and later feed the global colour range.
  double rowMin = FLT_MAX, rowMax = -FLT_MAX;
  for (int k = 0; k < kNumCoeffs; ++k) {
    double mx = -FLT_MAX, my = -FLT_MAX, mz = -FLT_MAX;
    for (int j = 0; j < n; ++j) {
      for (double v : {result->coeffsX[k][j], result->coeffsY[k][j], result->coeffsZ[k][j]}) {
        rowMin = std::min(rowMin, v);
        rowMax = std::max(rowMax, v);
      }
      mx = std::max(mx, result->coeffsX[k][j]);
      my = std::max(my, result->coeffsY[k][j]);
      mz = std::max(mz, result->coeffsZ[k][j]);
    }
    result->maxX.push_back(mx);
    result->maxY.push_back(my);
    result->maxZ.push_back(mz);
  }

  SpectraCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  // The destroy observer is registered once, on the first build.
  if (!c.observing) {
    BurstSpace::addDestroyObserver(&dropSpace);
    c.observing = true;
  }
  c.coeffMin = std::min(c.coeffMin, rowMin);
  c.coeffMax = std::max(c.coeffMax, rowMax);
  const CacheKey key(space.identity_, burstNo);
  auto it = c.entries.find(key);
  // A burst built twice, for instance by two threads missing the cache together, replaces its old
  // entry so bytes and order stay consistent.
  if (it != c.entries.end()) c.erase(it);
  c.order.push_back(key);
  c.entries.emplace(key, SpectraCache::Entry{result, std::prev(c.order.end())});
  c.bytes += result->byteSize();
  c.trim();
  // The returned shared_ptr keeps the data alive even if trim has just evicted it.
  return result;
}

void colourRange(float& min, float& max) {
  SpectraCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  min = static_cast<float>(c.coeffMin);
  max = static_cast<float>(c.coeffMax);
}
}  // namespace

FFTBurstData2::FFTBurstData2(int numSamples_, int numCoeffs_, int windowSize_)
    : numSamples(numSamples_), numCoeffs(numCoeffs_), windowSize(windowSize_) {}

size_t FFTBurstData2::byteSize() const {
  size_t n = sizeof(*this) + (maxX.size() + maxY.size() + maxZ.size()) * sizeof(double);
  for (const auto* rows : {&coeffsX, &coeffsY, &coeffsZ})
    for (const auto& row : *rows) n += row.size() * sizeof(double) + sizeof(row);
  return n;
}

std::vector<std::vector<double>> FFTBurstData2::calculate(const std::vector<double>& samples, double min, double max,
                                                          int windowSize, int numCoeffs) {
  const int n = static_cast<int>(samples.size());
  std::vector<std::vector<double>> result(static_cast<size_t>(std::max(0, numCoeffs)),
                                          std::vector<double>(static_cast<size_t>(n), 0.0));
  const int N = windowSize;
  // A window under 2, no coefficients, coefficients reaching the window size, or a burst not
  // longer than the window all return zero rows.
  if (N < 2 || numCoeffs < 1 || numCoeffs >= N || n <= N) return result;
  // A component without span has no scale: its spectra stay 0 instead of NaN.
  if (!(max > min) || !std::isfinite(max - min)) return result;

  // The scale is rounded to float precision; min maps to 0 and max to 1.
  const double scale = static_cast<float>(1.0 / (max - min));
  std::vector<double> v(samples.size());
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    v[i] = (samples[i] - min) * scale;
    sum += v[i];
  }
  const double mean = sum / n;
  for (double& x : v) x -= mean;

  const double pi = std::acos(-1.0);
  std::vector<double> w(static_cast<size_t>(N));
  for (int j = 0; j < N; ++j) {
    // sin² of j·π/(N−1): for N = 8 the weights rise from 0 at j = 0 to about 0.95 at j = 3 and 4.
    const double s = std::sin(j * pi / (N - 1));
    w[j] = s * s;
  }
  // sin(π) is not exactly 0 in floating point, so the last weight is set explicitly.
  w[N - 1] = 0.0;

  kissfft<double> fft(static_cast<size_t>(N), false);
  std::vector<std::complex<double>> in(static_cast<size_t>(N)), out(static_cast<size_t>(N));
  // Window s covers samples s..s+N−1 and writes to its centre s+N/2, skipping bin 0. Example: n =
  // 20, N = 8 gives s = 0..11 filling indices 4..15, while 0..3 and 16..19 stay 0.
  for (int s = 0; s < n - N; ++s) {
    for (int j = 0; j < N; ++j) in[j] = std::complex<double>(v[s + j] * w[j], 0.0);
    fft.transform(in.data(), out.data());
    for (int k = 0; k < numCoeffs; ++k) result[k][s + N / 2] = std::abs(out[k + 1]);
  }
  return result;
}

FFTBurstSpaceSampler2::FFTBurstSpaceSampler2(const BurstSpace& space, int64_t from, int64_t to)
    : space_(&space), from_(from), to_(to) {
  if (from > space.totalNumSamples_) return;
  firstBurst_ = space.findBurstNoBySampleNo(from);
  // lastBurst_ is looked up only when the start burst was found.
  if (firstBurst_ != -1) lastBurst_ = space.findBurstNoBySampleNo(to);
}

void FFTBurstSpaceSampler2::getAcc(float* values, float& min, float& max) const {
  std::fill(values, values + getNumCoeffs(), 0.f);
  // With no burst found, the output stays zero and min and max are left untouched.
  if (firstBurst_ == -1 || lastBurst_ < firstBurst_) return;
  for (int b = firstBurst_; b <= lastBurst_; ++b) {
    const BurstIndexEntry& entry = space_->entries_[static_cast<size_t>(b)];
    const CacheKey key(space_->identity_, b);
    // A burst shorter than the column's sample span gets only its cached maxima and never triggers
    // a build; uncached, it leaves the values as they were.
    if (entry.numSamples_ < to_ - from_) {
      // A burst that fits into the column shows its maxima, if it was ever computed.
      colourRange(min, max);
      if (auto data = lookup(key))
        for (int k = 0; k < kNumCoeffs; ++k) {
          values[k] = static_cast<float>(data->maxX[k]);
          values[4 + k] = static_cast<float>(data->maxY[k]);
          values[8 + k] = static_cast<float>(data->maxZ[k]);
        }
      continue;
    }
    std::shared_ptr<const FFTBurstData2> data = lookup(key);
    if (!data) data = build(*space_, b);
    colourRange(min, max);
    const int64_t first = space_->firstSampleNos_[static_cast<size_t>(b)];
    const int64_t iBegin = std::max<int64_t>(0, from_ - first);
    // Clamped to the burst's own samples, so a range ending past it stops at its last sample.
    const int64_t iEnd = std::min<int64_t>(data->numSamples - 1, to_ - first);
    // Each sample overwrites the same twelve slots, so the column ends with the coefficients of
    // the last in-range sample of the last burst processed.
    for (int64_t i = iBegin; i <= iEnd; ++i)
      for (int k = 0; k < kNumCoeffs; ++k) {
        values[k] = static_cast<float>(data->coeffsX[k][i]);
        values[4 + k] = static_cast<float>(data->coeffsY[k][i]);
        values[8 + k] = static_cast<float>(data->coeffsZ[k][i]);
      }
  }
}

size_t FFTBurstSpaceSampler2::cacheSize() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cache().entries.size();
}

size_t FFTBurstSpaceSampler2::cacheBytes() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cache().bytes;
}

size_t FFTBurstSpaceSampler2::cacheByteLimit() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cache().limit;
}

void FFTBurstSpaceSampler2::setCacheByteLimit(size_t bytes) {
  std::lock_guard<std::mutex> lock(cache().mutex);
  cache().limit = bytes;
  cache().trim();
}

double FFTBurstSpaceSampler2::coeffMin() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cache().coeffMin;
}

double FFTBurstSpaceSampler2::coeffMax() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cache().coeffMax;
}

void FFTBurstSpaceSampler2::resetForTesting() {
  SpectraCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  // The byte limit and the observer registration survive the reset.
  c.entries.clear();
  c.order.clear();
  c.bytes = 0;
  c.coeffMin = FLT_MAX;
  c.coeffMax = -FLT_MAX;
}
