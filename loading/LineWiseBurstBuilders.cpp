/*
 * Turns samples read one line at a time into bursts with index entries. LineWiseSampleBuilder
 * keeps parallel timestamp and x/y/z vectors filled by add; each tag maker's finish then cuts them
 * afterwards. TechnoSmart, NotATag and Vectronic cut into fixed-size chunks, Ornitela and Milsar
 * cut where the sample interval changes, and Ornitela2023 cuts at each final sample. Every cut
 * goes through appendBurst. LineWiseDataBurstBuilder cuts while samples arrive, on a gap or on
 * interval jitter, and turns 4-component rows into quaternions.
 */
#include "loading/LineWiseBurstBuilders.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "model/log.h"
#include "model/Timestamp.h"

namespace {
// A line per burst runs to hundreds of thousands on a large file: written only at debug level,
// the summaries always.
bool traceEachBurst() { return AppLog::logLevel_.load(std::memory_order_relaxed) >= AppLog::LevelDebug; }
}  // namespace

EventBasedBurstDefinition::EventBasedBurstDefinition(std::string start, std::string end, std::string sample)
    : startMarker(std::move(start)), endMarker(std::move(end)), sampleMarker(std::move(sample)) {}

// If two markers are equal, the first test wins.
int EventBasedBurstDefinition::typeForValue(const std::string& text) const {
  if (text == startMarker) return 0;
  if (text == endMarker) return 1;
  if (text == sampleMarker) return 2;
  return 3;
}

// ---------------------------------------------------------------------------------------

LineWiseSampleBuilder::LineWiseSampleBuilder() : log(&std::cerr) {}
LineWiseSampleBuilder::~LineWiseSampleBuilder() = default;

void LineWiseSampleBuilder::add(int64_t timestamp, double xv, double yv, double zv) {
  timestamps.push_back(timestamp);
  x.push_back(float(xv));
  y.push_back(float(yv));
  z.push_back(float(zv));
}

// Requires first+count <= timestamps.size(). The index entry's number is its position; stream
// position 0 marks a burst held in memory.
void LineWiseSampleBuilder::appendBurst(size_t first, size_t count, double frequency) {
  const auto b = std::ptrdiff_t(first);
  const auto e = std::ptrdiff_t(first + count);
  std::vector<float> bx(x.begin() + b, x.begin() + e);
  std::vector<float> by(y.begin() + b, y.begin() + e);
  std::vector<float> bz(z.begin() + b, z.begin() + e);
  BurstData data(timestamps[first], frequency, int(count), bx, by, bz);
  // The index entry is built from data before data is moved into bursts; swapping the two lines
  // would read data after the move.
  index.emplace_back(int(index.size()), std::streampos(0), timestamps[first], frequency, int(count), data);
  bursts.push_back(std::move(data));
}

// Requires first+1 < timestamps.size(); e.g. samples 20 ms apart give 1000/20 = 50 Hz.
double LineWiseSampleBuilder::frequencyFromFirstInterval(size_t first) {
  const int64_t dt = timestamps[first + 1] - timestamps[first];
  if (dt <= 0) {
    *log << " discarded burst at " << timestamps[first] << ": sample interval " << dt << " ms has no frequency"
         << std::endl;
    return 0.;
  }
  return 1000.0 / double(dt);
}

// e.g. n=450 and size=200 give chunks of 200, 200 and 50; a chunk below minKeep, or whose first
// interval is not positive, is dropped.
void LineWiseSampleBuilder::chunk(size_t size, size_t minKeep) {
  const size_t n = timestamps.size();
  for (size_t start = 0; start < n; start += size) {
    const size_t count = std::min(size, n - start);
    if (count < minKeep) continue;
    const double f = frequencyFromFirstInterval(start);
    if (f <= 0) continue;
    if (traceEachBurst())
      *log << " build burst[" << bursts.size() << "]: " << timestamps[start] << ", numSamples=" << count << std::endl;
    appendBurst(start, count, f);
  }
}

