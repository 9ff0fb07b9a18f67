#pragma once
// Magnetometer calibration and heading-corrected orientation of e-obs IMU bursts.
//
//   CalibrationResult cal;
//   std::unique_ptr<BurstSpace> calibrated;
//   EobsIMU_CalibrateMag(mag, " (Calibrated)", mag->getSelectedBursts(selection), 2, 10.0,
//                        &calibrated, cal);
//   std::unique_ptr<BurstSpace> quat, euler;
//   EobsIMU_Fusion(calibrated.get(), quatSpace, " (Sensor Fusion)",
//                  quatSpace->getSelectedBursts(selection), 0.01, 0.00025, &quat, &euler);
//
// A mask holds one flag per burst of the space it is made for; a flag above 0 (read as a
// signed char) selects the burst. The functions only read their input spaces; the results
// are new in-memory spaces owned by the caller.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/BurstSpace.h"

// The correction of a calibration: calibrated = matrix * (raw - zero).
struct CalibrationResult {
  double matrix[9] = {};  // row-major 3 x 3
  double zero[3] = {};    // the fitted ellipsoid's centre, raw units
};

// A calibration with the samples it was made from, for the interactive window and its plot.
// All eight vectors have one element per selected sample, bursts in index order.
struct InteractiveCalibrationResult {
  double matrix[9] = {};
  double zero[3] = {};
  std::vector<double> rawX, rawY, rawZ;
  std::vector<double> calibratedX, calibratedY, calibratedZ;
  std::vector<double> fieldStrength;  // |calibrated|, 1.0 on the fitted ellipsoid
  std::vector<double> outlier;        // 1.0 where the percent error is at least the limit
};

// Fits an ellipsoid to the samples of the selected bursts of a magnetic-field space (passes
// 2: a second fit without the points at or above maxPercentError under the first) and, when
// `out` is not null, builds the calibrated space: one burst per input burst, the calibrated
// samples for selected bursts and 0.0 elsewhere, with the sample columns "MAG:Strength" and
// "MAG:Outlier".
// Throws std::invalid_argument for a mask whose length is not the burst count or a space
// with two bursts of one start time; std::runtime_error "No magnetometer data in the
// selection" when no burst is selected and "Calibration fit failed: <reason>" when the fit
// fails; provider errors pass through.
void EobsIMU_CalibrateMag(const BurstSpace* magSpace, const std::string& suffix, const std::vector<char>& mask,
                          int passes, double maxPercentError, std::unique_ptr<BurstSpace>* out,
                          CalibrationResult& result);

// The same fit, returning the raw and calibrated samples of the selection in `result`
// (whose vectors are appended to). Throws as EobsIMU_CalibrateMag.
void EobsIMU_InteractiveCalibrateMag(const BurstSpace* magSpace, const std::vector<char>& mask, int passes,
                                     double maxPercentError, InteractiveCalibrationResult& result);

// Corrects the heading of the selected quaternion bursts with the calibrated field: each
// field sample is turned into the world frame by its own (corrected) quaternion, the angle
// of its horizontal part from +y is integrated twice (factors k1 and k2), and every
// quaternion is turned about the world z axis by the running correction. The filter state
// runs on over all selected bursts. Unselected bursts get identity quaternions and zero
// angles. Outputs: the corrected quaternions (the quaternion space's type) and the Euler
// angles roll, pitch, yaw (type 4, range -pi..pi), both named after the quaternion space.
// Throws std::invalid_argument for a mask whose length is not the quaternion burst count,
// std::logic_error "burst no out of range" when a quaternion burst has no magnetic burst
// at or before its start, and std::runtime_error naming the burst's start time when the
// matching bursts differ in sample count.
void EobsIMU_Fusion(const BurstSpace* magCalSpace, const BurstSpace* quatSpace, const std::string& suffix,
                    const std::vector<char>& mask, double k1, double k2, std::unique_ptr<BurstSpace>* outQuat,
                    std::unique_ptr<BurstSpace>* outEuler);

// A quaternion (x, y, z, w), w the scalar part; products are Hamilton products.
struct EobsIMUQuat {
  double x, y, z, w;
  EobsIMUQuat operator*(const EobsIMUQuat& b) const;
};

// The heading filter of EobsIMU_Fusion: E sums the heading errors, F sums the earlier
// values of E, and each quaternion is turned about the world z axis by 2θ, θ = k1 E + k2 F.
struct EobsIMUHeadingFilter {
  double k1 = 0.0, k2 = 0.0;
  double C = 1.0, S = 0.0;  // cos θ, sin θ
  double E = 0.0, F = 0.0;

  // The corrected orientation of raw quaternion q whose magnetic sample is m (tag frame).
  // A q far from unit length (| |q|² - 1 | > 0.01) is passed through and changes nothing.
  EobsIMUQuat step(const EobsIMUQuat& q, double mx, double my, double mz);
};

// The Euler angles of a quaternion (x, y, z, w), in radians; pitch is exactly +-pi/2 where
// |2(wy - xz)| >= 1.
void EobsIMU_QuaternionToEuler(double x, double y, double z, double w, double& roll, double& pitch, double& yaw);
