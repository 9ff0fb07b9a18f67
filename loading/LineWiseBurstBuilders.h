#pragma once
// Builders that cut the one-sample-per-row data of several tag makers (TechnoSmart, Ornitela,
// Milsar, Vectronic activity, IMU loggers without a tag, raw magnetometer and quaternion
// columns) into bursts with their index entries, for in-memory burst spaces.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"

// The marker texts of the event-based Ornitela layout: a burst runs from a start row through
// sample rows to an end row.
class EventBasedBurstDefinition {
 public:
  EventBasedBurstDefinition(std::string startMarker, std::string endMarker, std::string sampleMarker);

  // 0 start marker, 1 end marker, 2 sample marker, 3 anything else (exact, case-sensitive).
  int typeForValue(const std::string& text) const;

  std::string startMarker;
  std::string endMarker;
  std::string sampleMarker;
};

// Samples collected in row order, and the bursts cut from them. Traces go to `log`; the line
// per burst only at debug log level.
class LineWiseSampleBuilder {
 public:
  LineWiseSampleBuilder();
  virtual ~LineWiseSampleBuilder();

  // Appends one sample; the values are kept as floats.
  void add(int64_t timestamp, double x, double y, double z);
  size_t numSamples() const { return timestamps.size(); }

  std::vector<int64_t> timestamps;
  std::vector<float> x;
  std::vector<float> y;
  std::vector<float> z;
  std::vector<BurstData> bursts;
  std::vector<BurstIndexEntry> index;
  std::ostream* log;

 protected:
  // Appends a three-component burst of samples [first, first + count) and its index entry.
  void appendBurst(size_t first, size_t count, double frequency);
  // Bursts of consecutive chunks of `size` samples, frequency from the first interval of each
  // chunk; chunks of fewer than `minKeep` samples are dropped.
  void chunk(size_t size, size_t minKeep);
  // Cuts where the sample interval changes (see OrnitelaBurstBuilder and MilsarBurstBuilder).
  void cutOnIntervalChange(const char* name, unsigned minimum, unsigned maximum, bool milsar);
  // 1000 / (t[first + 1] - t[first]); 0 (and a trace) when the interval is not positive, so a
  // burst without a usable rate is refused instead of getting an infinite frequency.
  double frequencyFromFirstInterval(size_t first);
};

// TechnoSmart: chunks of `maximum` samples (of `minimum` when the maximum is smaller); chunks of
// fewer than 2 samples are dropped. std::invalid_argument when that size is below 1.
class TechnoSmartBurstBuilder : public LineWiseSampleBuilder {
 public:
  void finish(long minimum, long maximum);
};

// Ornitela: a burst ends where the interval between samples changes by more than 10 % (with
// 10 ms added to both intervals) or when it holds `maximum` samples; bursts of fewer than
// `minimum` samples are dropped. The last sample and a burst still open at the end are not kept.
class OrnitelaBurstBuilder : public LineWiseSampleBuilder {
 public:
  void finish(unsigned minimum, unsigned maximum);
};

// Milsar: as Ornitela without the 10 ms smoothing; frequency over the burst's span plus one
// interval.
class MilsarBurstBuilder : public LineWiseSampleBuilder {
 public:
  void finish(unsigned minimum, unsigned maximum);
};

// IMU loggers without a tag: chunks of 200 samples.
class NotATagBurstBuilder : public LineWiseSampleBuilder {
 public:
  void finish();
};

// Vectronic activity: chunks of 3 samples (the last may hold fewer) at one sample every 5 minutes.
class VectronicACTBurstBuilder : public LineWiseSampleBuilder {
 public:
  static constexpr double kFrequency = 1.0 / 300.0;
  void finish();
};

// Event-based Ornitela: the samples up to and including an end row form one burst.
class Ornitela2023BurstBuilder : public LineWiseSampleBuilder {
 public:
  // Appends the sample, builds a burst when at least 3 samples are collected, and empties the
  // collection either way.
  void addFinalSample(int64_t timestamp, double x, double y, double z);
  // Reports the samples collected after the last end row (they are dropped) and the burst count.
  void finish();
};

// N-dimensional samples (3, or 4 for raw quaternions) cut while they are added: a gap of more
// than `maximumGap` ms or a change of the interval by more than 50 ms starts a new burst.
class LineWiseDataBurstBuilder {
 public:
  LineWiseDataBurstBuilder();

  // std::logic_error "LineWiseDataBurstBuilder: 0-dimensional data received" for an empty
  // vector, "LineWiseDataBurstBuilder: dimensions mismatch" when the size differs from the
  // first sample's.
  void add(int64_t timestamp, const std::vector<double>& values);
  // Closes the open burst: kept when it holds 2 or more samples with a positive first interval.
  void nextBurst();
  // One more nextBurst and the trace of discarded single samples.
  void finish();

  std::vector<int64_t> timestamps;
  std::vector<std::vector<float>> components;
  std::vector<BurstData> bursts;
  std::vector<BurstIndexEntry> index;
  int64_t lastTimestamp = -1;
  int64_t lastInterval = -1;
  int dimensions = -1;
  int64_t maximumGap = 5000;
  int64_t slowInterval = 2000;
  int singletons = 0;
  std::ostream* log;

 private:
  void clearOpen();
};