void LineWiseSampleBuilder::cutOnIntervalChange(const char* name, unsigned minimum, unsigned maximum, bool milsar) {
  const size_t n = timestamps.size();
  *log << name << "::finish: numSamples=" << n << std::endl;
  if (n < 2) {
    *log << "to few timestamps for burst conversion" << std::endl;
    return;
  }
  size_t first = 0;
  size_t count = 0;
  int64_t start = 0;
  double r = 0;
  int dropped = 0;
  for (size_t i = 1; i < n; ++i) {
    const double d = double(timestamps[i] - timestamps[i - 1]);
    if (count == 0) {
      first = i - 1;
      start = timestamps[i - 1];
      r = d;
    }
    ++count;
    const double lo = std::min(r, d);
    const double hi = std::max(r, d);
    // Compares consecutive intervals; the non-Milsar form adds 10 ms to both to damp small ones.
    // For r=20 and d=40, Milsar gives 0.5 and the other 1-30/50 = 0.4, so both cut; for r=0 and
    // d=1, only Milsar cuts.
    const double change = milsar ? 1.0 - lo / hi : 1.0 - (lo + 10.0) / (hi + 10.0);
    if (change > 0.1 || count == maximum) {
      if (count < minimum) {
        ++dropped;
      } else {
        double f;
        const int64_t last = timestamps[first + count - 1];
        if (milsar) {
          const double span = double(last - start) + std::trunc(r);
          f = span > 0 ? double(count) * 1000.0 / span : 0.;
        } else if (r < 1e-7) {
          // r below 1e-7 means the last interval was zero.
          f = double(count);  // samples on one timestamp count as one second
        } else {
          f = last > start ? double(count) * 1000.0 / double(last - start) : 0.;
        }
        if (f > 0 && std::isfinite(f)) {
          appendBurst(first, count, f);
        } else {
          *log << " discarded burst at " << start << ": no positive sample interval" << std::endl;
          ++dropped;
        }
      }
      count = 0;
    }
    // The next change is measured against the interval just seen, not the burst's first.
    r = d;
  }
  *log << "discarded " << dropped << " short bursts" << std::endl;
}

void TechnoSmartBurstBuilder::finish(long minimum, long maximum) {
  *log << "TechnoSmartBurstBuilder::finish: numSamples=" << timestamps.size() << std::endl;
  long size = maximum;
  // maximum is the chunk size; e.g. minimum 100 and maximum 50 give chunks of 100.
  if (maximum < minimum) {
    *log << "burst_limit below threshold, setting to " << minimum;
    size = minimum;
  }
  // A chunk size below 1 would never advance through the samples.
  if (size < 1) throw std::invalid_argument("TechnoSmartBurstBuilder: burst size below 1");
  // minKeep is fixed at 2, not minimum, so only a trailing chunk of a single sample is dropped.
  chunk(size_t(size), 2);
}

void OrnitelaBurstBuilder::finish(unsigned minimum, unsigned maximum) {
  cutOnIntervalChange("OrnitelaBurstBuilder", minimum, maximum, false);
}

void MilsarBurstBuilder::finish(unsigned minimum, unsigned maximum) {
  cutOnIntervalChange("MilsarBurstBuilder", minimum, maximum, true);
  if (timestamps.size() >= 2) *log << bursts.size() << " bursts detected" << std::endl;
}

void NotATagBurstBuilder::finish() {
  *log << "NotATagBurstBuilder::finish: numSamples=" << timestamps.size() << std::endl;
  chunk(200, 2);
}

void VectronicACTBurstBuilder::finish() {
  *log << "VectronicACTBurstBuilder::finish: numSamples=" << timestamps.size() << std::endl;
  const size_t n = timestamps.size();
  // Groups of 3 at the fixed kFrequency with no interval check; the last group may hold 1 or 2
  // samples.
  for (size_t start = 0; start < n; start += 3) {
    const size_t count = std::min<size_t>(3, n - start);
    if (traceEachBurst())
      *log << " build burst[" << bursts.size() << "]: " << timestamps[start] << ", numSamples=" << count << std::endl;
    appendBurst(start, count, kFrequency);
  }
}

void Ornitela2023BurstBuilder::addFinalSample(int64_t timestamp, double xv, double yv, double zv) {
  add(timestamp, xv, yv, zv);
  // A burst needs at least 3 samples; shorter ones are dropped, and the buffers are cleared either
  // way, so the next burst starts empty.
  if (timestamps.size() >= 3) {
    const double f = frequencyFromFirstInterval(0);
    if (f > 0) appendBurst(0, timestamps.size(), f);
  }
  timestamps.clear();
  x.clear();
  y.clear();
  z.clear();
}

// Samples after the last final sample are only reported, never built.
void Ornitela2023BurstBuilder::finish() {
  *log << "Ornitela2023BurstBuilder::finish: unfinished samples=" << timestamps.size() << std::endl;
  *log << "Number of bursts: " << bursts.size() << std::endl;
}

// ---------------------------------------------------------------------------------------

LineWiseDataBurstBuilder::LineWiseDataBurstBuilder() : log(&std::cerr) {}

