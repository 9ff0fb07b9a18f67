#pragma once
// The identity of a participant in time synchronisation. Each view that sends time events
// holds one and passes its address as the event's source, so it can recognise (and ignore)
// the echo of its own events. Sources are compared by address only, never dereferenced; a
// null source means that no view originated the event.
#include <QMetaType>

#include <vector>

#include "model/utils.h"

class TimeClient {
 public:
  TimeClient();
  ~TimeClient();
  TimeClient(const TimeClient&) = delete;
  TimeClient& operator=(const TimeClient&) = delete;
};

// Selections travel between the views as "vector<time_range>": the signal and slot
// signatures are connected by that text, so every participant declares them with it.
using std::vector;

Q_DECLARE_METATYPE(TimeClient*)
Q_DECLARE_METATYPE(std::vector<time_range>)

// Registers the time events' argument types (also under the names the signatures use), so
// queued connections and signal spies can carry them. Safe to call more than once.
void registerTimeMetaTypes();
