/*
 * Builds one-line log texts for both calibration settings records. Booleans go through
 * std::to_string and come out as 0 or 1; doubles go through a locale-independent stream.
 */
#include "app/ImuCalibrationSettings.h"

#include <locale>
#include <sstream>

namespace {
std::string number(double v) {
  std::ostringstream out;
  // The classic locale keeps a dot as the decimal separator whatever the global locale is. The
  // default precision of six significant digits prints 0.00025 as 0.00025 and 10.0 as 10.
  out.imbue(std::locale::classic());
  out << v;
  return out.str();
}
}  // namespace

std::string EobsIMUDialogSettings::describe() const {
  return "[EobsIMUDialogSettings: restrictToSelection=" + std::to_string(restrictToSelection) +
         ", clearTarget=" + std::to_string(clearTarget) + ", calibrationPasses=" + std::to_string(calibrationPasses) +
         ", calibrationRemovePercentOutliers=" + number(calibrationRemovePercentOutliers) +
         ", sensorFusionFirstIntegrationFactor=" + number(sensorFusionFirstIntegrationFactor) +
         ", sensorFusionSecondIntegrationFactor=" + number(sensorFusionSecondIntegrationFactor) + "]";
}

std::string MagCalDialogSettings::describe() const {
  return "[MagCalDialogSettings: restrictToSelection=" + std::to_string(restrictToSelection) +
         ", clearTarget=" + std::to_string(clearTarget) + ", calibrationPasses=" + std::to_string(calibrationPasses) +
         ", calibrationRemovePercentOutliers=" + number(calibrationRemovePercentOutliers) + "]";
}