void LineWiseDataBurstBuilder::clearOpen() {
  timestamps.clear();
  for (auto& c : components) c.clear();
}

void LineWiseDataBurstBuilder::add(int64_t t, const std::vector<double>& values) {
  if (values.empty()) throw std::logic_error("LineWiseDataBurstBuilder: 0-dimensional data received");
  // The first sample fixes the dimension count for the builder's lifetime.
  if (dimensions < 0) {
    dimensions = int(values.size());
    components.assign(values.size(), {});
  } else if (int(values.size()) != dimensions) {
    throw std::logic_error("LineWiseDataBurstBuilder: dimensions mismatch");
  }
  const bool wasEmpty = timestamps.empty();
  int64_t c = -1;
  if (!wasEmpty) {
    c = t - lastTimestamp;
    // Jitter means an interval that differs by more than 50 ms from the previous one; e.g.
    // intervals of 100 then 160 ms close the burst, and the new sample opens the next.
    const bool jitter = timestamps.size() >= 2 && std::llabs(lastInterval - c) > 50;
    if (c > maximumGap || jitter) {
      nextBurst();
      clearOpen();
    }
  }
  timestamps.push_back(t);
  for (size_t k = 0; k < values.size(); ++k) components[k].push_back(float(values[k]));
  // -1 marks the first sample of the builder; after a cut the jitter test waits until the new
  // burst holds two samples.
  lastInterval = wasEmpty ? -1 : c;
  lastTimestamp = t;
}

void LineWiseDataBurstBuilder::nextBurst() {
  const size_t n = timestamps.size();
  // A lone sample cannot give a frequency and is only counted.
  if (n < 2) {
    if (n == 1) ++singletons;
    clearOpen();
    return;
  }
  const int64_t dt = timestamps[1] - timestamps[0];
  if (dt <= 0) {
    *log << " discarded burst at " << timestamps[0] << ": sample interval " << dt << " ms has no frequency"
         << std::endl;
    clearOpen();
    return;
  }
  const double f = 1000.0 / double(dt);
  // Slow bursts are logged but still kept.
  if (f < 1000.0 / double(slowInterval)) {
    *log << f << "-frequency burst of length " << n << " at: " << Timestamp::printMillisToTimestampUTCQt(timestamps[0])
         << " to " << Timestamp::printMillisToTimestampUTCQt(timestamps[1]) << std::endl;
  }
  if (dimensions == 3) {
    BurstData data(timestamps[0], f, int(n), components[0], components[1], components[2]);
    index.emplace_back(int(index.size()), std::streampos(0), timestamps[0], f, int(n), data);
    bursts.push_back(std::move(data));
  } else if (dimensions == 4) {
    std::vector<float> qx(n), qy(n), qz(n), qw(n);
    for (size_t k = 0; k < n; ++k) {
      // w arrives scaled by 32768, and the vector part is rescaled to give a unit quaternion; e.g.
      // raw w 16384 gives 0.5, and vector (3,4,0) with norm 5 scales by sqrt(0.75)/5 to about
      // (0.52,0.69,0).
      const double w = double(components[3][k]) / 32768.0;
      const double vx = components[0][k];
      const double vy = components[1][k];
      const double vz = components[2][k];
      const double norm = std::sqrt(vx * vx + vy * vy + vz * vz);
      // Scale the vector part to the length that makes a unit quaternion with w; a zero
      // vector part stays zero instead of becoming NaN.
      const double s = norm > 0 ? std::sqrt(std::max(0.0, 1.0 - w * w)) / norm : 0.0;
      qx[k] = float(vx * s);
      qy[k] = float(vy * s);
      qz[k] = float(vz * s);
      qw[k] = float(w);
    }
    BurstData data(timestamps[0], f, int(n), qx, qy, qz);
    data.components_ = 4;
    data.axisPos_[0] = 0;
    data.axisPos_[1] = 1;
    data.axisPos_[2] = 2;
    data.axisPos_[3] = 3;
    data.w_ = std::move(qw);
    index.emplace_back(int(index.size()), std::streampos(0), timestamps[0], f, int(n), data);
    bursts.push_back(std::move(data));
  } else {
    throw std::logic_error("cannot handle " + std::to_string(dimensions) + " dimensional burst data");
  }
  clearOpen();
}

void LineWiseDataBurstBuilder::finish() {
  // Flushes the open burst; calling finish again would find the buffers empty.
  nextBurst();
  *log << "line-wise burst reader finalized, singletons discarded: " << singletons << std::endl;
}
