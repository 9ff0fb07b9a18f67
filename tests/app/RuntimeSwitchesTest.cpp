/*
 * Tests the mouse wheel step accumulator and the runtime trace and scaling switches.
 * scrollAccumulate keeps a running total between calls and writes one trace line to standard error
 * per call, so each wheel test first resets the total and captures that output. The settings test
 * relies on traces being off and scaling at 1.0 when it starts.
 */
#include "ozkwidgets/MouseWheel.h"
#include "app/RuntimeSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One delta of 120 always completes a step and so leaves the accumulator at 0.
void resetWheel() {
  testing::internal::CaptureStderr();
  MouseWheel::scrollAccumulate(120);
  testing::internal::GetCapturedStderr();
}

struct WheelCase {
  std::vector<int> deltas;
  std::vector<int> steps;
};

class WheelAccumulator : public ::testing::TestWithParam<WheelCase> {};

// With {60, 60} the first call returns 0 and the second reaches 120, returns -1 and leaves 0;
// positive totals step by -1, negative ones by 1.
TEST_P(WheelAccumulator, Steps) {
  resetWheel();
  std::vector<int> steps;
  testing::internal::CaptureStderr();
  for (int d : GetParam().deltas) steps.push_back(MouseWheel::scrollAccumulate(d));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(steps, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WheelAccumulator,
    ::testing::Values(WheelCase{{60, 60}, {0, -1}}, WheelCase{{60, -60, -60}, {0, 0, 1}},
                      WheelCase{{240, 60}, {-1, 0}},  // the excess of a step is discarded
                      WheelCase{{119, 0, 1}, {0, 0, -1}}, WheelCase{{-120, -120}, {1, 1}},
                      WheelCase{{-100, 30, 90}, {0, 0, -1}}, WheelCase{{0}, {0}},
                      WheelCase{{-119, -1}, {0, 1}}));

TEST(WheelAccumulatorTrace, WritesOneLinePerCall) {
  resetWheel();
  testing::internal::CaptureStderr();
  MouseWheel::scrollAccumulate(60);
  MouseWheel::scrollAccumulate(60);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "delta: 60, accumulateWheel: 60, direction: 0\ndelta: 60, accumulateWheel: 0, direction: -1\n");
}

TEST(RuntimeSettings, TracesAndScaling) {
  EXPECT_FALSE(RuntimeSettings::showTraces());
  RuntimeSettings::enableTraces();
  EXPECT_TRUE(RuntimeSettings::showTraces());
  RuntimeSettings::disableTraces();
  EXPECT_FALSE(RuntimeSettings::showTraces());

  EXPECT_EQ(RuntimeSettings::getScaling(), 1.0);
  EXPECT_EQ(RuntimeSettings::scalingDecrease(), 1.0);
  // Each increase adds 0.1: three give 1.3. Decrease stops at 1.0, so at 1.0 it returns 1.0 and
  // five calls from 1.2 end there.
  RuntimeSettings::scalingIncrease();
  RuntimeSettings::scalingIncrease();
  EXPECT_NEAR(RuntimeSettings::scalingIncrease(), 1.3, 1e-9);
  EXPECT_NEAR(RuntimeSettings::getScaling(), 1.3, 1e-9);
  EXPECT_NEAR(RuntimeSettings::scalingDecrease(), 1.2, 1e-9);
  for (int i = 0; i < 5; ++i) RuntimeSettings::scalingDecrease();
  EXPECT_EQ(RuntimeSettings::getScaling(), 1.0);
}
}  // namespace
