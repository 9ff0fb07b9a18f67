#pragma once
// The parameters of the two calibration runs of the Data menu. AppState keeps one record of
// each for the life of the program (never stored in the settings), the dialogs edit them and
// each job takes a copy.
#include <cstdint>
#include <string>

// Magnetometer calibration followed by sensor fusion ("Calibrate IMU Data").
struct EobsIMUDialogSettings {
  bool restrictToSelection = false;  // only the bursts the time selection covers (when not empty)
  bool clearTarget = true;           // do not merge with the derived spaces of an earlier run
  int32_t calibrationPasses = 2;     // 1 or 2; -1 when the dialog had neither choice checked
  double calibrationRemovePercentOutliers = 10.0;
  double sensorFusionFirstIntegrationFactor = 0.01;
  double sensorFusionSecondIntegrationFactor = 0.00025;
  bool outputCalibratedMagField = false;
  bool outputFusionQuats = false;
  bool outputFusionEulerAngles = true;

  EobsIMUDialogSettings() = default;
  EobsIMUDialogSettings(bool restrict, bool clear, int32_t passes, double percent, double first, double second,
                        bool outMag, bool outQuats, bool outEuler)
      : restrictToSelection(restrict),
        clearTarget(clear),
        calibrationPasses(passes),
        calibrationRemovePercentOutliers(percent),
        sensorFusionFirstIntegrationFactor(first),
        sensorFusionSecondIntegrationFactor(second),
        outputCalibratedMagField(outMag),
        outputFusionQuats(outQuats),
        outputFusionEulerAngles(outEuler) {}
  static EobsIMUDialogSettings getDefault() { return EobsIMUDialogSettings(); }
  // "[EobsIMUDialogSettings: restrictToSelection=1, ...]" for the log.
  std::string describe() const;
};

// Magnetometer calibration alone ("Calibrate Magnetic Field").
struct MagCalDialogSettings {
  bool restrictToSelection = false;
  bool clearTarget = true;
  int32_t calibrationPasses = 2;
  double calibrationRemovePercentOutliers = 10.0;

  MagCalDialogSettings() = default;
  MagCalDialogSettings(bool restrict, bool clear, int32_t passes, double percent)
      : restrictToSelection(restrict),
        clearTarget(clear),
        calibrationPasses(passes),
        calibrationRemovePercentOutliers(percent) {}
  static MagCalDialogSettings getDefault() { return MagCalDialogSettings(); }
  std::string describe() const;
};
