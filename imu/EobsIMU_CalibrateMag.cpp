/*
 * Fits a magnetometer ellipsoid to the selected bursts and applies the fit to the samples. Both
 * entry points check the mask and burst start times, copy the selected samples into floats
 * (gather) and pass them to the ellipsoid fitter (fit). They then compute calibrated = M (raw -
 * zero) with apply and mark each sample as an outlier or not from its field strength.
 * EobsIMU_CalibrateMag builds a new in-memory space covering every input burst, reading bursts
 * again after the gathered copy is freed. The interactive variant keeps the gathered samples and
 * appends raw and calibrated values to the caller's result.
 */
#include <QDebug>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>

#include "imu/EobsIMU.h"
#include "imu/ell_fitting.h"
#include "model/EobsIMU_Merge.h"
#include "model/vocabulary.h"

namespace {

// The flag is read as a signed char, so 1 selects while 0 and bytes of 0x80 and above do not.
bool selected(const std::vector<char>& mask, size_t n) { return static_cast<signed char>(mask[n]) > 0; }

void checkMask(const BurstSpace* space, const std::vector<char>& mask) {
  if (mask.size() != space->entries_.size())
    throw std::invalid_argument("burst mask has " + std::to_string(mask.size()) + " entries for " +
                                std::to_string(space->entries_.size()) + " bursts");
}

// Samples are gathered per selected burst and written back burst by burst: two bursts of
// one start time cannot be told apart by time, so such a space is refused up front.
void checkDistinctStarts(const BurstSpace* space) {
  // Only neighbouring entries are compared.
  for (size_t i = 1; i < space->entries_.size(); ++i)
    if (space->entries_[i].startTimestamp_ == space->entries_[i - 1].startTimestamp_)
      throw std::invalid_argument("magnetic-field space '" + space->groupingBaseName_ +
                                  "' holds two bursts starting at " +
                                  std::to_string(space->entries_[i].startTimestamp_) + " ms");
}

// The selected samples as the bursts hold them (floats: half the memory of doubles).
struct Gathered {
  std::vector<float> x, y, z;
};

Gathered gather(const BurstSpace* space, const std::vector<char>& mask) {
  checkMask(space, mask);
  checkDistinctStarts(space);
  size_t total = 0;
  for (size_t n = 0; n < mask.size(); ++n)
    if (selected(mask, n)) total += static_cast<size_t>(std::max(space->entries_[n].numSamples_, 0));
  Gathered g;
  g.x.reserve(total);
  g.y.reserve(total);
  g.z.reserve(total);
  bool any = false;
  for (size_t n = 0; n < mask.size(); ++n) {
    if (!selected(mask, n)) continue;
    // A selected burst counts even when it has no samples; the exception below fires only for a
    // mask that selects no burst.
    any = true;
    const BurstData* data = space->getBurstData(static_cast<int>(n));
    for (int i = 0; i < data->numSamples_; ++i) {
      g.x.push_back(data->x_[i]);
      g.y.push_back(data->y_[i]);
      g.z.push_back(data->z_[i]);
    }
  }
  if (!any) throw std::runtime_error("No magnetometer data in the selection");
  return g;
}

void fit(const Gathered& g, int passes, double maxPercentError, double* matrix, double* zero) {
  EllFitReport report;
  // Any nonzero return is a failure, and report.reason supplies its text. passes and
  // maxPercentError go to the fitter unchanged.
  if (ell_fit_main_f(g.x.data(), g.y.data(), g.z.data(), static_cast<int>(g.x.size()), matrix, zero,
                     maxPercentError, passes, &report) != 0)
    throw std::runtime_error("Calibration fit failed: " + report.reason);
}

// v = M (raw - zero); returns |v|.
inline double apply(const double* M, const double* o, double rx, double ry, double rz, double v[3]) {
  // Example: M as the identity, zero (1, 0, 0) and raw (2, 0, 0) give v = (1, 0, 0) and |v| = 1, a
  // point on the fitted ellipsoid.
  const double dx = rx - o[0], dy = ry - o[1], dz = rz - o[2];
  v[0] = M[0] * dx + M[1] * dy + M[2] * dz;
  v[1] = M[3] * dx + M[4] * dy + M[5] * dz;
  v[2] = M[6] * dx + M[7] * dy + M[8] * dz;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

inline double outlierMark(double strength, double maxPercentError) {
  // Measures the percent deviation of the strength from 1. With a limit of 10, strength 1.12 gives
  // 12 and is marked 1.0, while 1.05 gives 5 and is marked 0.0. Because the test is >=, a limit of
  // 0 marks every sample.
  return std::fabs(strength - 1.0) * 100.0 >= maxPercentError ? 1.0 : 0.0;
}

void traceStrength(double lo, double hi) {
  qDebug().noquote() << QString("magStrengthMin: %1 magStrengthMax: %2").arg(lo).arg(hi);
}

}  // namespace

void EobsIMU_CalibrateMag(const BurstSpace* magSpace, const std::string& suffix, const std::vector<char>& mask,
                          int passes, double maxPercentError, std::unique_ptr<BurstSpace>* out,
                          CalibrationResult& result) {
  CalibrationResult found;
  {
    // The gathered samples are dropped before the new space is built: the burst samples
    // are read again from the provider, which keeps the peak memory low.
    const Gathered g = gather(magSpace, mask);
    fit(g, passes, maxPercentError, found.matrix, found.zero);
  }
  // result is written only after the fit has succeeded, so a throw leaves the caller's result
  // untouched.
  result = found;
  if (!out) return;

  const double* M = found.matrix;
  const double* o = found.zero;
  // strength and outlier get one value per sample of every burst, in burst order, so they line up
  // with the sample numbering of the new space.
  const size_t total = static_cast<size_t>(magSpace->totalNumSamples_);
  std::vector<double> strength, outlier;
  strength.reserve(total);
  outlier.reserve(total);
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  entries.reserve(magSpace->entries_.size());
  bursts.reserve(magSpace->entries_.size());
  double lo = DBL_MAX, hi = -DBL_MAX;
  for (size_t n = 0; n < magSpace->entries_.size(); ++n) {
    const BurstIndexEntry& entry = magSpace->entries_[n];
    const BurstData* src = magSpace->getBurstData(static_cast<int>(n));
    const int count = src->numSamples_;
    // The buffers are zero-filled, so unselected bursts keep their sample count but hold 0.0.
    std::vector<float> x(static_cast<size_t>(count), 0.0f), y(x), z(x);
    if (selected(mask, n)) {
      for (int i = 0; i < count; ++i) {
        double v[3];
        const double s = apply(M, o, src->x_[i], src->y_[i], src->z_[i], v);
        x[i] = static_cast<float>(v[0]);
        y[i] = static_cast<float>(v[1]);
        z[i] = static_cast<float>(v[2]);
        strength.push_back(s);
        outlier.push_back(outlierMark(s, maxPercentError));
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
    } else {
      strength.insert(strength.end(), static_cast<size_t>(count), 0.0);
      outlier.insert(outlier.end(), static_cast<size_t>(count), 0.0);
    }
    // bursts was reserved to its final size, so bursts.back() keeps its address while later bursts
    // are added.
    bursts.emplace_back(entry.startTimestamp_, src->frequency_, count, x, y, z);
    entries.emplace_back(entry.burstNo_, entry.filePos_, entry.startTimestamp_, entry.frequency_, count,
                         bursts.back());
  }
  traceStrength(lo, hi);
  std::unique_ptr<BurstSpace> space = EobsIMU_CreateDerivedInCoreBurstSpace(magSpace, suffix, entries, bursts);
  // Frees the burst buffers once the space has been built, lowering peak memory.
  bursts = std::vector<BurstData>();
  // Any column of the same name is removed first, so the space carries only this run's values
  // under that name.
  space->removeAuxiliarySampleData(vocabulary::magStrength);
  space->addAuxiliarySampleData(vocabulary::magStrength, strength);
  strength = std::vector<double>();
  space->removeAuxiliarySampleData(vocabulary::magOutlier);
  space->addAuxiliarySampleData(vocabulary::magOutlier, outlier);
  *out = std::move(space);
}

void EobsIMU_InteractiveCalibrateMag(const BurstSpace* magSpace, const std::vector<char>& mask, int passes,
                                     double maxPercentError, InteractiveCalibrationResult& result) {
  // g is kept to the end because its raw samples are appended to the result after the calibrated
  // values.
  Gathered g = gather(magSpace, mask);
  fit(g, passes, maxPercentError, result.matrix, result.zero);
  const size_t n = g.x.size();
  // Each vector grows by n from whatever the caller has already put in it.
  for (auto* v : {&result.calibratedX, &result.calibratedY, &result.calibratedZ, &result.fieldStrength,
                  &result.outlier})
    v->reserve(v->size() + n);
  double lo = DBL_MAX, hi = -DBL_MAX;
  for (size_t i = 0; i < n; ++i) {
    double v[3];
    // The float samples are widened to double before the correction is applied.
    const double s = apply(result.matrix, result.zero, g.x[i], g.y[i], g.z[i], v);
    result.calibratedX.push_back(v[0]);
    result.calibratedY.push_back(v[1]);
    result.calibratedZ.push_back(v[2]);
    result.fieldStrength.push_back(s);
    result.outlier.push_back(outlierMark(s, maxPercentError));
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  traceStrength(lo, hi);
  result.rawX.insert(result.rawX.end(), g.x.begin(), g.x.end());
  result.rawY.insert(result.rawY.end(), g.y.begin(), g.y.end());
  result.rawZ.insert(result.rawZ.end(), g.z.begin(), g.z.end());
}
