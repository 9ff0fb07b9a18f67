#pragma once
#include <cstdint>
#include <vector>

class EventSpace;

// The event spaces shown on the event view's time line and their common time span. The
// main window fills `eventSpaces_` directly and calls rebuild().
class VirtualEventSpace {
 public:
  // Start and end become the earliest first fix and the latest last fix of the members that
  // have fixes; both 0 when none has.
  void rebuild();

  std::vector<EventSpace*> eventSpaces_;  // not owned
  int64_t startTimestamp_ = 0;
  int64_t endTimestamp_ = 0;
};
