#pragma once
// Turns raw wheel deltas into whole steps, shared by the map, event and burst views.
// Used on the GUI thread only.
class QWheelEvent;

class MouseWheel {
 public:
  MouseWheel() = delete;

  // Collects deltas in one direction; returns -1 once the sum reaches 120 away from the
  // user, +1 once it reaches 120 towards the user, else 0. A change of direction restarts
  // the sum; the excess of a completed step is discarded.
  static int scrollAccumulate(int delta);

  // Hook that every wheel handler calls first; does nothing.
  static void logWheelEvents(QWheelEvent* event);
};
