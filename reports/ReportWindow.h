#pragma once
// The fixes of a track that a report period covers: from the last fix at or before the later
// of the period's start and the track's first fix, to the last fix at or before the earlier of
// the period's end and the track's last fix. Empty (count 0) when the period lies wholly
// before the track or the track has no fix.
#include <cstdint>

class EventSpace;
struct ReportTimeFilter;

struct ReportWindow {
  int firstIndex = -1;
  int lastIndex = -2;
  int64_t firstTime = -1;
  int64_t lastTime = -1;

  int count() const { return lastIndex >= firstIndex ? lastIndex - firstIndex + 1 : 0; }
  static ReportWindow of(const EventSpace& track, const ReportTimeFilter& filter);
};
