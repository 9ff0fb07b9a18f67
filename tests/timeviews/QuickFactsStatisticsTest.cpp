// Quick-facts statistics on small tracks whose figures are worked out by hand: bucketing,
// distances, median speeds, z-scores, the box-plot entries and the texts of the values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "QuickFactsTestSupport.h"

using namespace quickfactstest;

// The haversine of the cosine form loses digits for short steps: compare to 1e-7 relative.
double rel(double expected) { return 1e-7 * std::abs(expected); }

TEST(QuickFactsBuckets, FixesGoToTheirStepAndNothingOutsideTheWindowCounts) {
  // 3 buckets of 10 minutes ending at t = 10:00 (start 09:30).
  const int64_t L = 600000, start = 34200000, t = start + 3 * L;
  const auto track = trackAt({start - L - 1,   // before the last fix at or before the start: never read
                                start - 1,       // the last fix before the start: outside the window
                                start + 1, start + L - 1, start + L, start + 2 * L + 5, t});
  const QuickFactsWindow w = quickFactsWindow(t, 10, 3);
  EXPECT_EQ(w.start, start);
  EXPECT_EQ(w.stepMs, L);
  const GpsBuckets b = bucketTrack(*track, w);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(times(b[0]), (std::vector<int64_t>{start + 1, start + L - 1}));
  EXPECT_EQ(times(b[1]), (std::vector<int64_t>{start + L}));
  // A fix at exactly the current time lies after the last bucket.
  EXPECT_EQ(times(b[2]), (std::vector<int64_t>{start + 2 * L + 5}));

  // A fix exactly at the start opens bucket 0.
  const auto atStart = trackAt({start - 5, start, start + 7});
  EXPECT_EQ(times(bucketTrack(*atStart, w)[0]), (std::vector<int64_t>{start, start + 7}));

  // Nothing at or before the current time, or only fixes after it: no buckets at all.
  EXPECT_TRUE(bucketTrack(*trackAt({t + 1, t + 2}), w).empty());
  EXPECT_TRUE(bucketTrack(*trackAt({}), w).empty());
  // Only a fix before the start: buckets, all of them empty.
  const GpsBuckets old = bucketTrack(*trackAt({start - 1}), w);
  ASSERT_EQ(old.size(), 3u);
  for (const auto& bucket : old) EXPECT_TRUE(bucket.empty());
}

TEST(QuickFactsBuckets, BeforeAnyTimeTheWindowLiesBefore1970) {
  const QuickFactsWindow w = quickFactsWindow(0, 480, 6);
  EXPECT_EQ(w.start, -6 * 480 * 60000LL);
  EXPECT_EQ(w.end, 0);
  EXPECT_TRUE(bucketTrack(*trackAt({1000, 2000}), w).empty());
  // The window saturates instead of wrapping at the far end of the time axis.
  EXPECT_EQ(quickFactsWindow(std::numeric_limits<int64_t>::min() + 5, 10, 6).start,
            std::numeric_limits<int64_t>::min());
}

TEST(QuickFactsData, DistanceAndLowerMedianSpeedOfTheCurrentBucket) {
  // Along a meridian the haversine distance is 6371 km times the latitude step in radians.
  const double d1 = metresNorth(0.01), d2 = metresNorth(0.02), d3 = metresNorth(0.04);
  GpsBuckets buckets(2);
  buckets[1] = {fix(0, 0, 0), fix(10000, 0, 0.01), fix(20000, 0, 0.03), fix(30000, 0, 0.07)};
  const QuickFactsData q = createQuickFactsData("fisher", buckets);
  EXPECT_EQ(q.name, "fisher");
  EXPECT_NEAR(q.distance, d1 + d2 + d3, rel(d1 + d2 + d3));
  // Speeds d1/10, d2/10, d3/10: the median of three is the middle one.
  EXPECT_NEAR(q.medianSpeed, d2 / 10, rel(d2 / 10));
  // One earlier bucket without movement: no spread, no z-score.
  EXPECT_FALSE(q.distanceZScore.valid);
  EXPECT_FALSE(q.medianSpeedZScore.valid);

  // Four speeds: the lower of the two middle ones.
  buckets[1].push_back(fix(40000, 0, 0.15));
  EXPECT_NEAR(createQuickFactsData("fisher", buckets).medianSpeed, d2 / 10, rel(d2 / 10));
}

