/*
 * Checks magnetometer calibration on synthetic burst spaces whose samples lie on a known
 * ellipsoid, so the fitted centre and the unit-length output can be compared with the truth.
 * EobsIMU_CalibrateMag builds a derived space with per-sample field strength and outlier flags, or
 * only fills the CalibrationResult when its output pointer is null.
 * EobsIMU_InteractiveCalibrateMag returns flat per-sample vectors of the selected bursts instead.
 * The error messages for refused input are pinned too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ImuTestSupport.h"
#include "imu/EobsIMU.h"
#include "imu/ell_fitting.h"
#include "model/vocabulary.h"

using namespace imutest;

namespace {

// Maps n sphere directions onto the ellipsoid's surface and cuts them into bursts of perBurst
// samples, so 600 points at 50 per burst give 12 bursts.
std::unique_ptr<BurstSpace> ellipsoidSpace(const Ellipsoid& e, int n, int perBurst) {
  std::vector<Vec3> pts;
  for (const Vec3& u : sphereDirections(n)) pts.push_back(e.raw(u));
  return makeSpace(BurstSpaceType_MAG, pts, perBurst);
}

TEST(MagCalibration, CalibratedSpaceOfSelectedBursts) {
  const Ellipsoid e;
  auto mag = ellipsoidSpace(e, 600, 50);  // 12 bursts
  // One mask entry per burst; both 0 and -1 leave a burst unselected, as the zeroed bursts 3 and 7
  // below show.
  std::vector<char> mask(12, 1);
  mask[3] = 0;
  mask[7] = static_cast<char>(-1);  // not selected
  // The unselected bursts lack parts of the ellipsoid; the fit still needs enough spread.
  CalibrationResult result;
  std::unique_ptr<BurstSpace> cal;
  // The suffix is appended to the source's grouping name; two passes, with 10 as the limit of
  // percent error.
  EobsIMU_CalibrateMag(mag.get(), " (Calibrated)", mask, 2, 10.0, &cal, result);
  ASSERT_TRUE(cal);
  EXPECT_NEAR(result.zero[0], e.centre.x, 1e-3);  // float samples
  EXPECT_NEAR(result.zero[1], e.centre.y, 1e-3);
  EXPECT_NEAR(result.zero[2], e.centre.z, 1e-3);

  EXPECT_EQ(cal->type_, BurstSpaceType_MAG);
  EXPECT_EQ(cal->generation_, BurstSpaceGeneration_DERIVED);
  EXPECT_EQ(cal->valueRange_.min_, -1.0);
  EXPECT_EQ(cal->valueRange_.max_, 1.0);
  EXPECT_EQ(cal->groupingBaseName_, "tag.csv (Calibrated)");
  ASSERT_EQ(cal->getNumBursts(), 12);
  ASSERT_EQ(cal->totalNumSamples_, mag->totalNumSamples_);

  const int s = cal->findAuxiliarySampleDataIndex(&vocabulary::magStrength);
  const int o = cal->findAuxiliarySampleDataIndex(&vocabulary::magOutlier);
  ASSERT_GE(s, 0);
  ASSERT_GE(o, 0);
  const auto& strength = cal->sampleAuxData_[s];
  const auto& outlier = cal->sampleAuxData_[o];
  ASSERT_EQ(strength.size(), size_t(600));
  ASSERT_EQ(outlier.size(), size_t(600));
  for (int b = 0; b < 12; ++b) {
    const BurstData* d = cal->getBurstData(b);
    const BurstData* raw = mag->getBurstData(b);
    EXPECT_EQ(d->timestamp_, raw->timestamp_);
    EXPECT_EQ(d->numSamples_, raw->numSamples_);
    for (int i = 0; i < d->numSamples_; ++i) {
      // The aux arrays run over the whole space, so burst b sample i sits at b*50+i; burst 7
      // sample 0 is index 350.
      const size_t g = static_cast<size_t>(b) * 50 + i;
      // Unselected bursts keep their timestamps and counts, but their samples are written as
      // zeros, with zero strength and no outlier flag.
      if (b == 3 || b == 7) {
        EXPECT_EQ(d->x_[i], 0.0f);
        EXPECT_EQ(d->z_[i], 0.0f);
        EXPECT_EQ(strength[g], 0.0);
        EXPECT_EQ(outlier[g], 0.0);
      } else {
        const double len = std::sqrt(double(d->x_[i]) * d->x_[i] + double(d->y_[i]) * d->y_[i] +
                                     double(d->z_[i]) * d->z_[i]);
        EXPECT_NEAR(len, 1.0, 1e-5);
        EXPECT_NEAR(strength[g], 1.0, 1e-5);
        EXPECT_EQ(outlier[g], 0.0);
      }
    }
  }
}

TEST(MagCalibration, NullOutPointerOnlyFillsTheResultAndAnErrorAtTheLimitIsAnOutlier) {
  const Ellipsoid e;
  std::vector<Vec3> pts;
  for (const Vec3& u : sphereDirections(300)) pts.push_back(e.raw(u));
  // One far point 50 units along x from the centre, as sample 300 of a single burst of 301
  // samples.
  pts.push_back({e.centre.x + 50, e.centre.y, e.centre.z});
  auto mag = makeSpace(BurstSpaceType_MAG, pts, 301);
  CalibrationResult result;
  // With a null output pointer, only result is filled; it then holds the one-pass fit.
  EobsIMU_CalibrateMag(mag.get(), "", {1}, 1, 10.0, nullptr, result);
  // The error of the far point under this fit becomes the limit.
  const BurstData* d = mag->getBurstData(0);
  const double limit = EllFit_PercentError(result.matrix, result.zero, d->x_[300], d->y_[300], d->z_[300]);
  std::unique_ptr<BurstSpace> cal;
  // Fitting the same samples again in one pass must reproduce that fit, so the far point's error
  // equals the limit; because the comparison is inclusive, it is the one sample flagged.
  EobsIMU_CalibrateMag(mag.get(), "", {1}, 1, limit, &cal, result);
  const auto& outlier = cal->sampleAuxData_[cal->findAuxiliarySampleDataIndex(&vocabulary::magOutlier)];
  EXPECT_EQ(outlier[300], 1.0);
  int marked = 0;
  for (double v : outlier) marked += v == 1.0;
  EXPECT_EQ(marked, 1);

  InteractiveCalibrationResult interactive;
  EobsIMU_InteractiveCalibrateMag(mag.get(), {1}, 1, limit, interactive);
  EXPECT_EQ(interactive.outlier[300], 1.0);
  EXPECT_EQ(interactive.rawX.size(), size_t(301));
}

TEST(MagCalibration, InteractiveResultHoldsTheSelectedSamples) {
  const Ellipsoid e;
  auto mag = ellipsoidSpace(e, 600, 100);
  InteractiveCalibrationResult r;
  EobsIMU_InteractiveCalibrateMag(mag.get(), {1, 1, 1, 0, 1, 1}, 2, 10.0, r);
  for (auto* v : {&r.rawX, &r.rawY, &r.rawZ, &r.calibratedX, &r.calibratedY, &r.calibratedZ, &r.fieldStrength,
                  &r.outlier})
    EXPECT_EQ(v->size(), size_t(500));
  // Six bursts of 100 with burst 3 unselected leave 500 samples; index 300 is the first sample of
  // burst 4, since bursts 0 to 2 fill indices 0 to 299.
  EXPECT_EQ(r.rawX[300], double(mag->getBurstData(4)->x_[0]));
  for (size_t i = 0; i < r.fieldStrength.size(); ++i) {
    EXPECT_NEAR(r.fieldStrength[i], 1.0, 1e-5);
    const double c = std::sqrt(r.calibratedX[i] * r.calibratedX[i] + r.calibratedY[i] * r.calibratedY[i] +
                               r.calibratedZ[i] * r.calibratedZ[i]);
    // Field strength matches the length of the calibrated vector to within double rounding.
    EXPECT_DOUBLE_EQ(c, r.fieldStrength[i]);
  }
}

TEST(MagCalibration, RefusedInputs) {
  const Ellipsoid e;
  auto mag = ellipsoidSpace(e, 600, 100);
  CalibrationResult result;
  InteractiveCalibrationResult ir;
  std::unique_ptr<BurstSpace> cal;
  // Returns the exception text, or "no error" when the call returns normally, so an unexpected
  // success shows up as a mismatch.
  auto message = [&](auto&& f) -> std::string {
    try {
      f();
    } catch (const std::exception& ex) {
      return ex.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([&] { EobsIMU_CalibrateMag(mag.get(), "", std::vector<char>(6, 0), 2, 10, &cal, result); }),
            "No magnetometer data in the selection");
  EXPECT_EQ(message([&] { EobsIMU_InteractiveCalibrateMag(mag.get(), std::vector<char>(6, 0), 2, 10, ir); }),
            "No magnetometer data in the selection");
  // A mask whose length differs from the six bursts is an invalid argument, whether it is too
  // short or too long.
  EXPECT_THROW(EobsIMU_CalibrateMag(mag.get(), "", std::vector<char>(5, 1), 2, 10, &cal, result),
               std::invalid_argument);
  EXPECT_THROW(EobsIMU_CalibrateMag(mag.get(), "", std::vector<char>(7, 1), 2, 10, &cal, result),
               std::invalid_argument);
  // Nine samples cannot fix an ellipsoid.
  auto small = ellipsoidSpace(e, 9, 9);
  EXPECT_EQ(message([&] { EobsIMU_CalibrateMag(small.get(), "", {1}, 1, 10, &cal, result); }),
            "Calibration fit failed: fewer than 10 points");
  // None of the refused calls assigns cal, so it is still empty.
  EXPECT_FALSE(cal);

  // Two bursts of one start time.
  std::vector<Vec3> pts;
  for (const Vec3& u : sphereDirections(40)) pts.push_back(e.raw(u));
  // Forty points at 20 per burst give two bursts; their index entries and data are copied and
  // rebuilt into a new in-core space after the second entry gets the first one's start time.
  auto a = makeSpace(BurstSpaceType_MAG, pts, 20);
  std::vector<BurstIndexEntry> entries = a->entries_;
  std::vector<BurstData> bursts = {*a->getBurstData(0), *a->getBurstData(1)};
  entries[1].startTimestamp_ = entries[0].startTimestamp_;
  auto twin = EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_MAG, BurstSpaceGeneration_PRIMARY, {-1, 1}, "twin",
                                             entries, bursts);
  const std::string twinError = message([&] { EobsIMU_CalibrateMag(twin.get(), "", {1, 1}, 1, 10, &cal, result); });
  EXPECT_NE(twinError.find("two bursts starting at"), std::string::npos) << twinError;
}

}  // namespace
