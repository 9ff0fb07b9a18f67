/*
 * Tests the builders that collect line-wise samples and cut them into bursts when finish is
 * called. Each builder takes samples through add: a timestamp plus three values, or a value vector
 * for LineWiseDataBurstBuilder. finish(minimum, maximum) or finish() then fills bursts and a
 * parallel index, logging to the stream set in log. The helpers feed builders synthetic times on
 * even grids and read back burst sizes. The tests check cut points, frequencies, discarded short
 * bursts, refused zero-rate bursts, log lines and quaternion normalization.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "model/log.h"
#include "loading/LineWiseBurstBuilders.h"

namespace {

template <typename B>
void fill(B& b, const std::vector<int64_t>& times) {
  // Sample k gets x=k, y=10+k and z=-k, so index extremes can be predicted: for a first burst of
  // four, the minimum y is 10 and the maximum z is 0 (from sample 0).
  for (size_t k = 0; k < times.size(); ++k) b.add(times[k], double(k), 10.0 + double(k), -double(k));
}

// For example, evenly(3, 100, 1000) yields 1000, 1100, 1200.
std::vector<int64_t> evenly(size_t n, int64_t step, int64_t start = 0) {
  std::vector<int64_t> t;
  for (size_t k = 0; k < n; ++k) t.push_back(start + int64_t(k) * step);
  return t;
}

// Sample counts of the bursts, in burst order, for comparing whole cut patterns at once.
std::vector<int> sizes(const std::vector<BurstData>& bursts) {
  std::vector<int> out;
  for (const auto& b : bursts) out.push_back(b.numSamples_);
  return out;
}

// The interval is 100 ms up to 300, then jumps to 4700. Only the first run of four is expected as
// a burst, and no short burst is logged as discarded.
TEST(OrnitelaBurstBuilder, CutsWhereTheIntervalChanges) {
  OrnitelaBurstBuilder b;
  std::ostringstream log;
  b.log = &log;
  fill(b, {0, 100, 200, 300, 5000, 5100, 5200});
  b.finish(2, 120);
  ASSERT_EQ(b.bursts.size(), 1u);
  const BurstData& d = b.bursts[0];
  EXPECT_EQ(d.timestamp_, 0);
  EXPECT_EQ(d.numSamples_, 4);
  // Frequency is the sample count over the span in milliseconds: 4 * 1000 / (300 - 0), about 13.3
  // Hz.
  EXPECT_DOUBLE_EQ(d.frequency_, 4 * 1000.0 / 300);
  EXPECT_EQ(d.x_, (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(d.components_, 3);
  // Three-axis data leaves the fourth axis position unset at -1.
  EXPECT_EQ(d.axisPos_[3], -1);
  ASSERT_EQ(b.index.size(), 1u);
  EXPECT_EQ(b.index[0].burstNo_, 0);
  EXPECT_EQ(b.index[0].filePos_, std::streampos(0));
  EXPECT_EQ(b.index[0].numSamples_, 4);
  // Minimum y is sample 0's 10; maximum z is sample 0's -0, which compares equal to 0.
  EXPECT_EQ(b.index[0].min_[1], 10.f);
  EXPECT_EQ(b.index[0].max_[2], 0.f);
  EXPECT_NE(log.str().find("OrnitelaBurstBuilder::finish: numSamples=7"), std::string::npos);
  EXPECT_NE(log.str().find("discarded 0 short bursts"), std::string::npos);
  // The samples stay in the builder.
  EXPECT_EQ(b.numSamples(), 7u);
}

TEST(OrnitelaBurstBuilder, SharedTimestampsMaximumAndMinimum) {
  {
    OrnitelaBurstBuilder b;
    std::ostringstream log;
    b.log = &log;
    // Three samples share time 0 before the interval becomes 500, so the first run holds three
    // samples.
    fill(b, {0, 0, 0, 500, 1000});
    b.finish(2, 120);
    ASSERT_EQ(b.bursts.size(), 1u);
    EXPECT_EQ(b.bursts[0].numSamples_, 3);
    EXPECT_DOUBLE_EQ(b.bursts[0].frequency_, 3.0);  // one timestamp counts as one second
  }
  {
    OrnitelaBurstBuilder b;
    std::ostringstream log;
    b.log = &log;
    fill(b, evenly(10, 100));
    // With a maximum of 4, ten samples 100 ms apart give two bursts of four; the second starts at
    // sample 4, i.e. 4 * 100 = 400.
    b.finish(2, 4);
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{4, 4}));
    EXPECT_EQ(b.index[1].burstNo_, 1);
    EXPECT_EQ(b.bursts[1].timestamp_, 400);
  }
  {
    OrnitelaBurstBuilder b;
    std::ostringstream log;
    b.log = &log;
    fill(b, evenly(10, 100));
    // A minimum of 5 above the maximum of 4 makes both chunks of four too short, so both are
    // discarded and counted in the log.
    b.finish(5, 4);
    EXPECT_TRUE(b.bursts.empty());
    EXPECT_NE(log.str().find("discarded 2 short bursts"), std::string::npos);
  }
  {
    OrnitelaBurstBuilder b;
    std::ostringstream log;
    b.log = &log;
    // One sample has no interval to measure; the log message is matched with its spelling as it
    // stands.
    fill(b, {0});
    b.finish(1, 10);
    EXPECT_TRUE(b.bursts.empty());
    EXPECT_NE(log.str().find("to few timestamps for burst conversion"), std::string::npos);
  }
}

// Same times as the Ornitela test, but the span is widened by one interval: 4 * 1000 / (300 + 100)
// = 10 Hz instead of 13.3 Hz.
TEST(MilsarBurstBuilder, FrequencyOverTheSpanPlusOneInterval) {
  MilsarBurstBuilder b;
  std::ostringstream log;
  b.log = &log;
  fill(b, {0, 100, 200, 300, 5000, 5100, 5200});
  b.finish(2, 120);
  ASSERT_EQ(b.bursts.size(), 1u);
  EXPECT_DOUBLE_EQ(b.bursts[0].frequency_, 4 * 1000.0 / 400);
  EXPECT_NE(log.str().find("MilsarBurstBuilder::finish: numSamples=7"), std::string::npos);
  EXPECT_NE(log.str().find("1 bursts detected"), std::string::npos);

  // Samples on one timestamp have no rate: the burst is refused instead of an infinite frequency.
  MilsarBurstBuilder same;
  same.log = &log;
  // Five equal timestamps give a zero span.
  fill(same, {0, 0, 0, 0, 0});
  same.finish(1, 3);
  EXPECT_TRUE(same.bursts.empty());
}

TEST(TechnoSmartBurstBuilder, ChunksOfTheMaximumOrTheMinimum) {
  // The line per burst is written at debug level only (a large file has hundreds of thousands).
  const int level = AppLog::logLevel_;
  for (int logLevel : {int(AppLog::LevelInfo), int(AppLog::LevelDebug)}) {
    AppLog::logLevel_ = logLevel;
    std::ostringstream log;
    TechnoSmartBurstBuilder b;
    b.log = &log;
    // 250 samples 10 ms apart from 1000 split into chunks of the maximum 120: 120, 120 and a last
    // chunk of 10 that is kept although below the minimum 30; 1000 / 10 ms gives 100 Hz.
    fill(b, evenly(250, 10, 1000));
    b.finish(30, 120);
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{120, 120, 10}));
    EXPECT_DOUBLE_EQ(b.bursts[2].frequency_, 100.0);
    // Burst 1 starts at sample 120: 1000 + 120 * 10 = 2200, the time in the debug line checked
    // below.
    EXPECT_EQ(b.bursts[1].timestamp_, 1000 + 120 * 10);
    EXPECT_EQ(b.index[2].burstNo_, 2);
    // The per-burst line must appear exactly when the level is debug.
    EXPECT_EQ(log.str().find(" build burst[1]: 2200, numSamples=120") != std::string::npos,
              logLevel == AppLog::LevelDebug);
    EXPECT_NE(log.str().find("TechnoSmartBurstBuilder::finish: numSamples=250"), std::string::npos);
  }
  AppLog::logLevel_ = level;
  std::ostringstream log;
  {
    TechnoSmartBurstBuilder b;
    std::ostringstream l;
    b.log = &l;
    fill(b, evenly(250, 10));
    // A maximum of 20 below the minimum of 30 is raised to 30, giving eight chunks of 30 and a
    // last of 10.
    b.finish(30, 20);
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{30, 30, 30, 30, 30, 30, 30, 30, 10}));
    // rfind with position 0 checks a prefix: the finish line and the raised-limit note must open
    // the log.
    EXPECT_EQ(l.str().rfind("TechnoSmartBurstBuilder::finish: numSamples=250\nburst_limit below threshold, setting to 30", 0),
              0u);
  }
  {
    TechnoSmartBurstBuilder b;
    b.log = &log;
    fill(b, evenly(241, 10));
    b.finish(30, 120);
    // 241 = 2 * 120 + 1, so the leftover chunk has a single sample.
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{120, 120}));  // a last chunk of one sample is dropped
  }
  {
    // A size below 1 would never advance: refused.
    TechnoSmartBurstBuilder b;
    b.log = &log;
    fill(b, evenly(5, 10));
    // Both zero and negative sizes throw std::invalid_argument.
    EXPECT_THROW(b.finish(0, 0), std::invalid_argument);
    EXPECT_THROW(b.finish(-3, -1), std::invalid_argument);
  }
  {
    // A chunk whose first two samples share a timestamp has no frequency: dropped.
    TechnoSmartBurstBuilder b;
    b.log = &log;
    // With chunks of 3, the first chunk {0, 0, 10} is dropped because its first two times are
    // equal, and {20, 30, 40} is kept, starting at 20.
    fill(b, {0, 0, 10, 20, 30, 40});
    b.finish(3, 3);
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{3}));
    EXPECT_EQ(b.bursts[0].timestamp_, 20);
  }
}

TEST(LineWiseSampleBuilders, NotATagVectronicAndEventBasedOrnitela) {
  std::ostringstream log;
  {
    NotATagBurstBuilder b;
    b.log = &log;
    // 401 samples 20 ms apart give 50 Hz in bursts of 200; the single leftover sample forms no
    // burst.
    fill(b, evenly(401, 20));
    b.finish();
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{200, 200}));
    EXPECT_DOUBLE_EQ(b.bursts[0].frequency_, 50.0);
  }
  {
    VectronicACTBurstBuilder b;
    b.log = &log;
    // Seven samples five minutes (300000 ms) apart give bursts of 3, 3 and a kept single; the rate
    // is one sample per 300 s.
    fill(b, evenly(7, 300000));
    b.finish();
    EXPECT_EQ(sizes(b.bursts), (std::vector<int>{3, 3, 1}));
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(b.index[k].burstNo_, int(k));
      EXPECT_EQ(b.bursts[k].timestamp_, int64_t(k) * 3 * 300000);
      EXPECT_DOUBLE_EQ(b.bursts[k].frequency_, 1.0 / 300.0);
    }
  }
  {
    // add queues samples and addFinalSample closes a burst that includes the final sample. Two
    // samples make no burst, yet the queue is still emptied.
    Ornitela2023BurstBuilder b;
    std::ostringstream l;
    b.log = &l;
    b.add(0, 1, 2, 3);
    b.addFinalSample(50, 1, 2, 3);  // two samples: no burst
    EXPECT_TRUE(b.bursts.empty());
    EXPECT_EQ(b.numSamples(), 0u);
    b.add(1000, 1, 2, 3);
    b.add(1050, 1, 2, 3);
    b.addFinalSample(1100, 4, 5, 6);
    ASSERT_EQ(b.bursts.size(), 1u);
    EXPECT_EQ(b.bursts[0].numSamples_, 3);
    EXPECT_EQ(b.bursts[0].timestamp_, 1000);
    // Samples at 1000, 1050 and 1100 are 50 ms apart: 1000 / 50 = 20 Hz; the last z comes from the
    // final sample.
    EXPECT_DOUBLE_EQ(b.bursts[0].frequency_, 20.0);
    EXPECT_EQ(b.bursts[0].z_.back(), 6.f);
    b.add(2000, 1, 2, 3);
    b.finish();
    // finish reports the one queued sample at 2000 that no final sample closed.
    EXPECT_NE(l.str().find("Ornitela2023BurstBuilder::finish: unfinished samples=1"), std::string::npos);
    EXPECT_NE(l.str().find("Number of bursts: 1"), std::string::npos);
  }
  // Exact start, end and plain values map to 0, 1 and 2. The match is case-sensitive, so a
  // lowercase value, like the empty string, maps to 3.
  const EventBasedBurstDefinition def("SEN_ALL_20Hz_START", "SEN_ALL_20Hz_END", "SEN_ALL_20Hz");
  EXPECT_EQ(def.typeForValue("SEN_ALL_20Hz_START"), 0);
  EXPECT_EQ(def.typeForValue("SEN_ALL_20Hz_END"), 1);
  EXPECT_EQ(def.typeForValue("SEN_ALL_20Hz"), 2);
  EXPECT_EQ(def.typeForValue("sen_all_20hz"), 3);
  EXPECT_EQ(def.typeForValue(""), 3);
}

TEST(LineWiseDataBurstBuilder, GapsAndJitterStartNewBursts) {
  LineWiseDataBurstBuilder b;
  std::ostringstream log;
  b.log = &log;
  // The first interval is 50 ms; the 120 ms step to 270 starts a new burst, and the isolated 6370
  // is a singleton that is counted and discarded.
  for (int64_t t : {0, 50, 100, 150, 270, 320, 370, 6370}) b.add(t, {1.0, 2.0, 3.0});
  b.finish();
  ASSERT_EQ(b.bursts.size(), 2u);
  EXPECT_EQ(sizes(b.bursts), (std::vector<int>{4, 3}));
  EXPECT_EQ(b.bursts[1].timestamp_, 270);
  // 1000 / 50 ms = 20 Hz.
  EXPECT_DOUBLE_EQ(b.bursts[0].frequency_, 20.0);
  EXPECT_EQ(b.index[1].burstNo_, 1);
  EXPECT_EQ(b.singletons, 1);
  EXPECT_NE(log.str().find("line-wise burst reader finalized, singletons discarded: 1"), std::string::npos);

  // A slow burst is reported and kept; one without a positive first interval is refused.
  LineWiseDataBurstBuilder slow;
  slow.log = &log;
  // A 3 s interval gives a slow burst that is logged with its UTC time range, from epoch
  // milliseconds 0 to 3000, and still kept.
  for (int64_t t : {0, 3000, 6000}) slow.add(t, {1.0, 2.0, 3.0});
  slow.finish();
  ASSERT_EQ(slow.bursts.size(), 1u);
  EXPECT_NE(log.str().find("-frequency burst of length 3 at: 1970-01-01 00:00:00.000 to 1970-01-01 00:00:03.000"),
            std::string::npos);
  LineWiseDataBurstBuilder same;
  same.log = &log;
  // Equal timestamps give no positive first interval.
  for (int64_t t : {10, 10, 10}) same.add(t, {1.0, 2.0, 3.0});
  same.finish();
  EXPECT_TRUE(same.bursts.empty());
}

TEST(LineWiseDataBurstBuilder, ContractViolations) {
  LineWiseDataBurstBuilder b;
  try {
    // An empty value vector is rejected with std::logic_error.
    b.add(0, {});
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "LineWiseDataBurstBuilder: 0-dimensional data received");
  }
  // The first accepted sample fixes the dimension at three, so the four-value sample below is a
  // mismatch.
  b.add(0, {1, 2, 3});
  try {
    b.add(10, {1, 2, 3, 4});
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "LineWiseDataBurstBuilder: dimensions mismatch");
  }
  LineWiseDataBurstBuilder five;
  std::ostringstream log;
  five.log = &log;
  // add accepts five-dimensional data; the refusal comes only when nextBurst builds the burst.
  five.add(0, {1, 2, 3, 4, 5});
  five.add(10, {1, 2, 3, 4, 5});
  try {
    five.nextBurst();
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "cannot handle 5 dimensional burst data");
  }
}

TEST(LineWiseDataBurstBuilder, RawQuaternionsBecomeUnitQuaternions) {
  LineWiseDataBurstBuilder b;
  std::ostringstream log;
  b.log = &log;
  // Four values are read as a raw quaternion with w last: raw 16384 gives w 0.5 and -16384 gives
  // -0.5, and the vector part is scaled to length sqrt(1 - w^2).
  b.add(0, {100, 100, 100, 16384});
  b.add(40, {3, 0, 4, -16384});
  b.add(80, {0, 0, 0, 32767});
  b.finish();
  ASSERT_EQ(b.bursts.size(), 1u);
  const BurstData& q = b.bursts[0];
  EXPECT_EQ(q.components_, 4);
  EXPECT_EQ(q.axisPos_[3], 3);
  ASSERT_EQ(q.w_.size(), 3u);
  EXPECT_FLOAT_EQ(q.w_[0], 0.5f);
  EXPECT_FLOAT_EQ(q.x_[0], 0.5f);  // sqrt(0.75) spread over three equal parts
  EXPECT_NEAR(std::hypot(q.x_[0], q.y_[0], q.z_[0]), std::sqrt(0.75), 1e-6);
  EXPECT_FLOAT_EQ(q.w_[1], -0.5f);
  EXPECT_NEAR(q.x_[1], 0.6 * std::sqrt(0.75), 1e-6);
  // The vector (3, 0, 4) keeps its direction: 0.6 and 0.8 times sqrt(0.75).
  EXPECT_NEAR(q.z_[1], 0.8 * std::sqrt(0.75), 1e-6);
  // A zero vector part stays zero.
  EXPECT_EQ(q.x_[2], 0.f);
  EXPECT_FALSE(std::isnan(q.y_[2]));
  EXPECT_EQ(b.index[0].components_, 4);
  // Samples 40 ms apart: 1000 / 40 = 25 Hz.
  EXPECT_DOUBLE_EQ(q.frequency_, 25.0);
}

}  // namespace