TEST(QuickFactsData, PairsWhoseTimeDoesNotAdvanceHaveNoSpeed) {
  // Two fixes with one time: the distance counts, the pair gives no speed (not 0, not inf).
  const std::vector<GpsData> fixes = {fix(0, 0, 0), fix(0, 0, 0.01), fix(0, 0, 0.01), fix(10000, 0, 0.02)};
  EXPECT_EQ(bucketSpeeds(fixes).size(), 1u);
  EXPECT_NEAR(bucketSpeeds(fixes)[0], metresNorth(0.01) / 10, rel(metresNorth(0.01) / 10));
  EXPECT_NEAR(bucketDistance(fixes), metresNorth(0.02), rel(metresNorth(0.02)));
  GpsBuckets buckets{fixes};
  EXPECT_NEAR(createQuickFactsData("a", buckets).medianSpeed, metresNorth(0.01) / 10, rel(metresNorth(0.01) / 10));
  const BoxPlotData box = createBoxPlotData(1, "-8h", fixes);
  EXPECT_TRUE(std::isfinite(box.max));
  EXPECT_NEAR(box.max, metresNorth(0.01) / 10, rel(metresNorth(0.01) / 10));
  // Only pairs without time: no speeds, all figures 0.
  const BoxPlotData none = createBoxPlotData(3.6, "x", {fix(5, 0, 0), fix(5, 0, 1), fix(5, 1, 1)});
  EXPECT_EQ(none.min, 0);
  EXPECT_EQ(none.max, 0);
  EXPECT_EQ(none.median, 0);
}

TEST(QuickFactsData, ZScoresAgainstThePopulationOfEarlierBuckets) {
  // Population 0, 0, 0, 0, 10: mean 2, population variance (4 * 4 + 64) / 5 = 16, sd 4.
  EXPECT_DOUBLE_EQ(ZScore::compute(10, {0, 0, 0, 0, 10}).value, 2.0);
  EXPECT_TRUE(ZScore::compute(10, {0, 0, 0, 0, 10}).valid);
  EXPECT_DOUBLE_EQ(ZScore::compute(-2, {0, 0, 0, 0, 10}).value, -1.0);
  EXPECT_FALSE(ZScore::compute(7, {3, 3, 3}).valid);
  EXPECT_EQ(ZScore::compute(7, {3, 3, 3}).value, 0);
  EXPECT_FALSE(ZScore::compute(7, {}).valid);

  // The same through the buckets: one step north in the fifth bucket and in the current one.
  GpsBuckets buckets(6);
  buckets[4] = {fix(0, 0, 0), fix(1000, 0, 0.01)};
  buckets[5] = {fix(2000, 0, 0), fix(3000, 0, 0.01)};
  const QuickFactsData q = createQuickFactsData("b", buckets);
  ASSERT_TRUE(q.distanceZScore.valid);
  EXPECT_NEAR(q.distanceZScore.value, 2.0, 1e-12);
  EXPECT_NEAR(q.medianSpeedZScore.value, 2.0, 1e-12);
}

TEST(QuickFactsBoxPlot, QuartilesAndWhiskersOfKnownSpeeds) {
  // Speeds 4, 1, 3, 2 m/s sort to 1, 2, 3, 4: min 1, q1 s[0] = 1, median
  // s[1] = 2, q3 s[2] = 3, max 4; in km/h each times 3.6.
  std::vector<GpsData> fixes{fix(0, 0, 0)};
  double lat = 0;
  int64_t t = 0;
  for (double v : {4.0, 1.0, 3.0, 2.0}) {
    lat += degreesNorth(v * 1000);  // 1000 s apart: long steps keep the haversine exact
    t += 1000000;
    fixes.push_back(fix(t, 0, lat));
  }
  const BoxPlotData box = createBoxPlotData(3.6, "-8h", fixes);
  EXPECT_EQ(box.label, "-8h");
  EXPECT_EQ(box.index, 0);
  EXPECT_NEAR(box.min, 3.6, rel(3.6));
  EXPECT_NEAR(box.q1, 3.6, rel(3.6));
  EXPECT_NEAR(box.median, 7.2, rel(7.2));
  EXPECT_NEAR(box.q3, 10.8, rel(10.8));
  EXPECT_NEAR(box.max, 14.4, rel(14.4));

  // Nine speeds 1..9: i = 8, quartiles at s[2], s[4], s[6].
  std::vector<GpsData> nine{fix(0, 0, 0)};
  lat = 0;
  for (int k = 1; k <= 9; ++k) {
    lat += degreesNorth((10 - k) * 1000.0);
    nine.push_back(fix(k * 1000000, 0, lat));
  }
  const BoxPlotData b9 = createBoxPlotData(1, "x", nine);
  EXPECT_NEAR(b9.q1, 3, rel(3));
  EXPECT_NEAR(b9.median, 5, rel(5));
  EXPECT_NEAR(b9.q3, 7, rel(7));

  // One fix: all zero.
  const BoxPlotData one = createBoxPlotData(3.6, "y", {fix(0, 1, 1)});
  EXPECT_EQ(one.label, "y");
  for (double v : {one.min, one.max, one.median, one.q1, one.q3}) EXPECT_EQ(v, 0);
}

