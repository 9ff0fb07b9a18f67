#pragma once
#include <map>
#include <set>
#include <vector>

#include "model/GpsData.h"

class BurstSpace;
class EventSpace;

// From a burst number (an index into the burst space's time-ordered index) to the GPS fixes
// recorded during that burst, and whether fixes came after the burst's end but before the
// next burst began (overflow). Read-only once built; readers share it without a lock.
class IEventsByBursts {
 public:
  virtual ~IEventsByBursts();
  virtual int getNumGpsEventsByBurstNo(int burstNo) const = 0;
  // The burst's fixes in time order.
  virtual std::vector<const GpsData*> getAllGpsDataByBurstNo(int burstNo) const = 0;
  virtual bool hasOverflowGpsEventsByBurstNo(int burstNo) const = 0;
};

// For groupings without GPS fixes: no fixes and no overflow for any burst.
class EventsByBurstsEmptyImpl : public IEventsByBursts {
 public:
  ~EventsByBurstsEmptyImpl() override;
  int getNumGpsEventsByBurstNo(int burstNo) const override;
  std::vector<const GpsData*> getAllGpsDataByBurstNo(int burstNo) const override;
  bool hasOverflowGpsEventsByBurstNo(int burstNo) const override;
};

// The fixes per burst in a multimap. The fixes belong to the event space, which must outlive
// the index.
class EventsByBurstsMultimapBaseImpl : public IEventsByBursts {
 public:
  ~EventsByBurstsMultimapBaseImpl() override;
  int getNumGpsEventsByBurstNo(int burstNo) const override;
  std::vector<const GpsData*> getAllGpsDataByBurstNo(int burstNo) const override;
  bool hasOverflowGpsEventsByBurstNo(int burstNo) const override;

 protected:
  EventsByBurstsMultimapBaseImpl() = default;
  // Assigns each fix to the burst that started last at or before it: added when it lies
  // before the burst's exclusive end, or anywhere up to the next start when
  // `includeFixesBehindBurstEnd`; a fix at or after the end marks the burst as overflowing.
  void build(const EventSpace& eventSpace, const BurstSpace& burstSpace, bool includeFixesBehindBurstEnd);

  std::multimap<int, const GpsData*> gpsDataByBurstNo_;
  std::set<int> overflowBurstNos_;
};

// Fixes from a burst's start to its exclusive end belong to the burst.
class EventsByBurstsMultimapImpl : public EventsByBurstsMultimapBaseImpl {
 public:
  EventsByBurstsMultimapImpl(const EventSpace& eventSpace, const BurstSpace& burstSpace);
  ~EventsByBurstsMultimapImpl() override;
};

// Fixes from a burst's start up to the next burst's start belong to the burst (used by the
// annotated acceleration export).
class EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd : public EventsByBurstsMultimapBaseImpl {
 public:
  EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd(const EventSpace& eventSpace, const BurstSpace& burstSpace);
  ~EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd() override;
};
