/*
 * Process-wide switches kept in two statics. Traces start off and scaling starts at 1.0; each
 * scaling step adds or subtracts 0.1 and returns the result.
 */
#include "app/RuntimeSettings.h"

bool RuntimeSettings::traces_ = false;
double RuntimeSettings::scaling_ = 1.0;

bool RuntimeSettings::showTraces() { return traces_; }
void RuntimeSettings::enableTraces() { traces_ = true; }
void RuntimeSettings::disableTraces() { traces_ = false; }

double RuntimeSettings::getScaling() { return scaling_; }

double RuntimeSettings::scalingIncrease() {
  scaling_ += 0.1;
  return scaling_;
}

double RuntimeSettings::scalingDecrease() {
  scaling_ -= 0.1;
  // The clamp makes 1.0 the floor.
  if (scaling_ < 1.0) scaling_ = 1.0;
  return scaling_;
}