TEST(QuickFactsBoxPlot, ModelCaptionsAndLabelsOldestFirst) {
  GpsBuckets buckets(6);
  buckets[5] = {fix(0, 0, 0), fix(1000000, 0, degreesNorth(2000))};
  const BoxPlotModel m = createBoxPlotModel(3.6, "km/h", bucketTimeStep(480), buckets);
  EXPECT_EQ(m.xLabel, "Steps in h");
  EXPECT_EQ(m.yLabel, "Speed in km/h");
  std::vector<std::string> labels;
  for (const BoxPlotData& b : m.boxes) labels.push_back(b.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"-48h", "-40h", "-32h", "-24h", "-16h", "-8h"}));
  EXPECT_NEAR(m.boxes[5].max, 7.2, rel(7.2));

  const BoxPlotModel empty = createBoxPlotModel(3.6, "km/h", bucketTimeStep(480), {});
  EXPECT_TRUE(empty.xLabel.empty());
  EXPECT_TRUE(empty.yLabel.empty());
  EXPECT_TRUE(empty.boxes.empty());
}

TEST(QuickFactsTexts, StepsOfEveryContextAndValueTexts) {
  const char* expected[9][2] = {{"60min", "10min"}, {"6h", "1h"}, {"24h", "1h"}, {"24h", "4h"}, {"48h", "8h"},
                                {"7d", "1d"},       {"14d", "2d"}, {"21d", "3d"}, {"30d", "1d"}};
  for (int i = 0; i < 9; ++i) {
    const QuickFactsContext& c = kQuickFactsContexts[i];
    EXPECT_EQ(c.contextMinutes, c.buckets * c.stepMinutes) << c.text;
    EXPECT_EQ(contextTimeStep(c.contextMinutes).as_qstr(), expected[i][0]) << c.text;
    EXPECT_EQ(bucketTimeStep(c.stepMinutes).as_qstr(), expected[i][1]) << c.text;
  }
  EXPECT_EQ(printNiceDistance(0.001, "km", 12345), "12.3km");
  EXPECT_EQ(printNiceSpeed(3.6, "km/h", 0), "0.0km/h");
  EXPECT_EQ(printNiceSpeed(1, "m/s", 2.24), "2.2m/s");
  EXPECT_EQ(printNiceZScore({true, -1.2344}), "-1.234sd");
  EXPECT_EQ(printNiceZScore({true, 2}), "2.000sd");
  EXPECT_EQ(printNiceZScore({false, 0}), "N/A");
}

namespace {
// The row and the box plot from the kept pairs equal those of bucketing the fixes.
void expectSameAsBucketed(const QuickFactsTrackPairs& pairs, const EventSpace& track, const QuickFactsWindow& w,
                          double factor, const TimeStep& step) {
  const GpsBuckets buckets = bucketTrack(track, w);
  const QuickFactsData oldData = buckets.empty() ? QuickFactsData{"a", 0, {}, 0, {}} : createQuickFactsData("a", buckets);
  const BoxPlotModel oldModel = createBoxPlotModel(factor, "km/h", step, buckets);
  QuickFactsData data;
  BoxPlotModel model;
  pairs.compute("a", w, factor, "km/h", step, data, model);
  EXPECT_EQ(data.name, oldData.name);
  EXPECT_EQ(data.distance, oldData.distance);
  EXPECT_EQ(data.medianSpeed, oldData.medianSpeed);
  EXPECT_EQ(data.distanceZScore.valid, oldData.distanceZScore.valid);
  EXPECT_EQ(data.distanceZScore.value, oldData.distanceZScore.value);
  EXPECT_EQ(data.medianSpeedZScore.valid, oldData.medianSpeedZScore.valid);
  EXPECT_EQ(data.medianSpeedZScore.value, oldData.medianSpeedZScore.value);
  EXPECT_EQ(model.xLabel, oldModel.xLabel);
  EXPECT_EQ(model.yLabel, oldModel.yLabel);
  ASSERT_EQ(model.boxes.size(), oldModel.boxes.size());
  for (size_t b = 0; b < model.boxes.size(); ++b) {
    const BoxPlotData &n = model.boxes[b], &o = oldModel.boxes[b];
    EXPECT_EQ(n.label, o.label);
    EXPECT_EQ(std::vector<double>({n.min, n.max, n.median, n.q1, n.q3}),
              std::vector<double>({o.min, o.max, o.median, o.q1, o.q3}))
        << "bucket " << b;
  }
}
}  // namespace

