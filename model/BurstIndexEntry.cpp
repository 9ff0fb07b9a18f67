#include "model/BurstIndexEntry.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/BurstData.h"

namespace {
void checkFrequency(double frequency) {
  if (!(frequency > 0.0)) throw std::invalid_argument("burst frequency must be positive");
}
}  // namespace

int64_t U_BurstSampleOffsetMs(int64_t k, double frequency) {
  if (!(frequency > 0.0)) return 0;
  return static_cast<int64_t>(static_cast<double>(k) / frequency * 1000.0 + 0.5);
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
  checkFrequency(frequency);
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
  checkFrequency(frequency);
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
  return startTimestamp_ + U_BurstSampleOffsetMs(static_cast<int64_t>(numSamples_) - 1, frequency_);
}

int64_t BurstIndexEntry::getEndTimestampEndExclusive() const {
  return startTimestamp_ + U_BurstSampleOffsetMs(numSamples_, frequency_);
}
