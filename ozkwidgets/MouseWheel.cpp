/*
 * Counts wheel deltas into whole steps with one sum kept in a function-level static, so every
 * caller shares it; each call also writes the delta, the sum and the step to standard error.
 */
#include "ozkwidgets/MouseWheel.h"

#include <iostream>

int MouseWheel::scrollAccumulate(int delta) {
  static int accumulateWheel = 0;
  int step = 0;
  if (delta > 0) {
    accumulateWheel = accumulateWheel > 0 ? accumulateWheel + delta : delta;
    if (accumulateWheel > 119) {
      accumulateWheel = 0;
      step = -1;
    }
  } else if (delta < 0) {
    accumulateWheel = accumulateWheel <= 0 ? accumulateWheel + delta : delta;
    if (accumulateWheel < -119) {
      accumulateWheel = 0;
      step = 1;
    }
  }
  std::cerr << "delta: " << delta << ", accumulateWheel: " << accumulateWheel << ", direction: " << step << '\n';
  return step;
}

void MouseWheel::logWheelEvents(QWheelEvent*) {}
