#pragma once
#include <cstdint>

class Attribute;
class BurstSpace;
class DoubleAttribute;
class IEventsByBursts;

// What one pixel column of the burst view shows for the global sample range [from, to]
// (both inclusive) of one burst space. Bursts with fewer samples than the range's span are
// answered from their summaries (index-entry extremes, per-burst column extremes, fix
// counts) without loading them; longer ones are loaded and only samples inside the range
// count. Made on the stack per column.
class BurstSpaceSampler {
 public:
  BurstSpaceSampler(const BurstSpace& burstSpace, int64_t fromSampleNo, int64_t toSampleNo);

  // True when a burst begins inside the range after its first sample.
  void getBurstStart(bool& burstStart) const;
  // hasGps: a fix of `eventsByBursts` falls into the range; overflow: some burst of the
  // range has fixes after its end.
  void getGpsEvent(bool& hasGps, bool& overflow, const IEventsByBursts* eventsByBursts) const;
  // Extremes of a burst-level auxiliary column over the bursts of the range.
  void getAuxilaryBurstData(int column, float& min, float& max) const;
  const DoubleAttribute* getAuxilarySampleAttribute(int column) const;
  // Extremes of a sample-level auxiliary column inside the range.
  void getAuxilarySampleData(int column, float& min, float& max) const;
  // The component's value at the first in-range sample of the last burst that has one; 0
  // when none has. Throws std::logic_error "illegal comp: <n>" for a component the burst
  // does not have.
  void getCompNearest(int comp, float& value) const;
  // Extremes of one component inside the range; "illegal comp: <n>" as above.
  void getComp(int comp, float& min, float& max) const;
  // Extremes of X, Y and Z inside the range and the burst-start flag. Throws
  // "illegal comp: <n>" for bursts of fewer than three components.
  void getAcc(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ, bool& burstStart) const;

  int64_t fromSampleNo() const { return fromSampleNo_; }
  int64_t toSampleNo() const { return toSampleNo_; }
  int firstBurstNo() const { return firstBurstNo_; }
  int lastBurstNo() const { return lastBurstNo_; }

 private:
  bool hasBursts() const { return firstBurstNo_ != -1 && lastBurstNo_ >= firstBurstNo_; }
  bool isShort(int burstNo) const;
  // The sample indices k (from 0) of burst `burstNo` whose global numbers lie in the range,
  // limited to `numSamples`; an empty span gives kBegin >= kEnd.
  void inRange(int burstNo, int64_t numSamples, int64_t& kBegin, int64_t& kEnd) const;

  const BurstSpace& burstSpace_;
  int64_t fromSampleNo_;
  int64_t toSampleNo_;
  int32_t firstBurstNo_ = -1;
  int32_t lastBurstNo_ = -1;
};
