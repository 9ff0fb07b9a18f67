#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "ImuTestSupport.h"
#include "imu/EobsIMU.h"

using namespace imutest;

namespace {

double angleDiff(double a, double b) { return std::remainder(a - b, 2 * M_PI); }

struct Fused {
  std::unique_ptr<BurstSpace> quat, euler;
};

Fused fuse(const BurstSpace* mag, const BurstSpace* quat, const std::vector<char>& mask, double k1 = 0.01,
           double k2 = 0.00025) {
  Fused f;
  EobsIMU_Fusion(mag, quat, " (Sensor Fusion)", mask, k1, k2, &f.quat, &f.euler);
  return f;
}

struct TagSpaces {
  std::unique_ptr<BurstSpace> mag, quat;
};

TagSpaces tagSpaces(const SyntheticTag& tag, int samples, int perBurst) {
  std::vector<Vec3> field;
  std::vector<Quat> quats;
  for (int i = 0; i < samples; ++i) {
    field.push_back(tag.bodyField(i));
    quats.push_back(tag.rawQuat(i));
  }
  return {makeSpace(BurstSpaceType_MAG, field, perBurst), makeQuatSpace(quats, perBurst)};
}

TEST(Fusion, ConvergesOnTheTrueHeading) {
  const SyntheticTag tag;
  const int n = 3000;
  TagSpaces s = tagSpaces(tag, n, 100);
  Fused f = fuse(s.mag.get(), s.quat.get(), std::vector<char>(30, 1));
  ASSERT_TRUE(f.quat && f.euler);
  EXPECT_EQ(f.euler->type_, BurstSpaceType_EULER);
  EXPECT_EQ(f.euler->generation_, BurstSpaceGeneration_DERIVED);
  EXPECT_DOUBLE_EQ(f.euler->valueRange_.min_, -M_PI);
  EXPECT_DOUBLE_EQ(f.euler->valueRange_.max_, M_PI);
  EXPECT_EQ(f.euler->groupingBaseName_, "tag.csv (Sensor Fusion)");
  EXPECT_EQ(f.quat->type_, BurstSpaceType_QUAT);
  EXPECT_EQ(f.quat->groupingBaseName_, "tag.csv (Sensor Fusion)");
  EXPECT_EQ(f.quat->getBurstData(0)->components_, 4);

  double worstLate = 0;
  for (int i = 0; i < n; ++i) {
    const BurstData* e = f.euler->getBurstData(i / 100);
    const double yaw = e->z_[i % 100];
    if (i >= 2000) worstLate = std::max(worstLate, std::fabs(angleDiff(yaw, yawOf(tag.truth(i)))));
  }
  // Float storage limits the comparison to about 1e-6.
  EXPECT_LT(worstLate, 1e-4);
  // At the start the raw heading error shows.
  EXPECT_NEAR(std::fabs(angleDiff(f.euler->getBurstData(0)->z_[0], yawOf(tag.truth(0)))), 0.3, 1e-5);
}

TEST(Fusion, WithoutGainOutputIsTheRawQuaternionOfTheSameSample) {
  const SyntheticTag tag;
  TagSpaces s = tagSpaces(tag, 200, 50);
  Fused f = fuse(s.mag.get(), s.quat.get(), {0, 1, 1, 1}, 0, 0);
  for (int b = 0; b < 4; ++b) {
    const BurstData* out = f.quat->getBurstData(b);
    const BurstData* in = s.quat->getBurstData(b);
    for (int i = 0; i < 50; ++i) {
      if (b == 0) {
        EXPECT_EQ(out->x_[i], 0.0f);
        EXPECT_EQ(out->w_[i], 1.0f);
        EXPECT_EQ(f.euler->getBurstData(0)->z_[i], 0.0f);
      } else {
        // Sample i, also the first of each burst: no lag, no borrowing from the burst before.
        EXPECT_FLOAT_EQ(out->x_[i], in->x_[i]);
        EXPECT_FLOAT_EQ(out->y_[i], in->y_[i]);
        EXPECT_FLOAT_EQ(out->z_[i], in->z_[i]);
        EXPECT_FLOAT_EQ(out->w_[i], in->w_[i]);
      }
    }
  }
}

TEST(Fusion, IntegratorsOfAConstantError) {
  // Without gain the output is the raw quaternion, so a fixed field gives one error e.
  const double e = 0.2;
  EobsIMUHeadingFilter f;
  const int n = 40;
  for (int i = 0; i < n; ++i) {
    const EobsIMUQuat o = f.step({0, 0, 0, 1}, std::sin(e), std::cos(e), -0.5);
    EXPECT_EQ(o.w, 1.0);
  }
  EXPECT_NEAR(f.E, n * e, 1e-12);
  EXPECT_NEAR(f.F, n * (n - 1) / 2.0 * e, 1e-10);
  // A field along +y in the world frame: no error, but F still grows by E.
  const double E = f.E, F = f.F;
  f.step({0, 0, 0, 1}, 0, 1, 0);
  EXPECT_EQ(f.E, E);
  EXPECT_EQ(f.F, F + E);
}

TEST(Fusion, FarFromUnitQuaternionsPassThroughAndFreezeTheFilter) {
  EobsIMUHeadingFilter f;
  f.k1 = 0.1;
  f.step({0, 0, 0, 1}, 0.3, 1, 0);
  const EobsIMUHeadingFilter before = f;
  for (const EobsIMUQuat& q : {EobsIMUQuat{0, 0, 0, 0}, EobsIMUQuat{0, 0, 0, 0.5}, EobsIMUQuat{0, 0, 0, 1.006}}) {
    const EobsIMUQuat o = f.step(q, 0.3, 1, 0);
    EXPECT_EQ(o.w, q.w);
    EXPECT_EQ(f.E, before.E);
    EXPECT_EQ(f.F, before.F);
    EXPECT_EQ(f.C, before.C);
  }
  // Just inside the tolerance the filter works.
  f.step({0, 0, 0, 1.004}, 0.3, 1, 0);
  EXPECT_NE(f.E, before.E);
}

TEST(Fusion, PitchAtTheGimbalLock) {
  double r, p, y;
  const double h = std::sqrt(0.5);
  EobsIMU_QuaternionToEuler(0, h, 0, h, r, p, y);  // 2(wy - xz) = 1 up to rounding
  EXPECT_EQ(p, M_PI / 2);
  EobsIMU_QuaternionToEuler(0, -0.8, 0, 0.8, r, p, y);  // 2(wy - xz) = -1.28
  EXPECT_EQ(p, -M_PI / 2);
  EobsIMU_QuaternionToEuler(0, std::sin(0.25), 0, std::cos(0.25), r, p, y);
  EXPECT_NEAR(p, 0.5, 1e-15);
}

TEST(Fusion, RefusedInputs) {
  const SyntheticTag tag;
  TagSpaces s = tagSpaces(tag, 200, 50);
  Fused f;
  EXPECT_THROW(EobsIMU_Fusion(s.mag.get(), s.quat.get(), "", {1, 1, 1}, 0.01, 0.0, &f.quat, &f.euler),
               std::invalid_argument);
  // Quaternion bursts that start before every magnetic burst.
  std::vector<Quat> q(50, Quat{0, 0, 0, 1});
  auto early = makeQuatSpace(q, 50, 1'000);
  EXPECT_THROW(EobsIMU_Fusion(s.mag.get(), early.get(), "", {1}, 0.01, 0.0, &f.quat, &f.euler), std::logic_error);
  // Matching bursts of different lengths: an error naming the burst, not an exit.
  auto shorter = makeQuatSpace(std::vector<Quat>(40, Quat{0, 0, 0, 1}), 40);
  try {
    EobsIMU_Fusion(s.mag.get(), shorter.get(), "", {1}, 0.01, 0.0, &f.quat, &f.euler);
    FAIL() << "no error";
  } catch (const std::runtime_error& ex) {
    const std::string what = ex.what();
    EXPECT_NE(what.find("1600000000000"), std::string::npos) << what;
    EXPECT_NE(what.find("50 and 40"), std::string::npos) << what;
  }
}

}  // namespace
