/*
 * Tests the ellipsoid fit on point clouds drawn from a known turned and shifted ellipsoid. The
 * returned centre o and matrix M must match Ellipsoid::expectedMatrix, and EllFit_PercentError
 * measures how far a point lies off the fitted surface. The tests cover exact recovery, the
 * packed-array entry point, scaling, and the second pass, which drops points at or above the error
 * limit. A failing fit must leave its outputs untouched and give a reason in the report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ImuTestSupport.h"
#include "imu/ell_fitting.h"

using namespace imutest;

namespace {

// Keeps coordinates in three separate arrays, the form ell_fit_main_d takes.
struct Cloud {
  std::vector<double> x, y, z;
  void add(const Vec3& p) {
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(p.z);
  }
  int size() const { return static_cast<int>(x.size()); }
};

Cloud onEllipsoid(const Ellipsoid& e, int n) {
  Cloud c;
  for (const Vec3& u : sphereDirections(n)) c.add(e.raw(u));
  return c;
}

// The centre is compared with an absolute tolerance, the matrix entries with one scaled to their
// size.
void expectTruth(const Ellipsoid& e, const double* M, const double* o, double tol) {
  EXPECT_NEAR(o[0], e.centre.x, tol);
  EXPECT_NEAR(o[1], e.centre.y, tol);
  EXPECT_NEAR(o[2], e.centre.z, tol);
  const std::vector<double> expected = e.expectedMatrix();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(M[i], expected[i], tol * 0.05) << "element " << i;  // |M| ~ 0.05
}

TEST(EllipsoidFit, RecoversATurnedShiftedEllipsoid) {
  const Ellipsoid e;
  const Cloud c = onEllipsoid(e, 500);
  double M[9], o[3];
  EllFitReport report;
  // Error limit 10 and one pass; on failure, the report's reason is printed.
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, 10.0, 1, &report), 0)
      << report.reason;
  expectTruth(e, M, o, 1e-6);
  // Every input point lies on the fitted surface to within 1e-4 percent error.
  for (int i = 0; i < c.size(); ++i) EXPECT_LT(EllFit_PercentError(M, o, c.x[i], c.y[i], c.z[i]), 1e-4);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(M[i * 3 + j], M[j * 3 + i], 1e-15);

  // The packed form gives the same.
  std::vector<double> packed;
  // Interleaves x, y, z per point for ellfit.
  for (int i = 0; i < c.size(); ++i) packed.insert(packed.end(), {c.x[i], c.y[i], c.z[i]});
  double M2[9], o2[3];
  ASSERT_EQ(ellfit(packed.data(), c.size(), M2, o2), 0);
  expectTruth(e, M2, o2, 1e-6);
}

TEST(EllipsoidFit, SpheresAndAxisAlignedSpheroidsGiveFiniteResults) {
  // Q is diagonal here, with repeated eigenvalues: the eigenvectors must still be usable.
  for (int variant = 0; variant < 3; ++variant) {
    Ellipsoid e;
    // Variant 0 is a sphere of radius 30, variant 1 an axis-aligned spheroid with one axis of 25,
    // and variant 2 that spheroid turned by rotationXZ.
    e.R = rotationXZ(variant == 2 ? 0.3 : 0.0, variant == 2 ? 1.1 : 0.0);
    e.axes[0] = 30;
    e.axes[1] = variant == 0 ? 30 : 25;
    e.axes[2] = 30;
    const Cloud c = onEllipsoid(e, 400);
    double M[9], o[3];
    EllFitReport report;
    ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, 10.0, 1, &report), 0)
        << "variant " << variant << ": " << report.reason;
    expectTruth(e, M, o, 1e-6);
  }
}

TEST(EllipsoidFit, ScalingThePointsScalesTheResult) {
  const Ellipsoid e;
  Cloud c = onEllipsoid(e, 300);
  double M[9], o[3], M2[9], o2[3];
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, 10, 1), 0);
  for (auto* v : {&c.x, &c.y, &c.z})
    for (double& d : *v) d *= 2;
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M2, o2, 10, 1), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(o2[i], 2 * o[i], 1e-6);
  // Doubling every coordinate must double the centre and halve every matrix entry.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(M2[i], M[i] / 2, 1e-9);
}

TEST(EllipsoidFit, TwoPassesIgnoreFarOffPointsAndNoisyCloudsStayClose) {
  const Ellipsoid e;
  Cloud c = onEllipsoid(e, 1000);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> far(-150, 150);
  // Twenty points uniform in a cube of ±150 around the origin, from a fixed seed so every run sees
  // the same cloud.
  for (int i = 0; i < 20; ++i) c.add({far(rng), far(rng), far(rng)});  // 2 %
  double M[9], o[3];
  EllFitReport report;
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, 10.0, 2, &report), 0);
  expectTruth(e, M, o, 1e-6);
  // Using at most 1000 of the 1020 points means the second pass dropped at least as many points as
  // were added.
  EXPECT_LE(report.pointsUsed, 1000);
  EXPECT_GE(report.pointsUsed, 100);

  // One pass over the same cloud is pulled off by the far points.
  double M1[9], o1[3];
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M1, o1, 10.0, 1), 0);
  // A single pass must miss the centre by more than 1e-3 in summed error.
  EXPECT_GT(std::fabs(o1[0] - e.centre.x) + std::fabs(o1[1] - e.centre.y) + std::fabs(o1[2] - e.centre.z), 1e-3);

  // Noise of 0.2 % of the axes: within a few hundredths.
  Cloud noisy;
  std::normal_distribution<double> noise(0, 0.06);
  for (const Vec3& u : sphereDirections(5000)) {
    const Vec3 p = e.raw(u);
    noisy.add({p.x + noise(rng), p.y + noise(rng), p.z + noise(rng)});
  }
  ASSERT_EQ(ell_fit_main_d(noisy.x.data(), noisy.y.data(), noisy.z.data(), noisy.size(), M, o, 10.0, 2), 0);
  EXPECT_NEAR(o[0], e.centre.x, 0.05);
  EXPECT_NEAR(o[1], e.centre.y, 0.05);
  EXPECT_NEAR(o[2], e.centre.z, 0.05);
}

TEST(EllipsoidFit, APointExactlyAtTheLimitIsDroppedBySecondPass) {
  const Ellipsoid e;
  Cloud c = onEllipsoid(e, 200);
  // A point 55 units along x from the centre, the one farthest off the fit.
  c.add({e.centre.x + 55, e.centre.y, e.centre.z});
  double M[9], o[3];
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, 10.0, 1), 0);
  const int last = c.size() - 1;
  // Its error under the one-pass fit becomes the limit, and exactly one point reaches it.
  const double limit = EllFit_PercentError(M, o, c.x[last], c.y[last], c.z[last]);
  int above = 0;
  for (int i = 0; i < c.size(); ++i) above += EllFit_PercentError(M, o, c.x[i], c.y[i], c.z[i]) >= limit;
  ASSERT_EQ(above, 1);

  EllFitReport atLimit, justAbove;
  // With the limit equal to that error, the point is dropped, so the comparison is inclusive;
  // raised by one step through nextafter, the limit keeps every point.
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, limit, 2, &atLimit), 0);
  EXPECT_EQ(atLimit.pointsUsed, c.size() - 1);
  ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, std::nextafter(limit, 1e9), 2,
                           &justAbove),
            0);
  EXPECT_EQ(justAbove.pointsUsed, c.size());
}

TEST(EllipsoidFit, PassCountsOtherThanTwoFitOnce) {
  const Ellipsoid e;
  Cloud c = onEllipsoid(e, 200);
  for (int passes : {1, -1, 3}) {
    double M[9], o[3];
    EllFitReport report;
    // A limit of 0 would drop every point in a second pass, so using all points shows that 1, -1
    // and 3 passes each fit only once.
    ASSERT_EQ(ell_fit_main_d(c.x.data(), c.y.data(), c.z.data(), c.size(), M, o, 0.0, passes, &report), 0);
    EXPECT_EQ(report.pointsUsed, c.size());
  }
}

TEST(EllipsoidFit, FitsThatCannotSucceedAreReportedNotTurnedIntoNaN) {
  const Ellipsoid e;
  const Cloud c = onEllipsoid(e, 200);
  struct Case {
    const char* what;
    Cloud cloud;
    double maxError;
    int passes;
  };
  // Nine points are too few, the plane has z = 0 throughout, the line runs along the diagonal, one
  // x is NaN, and a limit of 0 in the second pass keeps no point.
  Cloud nine = onEllipsoid(e, 9);
  Cloud plane;
  for (const Vec3& u : sphereDirections(100)) plane.add({u.x * 10, u.y * 10, 0});
  Cloud withNaN = c;
  withNaN.x[5] = NAN;
  Cloud line;
  for (int i = 0; i < 50; ++i) line.add({double(i), double(i), double(i)});
  const std::vector<Case> cases = {
      {"no points", Cloud{}, 10, 1},   {"nine points", nine, 10, 1}, {"plane", plane, 10, 1},
      {"NaN sample", withNaN, 10, 1}, {"line", line, 10, 1},
      {"second pass keeps nothing", c, 0.0, 2},
  };
  for (const Case& k : cases) {
    // The outputs are prefilled with 7 so the test can show that a failed fit writes nothing to
    // them.
    double M[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, o[3] = {7, 7, 7};
    EllFitReport report;
    EXPECT_EQ(ell_fit_main_d(k.cloud.x.data(), k.cloud.y.data(), k.cloud.z.data(), k.cloud.size(), M, o, k.maxError,
                             k.passes, &report),
              -1)
        << k.what;
    EXPECT_FALSE(report.reason.empty()) << k.what;
    EXPECT_EQ(o[0], 7) << k.what;
    EXPECT_EQ(M[4], 7) << k.what;
  }
}

}  // namespace