// The figures kept per pair give, for every context and time, exactly the row and the box
// plot that bucketing the fixes gives: same sums, same medians and quartiles, same z-scores.
TEST(QuickFactsPairs, EveryWindowGivesTheRowAndBoxesOfTheBucketedFixes) {
  // Irregular steps of 0 to 20 minutes (equal times included), a fix without a position.
  std::vector<GpsData> fixes;
  int64_t t = 1600000000000;
  unsigned seed = 11;
  const auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 4000; ++i) {
    t += int64_t(next() % 1200) * 1000;
    const double lat = 50 + 0.0001 * double(next() % 5000), lon = 8 + 0.0001 * double(next() % 5000);
    fixes.push_back(fix(t, i == 1234 ? std::nan("") : lon, lat));
  }
  const auto track = makeTrack(fixes);
  QuickFactsPairsCache cache;
  const QuickFactsTrackPairs& pairs = cache.of(*track);
  EXPECT_EQ(&cache.of(*track), &pairs);

  const int64_t first = fixes.front().timestamp, last = fixes.back().timestamp;
  std::vector<int64_t> times = {first - 1, first, first + 1, last, last + 1, last + 40LL * 86400000,
                                std::numeric_limits<int64_t>::min() + 5, 0};
  for (int k = 0; k < 40; ++k) times.push_back(first + (last - first) / 40 * k + k);
  for (const QuickFactsContext& c : kQuickFactsContexts)
    for (int64_t now : times)
      for (double factor : {1.0, 3.6}) {
        const QuickFactsWindow w = quickFactsWindow(now, c.stepMinutes, c.buckets);
        const TimeStep step = bucketTimeStep(c.stepMinutes);
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(now));
        expectSameAsBucketed(pairs, *track, w, factor, step);
      }
  // A track no longer shown is let go; a new track is read afresh.
  const auto other = makeTrack({fix(1, 0, 0), fix(2, 0, 0.001)}, "b");
  cache.keepOnly({other.get()});
  const QuickFactsTrackPairs& again = cache.of(*track);
  QuickFactsData data;
  BoxPlotModel model;
  again.compute("a", quickFactsWindow(last, 60, 6), 1, "m/s", bucketTimeStep(60), data, model);
  EXPECT_EQ(data.distance, createQuickFactsData("a", bucketTrack(*track, quickFactsWindow(last, 60, 6))).distance);
}

// Playback moves the time a little per step, back and forth, and sometimes jumps or changes
// the context: the buckets kept from the step before must give what bucketing afresh gives.
TEST(QuickFactsPairs, SlidingWindowsGiveTheRowAndBoxesOfTheBucketedFixes) {
  // About a fix a minute with jitter, repeated times, gaps of hours and a fix without a position.
  std::vector<GpsData> fixes;
  int64_t t = 1600000000000;
  unsigned seed = 5;
  const auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
  double lat = 50, lon = 8;
  for (int i = 0; i < 12000; ++i) {
    const unsigned r = next() % 100;
    t += r < 3 ? 0 : r < 5 ? int64_t(next() % 20) * 3600000 : int64_t(30 + next() % 61) * 1000;
    lat += 0.0001 * (double(next() % 201) - 100);
    lon += 0.0001 * (double(next() % 201) - 100);
    fixes.push_back(fix(t, i == 777 ? std::nan("") : lon, lat));
  }
  const auto track = makeTrack(fixes);
  QuickFactsPairsCache cache;
  const QuickFactsTrackPairs& pairs = cache.of(*track);
  const int64_t start = fixes.front().timestamp;
  for (int context : {0, 2, 5, 8}) {
    const QuickFactsContext& c = kQuickFactsContexts[context];
    const TimeStep step = bucketTimeStep(c.stepMinutes);
    int64_t now = start + int64_t(c.contextMinutes) * 60000 / 2;
    // Steps in ms: a minute on, a few seconds on, back, a jump of a bucket and of a day.
    std::vector<int64_t> moves(120, 60000);
    moves.insert(moves.end(), 15, 7000);
    moves.insert(moves.end(), 20, -60000);
    moves.push_back(int64_t(c.stepMinutes) * 60000);
    moves.insert(moves.end(), 10, 60000);
    moves.push_back(86400000);
    moves.insert(moves.end(), 10, 60000);
    for (size_t k = 0; k < moves.size(); ++k) {
      now += moves[k];
      const double factor = k % 50 == 49 ? -2.0 : k % 2 ? 3.6 : 1.0;
      SCOPED_TRACE(std::string(c.text) + " step " + std::to_string(k));
      expectSameAsBucketed(pairs, *track, quickFactsWindow(now, c.stepMinutes, c.buckets), factor, step);
    }
  }
}
