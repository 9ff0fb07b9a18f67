#include "model/BurstIndexEntry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "model/BurstData.h"

namespace {
void checkFrequency(double frequency) {
  // An infinite frequency would make every sample position a division of infinities.
  if (!(frequency > 0.0) || !std::isfinite(frequency))
    throw std::invalid_argument("burst frequency must be positive and finite");
}

// Every sample time up to the exclusive end must be a millisecond count: a corrupted frequency
// cell such as 1e-300 would put the burst's end past the range of int64_t.
void checkTimeSpan(int64_t startTimestamp, double frequency, int numSamples) {
  checkFrequency(frequency);
  const double span = static_cast<double>(numSamples) / frequency * 1000.0 + 0.5;
  int64_t end = 0;
  if (!(std::fabs(span) < 9.0e18) || __builtin_add_overflow(startTimestamp, static_cast<int64_t>(span), &end))
    throw std::invalid_argument("burst time span out of range");
}
// The constructors check the span; a record changed afterwards still gives a time.
int64_t addSaturated(int64_t start, int64_t offset) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(start, offset, &sum)) return sum;
  return offset > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace

int64_t U_BurstSampleOffsetMs(int64_t k, double frequency) {
  if (!(frequency > 0.0)) return 0;
  return U_SaturatedMs(static_cast<double>(k) / frequency * 1000.0 + 0.5);
}

int64_t U_SaturatedMs(double ms) {
  // 2^63 is exactly representable; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(ms)) return 0;
  if (ms >= kLimit) return std::numeric_limits<int64_t>::max();
  if (ms < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

BurstIndexEntry::BurstIndexEntry(int burstNo, std::streampos filePos, int64_t startTimestamp, double frequency,
                                 int numSamples, float minX, float maxX, float minY, float maxY, float minZ,
                                 float maxZ)
    : components_(3),
      burstNo_(burstNo),
      filePos_(filePos),
      startTimestamp_(startTimestamp),
      frequency_(frequency),
      numSamples_(numSamples),
      min_{minX, minY, minZ, 0.0f},
      max_{maxX, maxY, maxZ, 0.0f},
      firstSampleNo_(0) {
  checkTimeSpan(startTimestamp, frequency, numSamples);
}

BurstIndexEntry::BurstIndexEntry(int burstNo, std::streampos filePos, int64_t startTimestamp, double frequency,
                                 int numSamples, const BurstData& data)
    : components_(data.components_),
      burstNo_(burstNo),
      filePos_(filePos),
      startTimestamp_(startTimestamp),
      frequency_(frequency),
      numSamples_(numSamples),
      firstSampleNo_(0) {
  checkTimeSpan(startTimestamp, frequency, numSamples);
  if (components_ < 1 || components_ > 4) throw std::invalid_argument("burst component count must be 1 to 4");
  for (int k = 0; k < components_; ++k) {
    float lo = std::numeric_limits<float>::max();
    float hi = -std::numeric_limits<float>::max();
    const std::vector<float>& v = *data.componentVector(k);
    const size_t n = std::min(v.size(), static_cast<size_t>(std::max(data.numSamples_, 0)));
    for (size_t i = 0; i < n; ++i) {
      // Comparisons keep NaN samples out of the extremes.
      if (v[i] < lo) lo = v[i];
      if (v[i] > hi) hi = v[i];
    }
    min_[k] = lo;
    max_[k] = hi;
  }
}

int64_t BurstIndexEntry::getEndTimestamp() const {
  // A burst without samples has no last sample: it ends where it starts (the offset of
  // sample -1 at a tiny frequency would be no millisecond count at all).
  if (numSamples_ < 1) return startTimestamp_;
  return addSaturated(startTimestamp_, U_BurstSampleOffsetMs(static_cast<int64_t>(numSamples_) - 1, frequency_));
}

int64_t BurstIndexEntry::getEndTimestampEndExclusive() const {
  return addSaturated(startTimestamp_, U_BurstSampleOffsetMs(numSamples_, frequency_));
}
