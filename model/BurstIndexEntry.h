#pragma once
#include <cstdint>
#include <ios>

class BurstData;

// The index record of one burst. Burst spaces keep one per burst and read the samples only
// when asked, through the space's data provider.
class BurstIndexEntry {
 public:
  // A three-component entry with the given extremes of X, Y and Z.
  // Throws std::invalid_argument for a frequency that is not positive or not finite, or one so small that
  // the burst's end time is no int64_t millisecond count (the source is corrupted: end times
  // and sample positions are derived from it).
  BurstIndexEntry(int burstNo, std::streampos filePos, int64_t startTimestamp, double frequency, int numSamples,
                  float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
  // An entry whose component count and extremes come from the samples of `data` (over its
  // own sample count). Throws std::invalid_argument as the form above, and for a component
  // count outside 1 to 4.
  BurstIndexEntry(int burstNo, std::streampos filePos, int64_t startTimestamp, double frequency, int numSamples,
                  const BurstData& data);

  int64_t getStartTimestamp() const { return startTimestamp_; }
  // Time of the last sample; the start for a burst without samples.
  int64_t getEndTimestamp() const;
  // The first millisecond after the burst.
  int64_t getEndTimestampEndExclusive() const;

  int32_t components_ = 3;
  int32_t burstNo_ = 0;
  std::streampos filePos_;
  int64_t startTimestamp_ = 0;
  double frequency_ = 0.0;
  int32_t numSamples_ = 0;
  float min_[4] = {0, 0, 0, 0};
  float max_[4] = {0, 0, 0, 0};
  int64_t firstSampleNo_ = 0;
};

// Milliseconds from a burst's start to the start of sample `k` (k may be the sample count,
// giving the exclusive end): trunc(k / frequency * 1000 + 0.5). A frequency that is not
// positive gives 0, so a damaged record never divides by zero; an offset beyond int64_t
// saturates.
int64_t U_BurstSampleOffsetMs(int64_t k, double frequency);

// A millisecond count computed in double, truncated towards zero and held to the range of
// int64_t (NaN gives 0): a time computed from a sample number never overflows the conversion.
int64_t U_SaturatedMs(double ms);
