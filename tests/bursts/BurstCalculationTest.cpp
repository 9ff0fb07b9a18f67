// ODBA, activity and z-score clipping on bursts with known answers, and their failures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <stdexcept>
#include <vector>

#include "BurstCalcTestSupport.h"
#include "bursts/BurstCalculation.h"
#include "model/vocabulary.h"

using calctest::single;
using calctest::xyz;

namespace {

// Runs the activity calculation with no input parameters on a result of its own and reads the
// accActivity scalar from it, so every call starts from a fresh result.
double activityOf(const BurstData& b) {
  BurstCalculationActivityImpl calc;
  auto r = calc.createReusableResult();
  calc.calculate(b, r.get(), nullptr);
  return r->getDoubleScalar(&vocabulary::accActivity);
}

// Returns the message of a std::invalid_argument thrown by f, or "no error" when f returns
// normally; any other exception type passes through and fails the calling test.
template <typename F>
std::string errorOf(F f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

// Worked case for "all axes in phase": the axis means are 0, 1 and 0, so every sample lies a away
// from its mean on each axis. That gives 3a per sample and 4 * 3a = 30 over the four samples.
TEST(BurstCalculationTest, OdbaKnownAnswers) {
  const float a = 2.5f;
  struct Case {
    const char* name;
    std::vector<float> x, y, z;
    double odba;
  } cases[] = {
      {"constant axes", {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, 0.0},
      // Four samples, each |±a - 0| = a: the sum over samples, not the mean.
      {"x alternating", {a, -a, a, -a}, {0, 0, 0, 0}, {9, 9, 9, 9}, 4 * a},
      {"all axes in phase", {a, -a, a, -a}, {1 + a, 1 - a, 1 + a, 1 - a}, {-a, a, -a, a}, 4 * 3 * a},
  };
  for (const Case& c : cases) {
    // Each case builds its own calculator and result, so no case can read values left by the one
    // before.
    BurstCalculationODBAImpl calc;
    auto r = calc.createReusableResult();
    calc.calculate(xyz(0, 10, c.x, c.y, c.z), r.get(), nullptr);
    EXPECT_DOUBLE_EQ(r->getDoubleScalar(&vocabulary::accOdba), c.odba) << c.name;
  }
  BurstCalculationODBAImpl calc;
  auto r = calc.createReusableResult();
  calc.calculate(xyz(0, 10, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}), r.get(), nullptr);
  EXPECT_DOUBLE_EQ(r->getDoubleScalar(&vocabulary::accXMean), 1);
  EXPECT_DOUBLE_EQ(r->getDoubleScalar(&vocabulary::accYMean), 2);
  EXPECT_DOUBLE_EQ(r->getDoubleScalar(&vocabulary::accZMean), 3);
  // The scalar attributes must come back in this order, ODBA first and then the x, y and z means,
  // compared by pointer.
  EXPECT_EQ(r->getScalarOutputAttributes(),
            (std::vector<const Attribute*>{&vocabulary::accOdba, &vocabulary::accXMean, &vocabulary::accYMean,
                                           &vocabulary::accZMean}));
  EXPECT_TRUE(r->getVectorOutputAttributes().empty());

  // Empty burst: ODBA 0, means not a number; the reused result is overwritten.
  calc.calculate(xyz(0, 10, {}, {}, {}), r.get(), nullptr);
  EXPECT_EQ(r->getDoubleScalar(&vocabulary::accOdba), 0.0);
  EXPECT_TRUE(std::isnan(r->getDoubleScalar(&vocabulary::accXMean)));
}

TEST(BurstCalculationTest, ActivityIsMeanAbsoluteConsecutiveDifference) {
  // Two samples with steps of 1, 2 and 3 on the three axes: 6 divided by 3 axes times 1 step gives
  // 2, so the divisor is 3 * (n - 1).
  EXPECT_DOUBLE_EQ(activityOf(xyz(0, 10, {0, 1}, {0, 2}, {0, 3})), 2.0);
  // (|1-3| + 0 + 0 + |3-0| + 0 + 0) / (2 * 3)
  EXPECT_DOUBLE_EQ(activityOf(xyz(0, 10, {1, 3, 0}, {5, 5, 5}, {7, 7, 7})), 5.0 / 6.0);
  // One sample has no consecutive pair, so both the sum and the divisor are 0 and the expected
  // result is NaN. The empty burst below is expected to give exactly 0 instead.
  EXPECT_TRUE(std::isnan(activityOf(xyz(0, 10, {1}, {2}, {3}))));
  EXPECT_EQ(activityOf(xyz(0, 10, {}, {}, {})), 0.0);
}

TEST(BurstCalculationTest, ZScoresClipAndMovingAverageWindow) {
  BurstCalculationZScoreClipperImpl calc;
  auto r = calc.createReusableResult();
  const Attribute* z = &vocabulary::statZScore;
  const Attribute* ma = &vocabulary::statMovingAverage;

  // Without moving average: values -1, 1 give z -1, 1 (population sd 1).
  BurstCalculationInputParametersZScoreClipperImpl plain(false, 3, 2.5);
  // Mean 0 and population standard deviation sqrt((1 + 1) / 2) = 1, so the z-scores equal the
  // values and compare exactly.
  calc.calculate(single(0, 10, {-1, 1}), r.get(), &plain);
  EXPECT_EQ(r->getDoubleVector(z), (std::vector<double>{-1, 1}));
  EXPECT_DOUBLE_EQ(r->getDoubleScalar(&vocabulary::statMean), 0);
  EXPECT_DOUBLE_EQ(r->getDoubleScalar(&vocabulary::statStdDev), 1);
  EXPECT_TRUE(r->getDoubleVector(ma).empty());

  // One outlier among 16 zeros has z = 4 (exactly: sqrt(16)); clipped to the limit, both signs.
  std::vector<float> spike(17, 0.f);
  spike[8] = 1.f;
  // The mean is 1/17 and the population standard deviation 4/17, so the spike's z is (16/17) /
  // (4/17) = 4 before clipping.
  calc.calculate(single(0, 10, spike), r.get(), &plain);
  EXPECT_DOUBLE_EQ(r->getDoubleVector(z)[8], 2.5);
  spike[8] = -1.f;
  calc.calculate(single(0, 10, spike), r.get(), &plain);
  EXPECT_DOUBLE_EQ(r->getDoubleVector(z)[8], -2.5);

  // Window size 3 averages three samples, size 4 five (always 2 * (size / 2) + 1), cut at the ends.
  const std::vector<float> ramp{0, 0, 10, 0, 0, 0};
  // A clip limit of 100 keeps clipping out of the way, so only the moving average is checked.
  BurstCalculationInputParametersZScoreClipperImpl w3(true, 3, 100), w4(true, 4, 100);
  calc.calculate(single(0, 10, ramp), r.get(), &w3);
  // Window 3 averages samples i-1..i+1, counting only the samples that exist, so index 0 averages
  // just samples 0 and 1.
  EXPECT_EQ(r->getDoubleVector(ma), (std::vector<double>{0, 10.0 / 3, 10.0 / 3, 10.0 / 3, 0, 0}));
  calc.calculate(single(0, 10, ramp), r.get(), &w4);
  // Window 4 covers i-2..i+2. Index 0 averages samples 0..2 for 10 / 3, index 1 averages samples
  // 0..3 for 10 / 4, and index 2 averages samples 0..4 for 10 / 5 = 2.
  EXPECT_EQ(r->getDoubleVector(ma), (std::vector<double>{10.0 / 3, 10.0 / 4, 2, 2, 10.0 / 4, 0}));
  // Without removal the reused result keeps the previous burst's moving average.
  calc.calculate(single(0, 10, {1, 2, 3}), r.get(), &plain);
  // Six is the ramp's length, not the three samples of this burst.
  EXPECT_EQ(r->getDoubleVector(ma).size(), 6u);
}

// With a standard deviation of 0 the z-scores are expected to be 0 in both modes, not the NaN that
// 0 / 0 would give.
TEST(BurstCalculationTest, ConstantBurstHasZScoresOfZero) {
  BurstCalculationZScoreClipperImpl calc;
  auto r = calc.createReusableResult();
  for (bool removeMa : {false, true}) {
    // The window of 5 equals the sample count, and the same result object is reused across both
    // modes.
    BurstCalculationInputParametersZScoreClipperImpl p(removeMa, 5, 2.5);
    calc.calculate(single(0, 10, {4, 4, 4, 4, 4}), r.get(), &p);
    EXPECT_EQ(r->getDoubleScalar(&vocabulary::statStdDev), 0.0);
    EXPECT_EQ(r->getDoubleVector(&vocabulary::statZScore), std::vector<double>(5, 0.0)) << removeMa;
  }
  // An empty burst: no z-scores, mean and sd not a number.
  BurstCalculationInputParametersZScoreClipperImpl p(false, 5, 2.5);
  calc.calculate(single(0, 10, {}), r.get(), &p);
  EXPECT_TRUE(r->getDoubleVector(&vocabulary::statZScore).empty());
  EXPECT_TRUE(std::isnan(r->getDoubleScalar(&vocabulary::statMean)));
}

// Each failing call must throw std::invalid_argument with exactly the listed text; a different
// message or none fails that case.
TEST(BurstCalculationTest, FailuresNameTheFaultAndLeaveTheResult) {
  BurstCalculationODBAImpl odba;
  BurstCalculationActivityImpl activity;
  BurstCalculationZScoreClipperImpl zs;
  auto odbaResult = odba.createReusableResult();
  auto zsResult = zs.createReusableResult();
  BurstCalculationInputParametersZScoreClipperImpl p(false, 3, 2.5);
  const BurstData three = xyz(0, 10, {1, 2}, {3, 4}, {5, 6});
  const BurstData one = single(0, 10, {1, 2});

  // A valid ODBA value is stored first, so the check after the failures can show they left it
  // unchanged.
  odba.calculate(three, odbaResult.get(), nullptr);
  const double before = odbaResult->getDoubleScalar(&vocabulary::accOdba);

  struct Case {
    const char* text;
    std::function<void()> call;
  } cases[] = {
      {"incompatible result type", [&] { odba.calculate(three, zsResult.get(), nullptr); }},
      {"incompatible result type", [&] { activity.calculate(three, nullptr, nullptr); }},
      {"expected burst with 3 components", [&] { odba.calculate(one, odbaResult.get(), nullptr); }},
      {"expected burst with 3 components",
       [&] {
         // The activity calculation gets a result of its own type here, so the only remaining
         // fault is the one-component burst.
         auto r = activity.createReusableResult();
         activity.calculate(one, r.get(), nullptr);
       }},
      {"missing input parameters", [&] { zs.calculate(one, nullptr, nullptr); }},
      {"missing input parameters", [&] { zs.calculate(one, zsResult.get(), nullptr); }},
      {"incompatible result type", [&] { zs.calculate(one, odbaResult.get(), &p); }},
      {"expected burst with 1 components", [&] { zs.calculate(three, zsResult.get(), &p); }},
      {"unknown attribute", [&] { odbaResult->getDoubleScalar(&vocabulary::statMean); }},
      {"unknown attribute", [&] { odbaResult->getDoubleVector(&vocabulary::accOdba); }},
      {"unknown attribute", [&] { zsResult->getDoubleVector(&vocabulary::statMean); }},
      {"unknown attribute", [&] { zsResult->getDoubleScalar(&vocabulary::statZScore); }},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.text);
  // The failing ODBA call on the one-component burst was given this same result, yet it must still
  // hold the earlier value.
  EXPECT_EQ(odbaResult->getDoubleScalar(&vocabulary::accOdba), before);

  // A damaged burst whose vectors are shorter than its count is refused, not read past.
  BurstData broken = three;
  // The vectors hold 2 samples each while the count claims 5.
  broken.numSamples_ = 5;
  EXPECT_EQ(errorOf([&] { odba.calculate(broken, odbaResult.get(), nullptr); }),
            "burst sample vectors differ from the sample count");
}
