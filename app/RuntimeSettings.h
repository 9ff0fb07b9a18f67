#pragma once
// Switches that live only for one run: debug traces and the user-interface scaling.
// Used on the GUI thread only.
class RuntimeSettings {
 public:
  RuntimeSettings() = delete;

  static bool showTraces();
  static void enableTraces();
  static void disableTraces();

  static double getScaling();
  // One step of 0.1 up (no upper bound) or down (never below 1.0); returns the new factor.
  static double scalingIncrease();
  static double scalingDecrease();

 private:
  static bool traces_;
  static double scaling_;
};
