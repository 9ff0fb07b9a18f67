#include "model/VirtualEventSpace.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "model/EventSpace.h"

void VirtualEventSpace::rebuild() {
  int64_t start = std::numeric_limits<int64_t>::max();
  int64_t end = std::numeric_limits<int64_t>::min();
  bool any = false;
  for (const EventSpace* s : eventSpaces_) {
    // A space without fixes has no time range; its empty markers would stretch the line over
    // all of time.
    if (!s || s->getNumEvents() == 0) continue;
    any = true;
    start = std::min({start, s->getFirstTimestamp(), s->getLastTimestamp()});
    end = std::max({end, s->getFirstTimestamp(), s->getLastTimestamp()});
  }
  if (!any) {
    startTimestamp_ = 0;
    endTimestamp_ = 0;
    if (eventSpaces_.empty()) return;
  } else {
    startTimestamp_ = start;
    endTimestamp_ = end;
  }
  std::cerr << "VirtualEventSpace::rebuid: startTime=" << startTimestamp_ << ", endTime=" << endTimestamp_ << std::endl;
}
