/*
 * Out-of-line destructors and lookups for the per-burst fix indexes. The empty variant answers
 * zero and false for every burst. Each multimap variant is filled once by build() from its
 * constructor and is only read afterwards.
 */
#include "model/IEventsByBursts.h"

#include "model/BurstSpace.h"
#include "model/EventSpace.h"

IEventsByBursts::~IEventsByBursts() = default;

EventsByBurstsEmptyImpl::~EventsByBurstsEmptyImpl() = default;

int EventsByBurstsEmptyImpl::getNumGpsEventsByBurstNo(int) const { return 0; }

std::vector<const GpsData*> EventsByBurstsEmptyImpl::getAllGpsDataByBurstNo(int) const { return {}; }

bool EventsByBurstsEmptyImpl::hasOverflowGpsEventsByBurstNo(int) const { return false; }

EventsByBurstsMultimapBaseImpl::~EventsByBurstsMultimapBaseImpl() = default;

int EventsByBurstsMultimapBaseImpl::getNumGpsEventsByBurstNo(int burstNo) const {
  // A burst number absent from the map counts 0, so unknown numbers report no fixes.
  return static_cast<int>(gpsDataByBurstNo_.count(burstNo));
}

std::vector<const GpsData*> EventsByBurstsMultimapBaseImpl::getAllGpsDataByBurstNo(int burstNo) const {
  std::vector<const GpsData*> fixes;
  const auto range = gpsDataByBurstNo_.equal_range(burstNo);
  for (auto it = range.first; it != range.second; ++it) fixes.push_back(it->second);
  return fixes;
}

bool EventsByBurstsMultimapBaseImpl::hasOverflowGpsEventsByBurstNo(int burstNo) const {
  return overflowBurstNos_.count(burstNo) > 0;
}

void EventsByBurstsMultimapBaseImpl::build(const EventSpace& eventSpace, const BurstSpace& burstSpace,
                                           bool includeFixesBehindBurstEnd) {
  for (const GpsData* fix : eventSpace.getEvents()) {
    const int64_t t = fix->timestamp;
    const int b = burstSpace.findBurstNoByTimestamp(t);
    // A negative number from the lookup drops the fix without marking any burst.
    if (b < 0) continue;
    // at() throws std::out_of_range if the lookup returns a number past the index.
    const BurstIndexEntry& entry = burstSpace.entries_.at(static_cast<size_t>(b));
    const int64_t start = entry.getStartTimestamp();
    const int64_t end = entry.getEndTimestampEndExclusive();
    // Fixes arrive in time order and the multimap keeps the insertion order of equal keys.
    if (start <= t && (includeFixesBehindBurstEnd || t < end)) gpsDataByBurstNo_.emplace_hint(gpsDataByBurstNo_.end(), b, fix);
    // Overflow is marked whatever the flag is. Example: with start 1000, end 2000 and a fix at
    // 2500, the plain variant flags the burst but leaves the fix out, while the including variant
    // both adds the fix and flags the burst.
    if (t >= end) overflowBurstNos_.insert(b);
  }
}

EventsByBurstsMultimapImpl::EventsByBurstsMultimapImpl(const EventSpace& eventSpace, const BurstSpace& burstSpace) {
  build(eventSpace, burstSpace, false);
}

EventsByBurstsMultimapImpl::~EventsByBurstsMultimapImpl() = default;

EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd::EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd(
    const EventSpace& eventSpace, const BurstSpace& burstSpace) {
  build(eventSpace, burstSpace, true);
}

EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd::~EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd() =
    default;
