// Speed distribution, the reachability estimate, its background job and the method dispatch.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "SpaceUseTestSupport.h"
#include "annotation/SegmentationTestSupport.h"
#include "app/AppState.h"
#include "spaceuse/BackgroundJobReach.h"
#include "spaceuse/BoxFilterRunner.h"
#include "spaceuse/FFTKDERunner.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/ReachabilityRunner.h"
#include "spaceuse/StepStatistics.h"

using sutest::fix;

namespace {
// Earth radius in metres, the same value handed to every projection below, so `metresOfDeg` turns
// an angle in degrees into the arc length the projection gives. On the equator that arc length is
// the x offset.
constexpr double R = 6370997.0;
double metresOfDeg(double deg) { return R * deg * M_PI / 180.0; }

// Random walk from longitude 8, latitude 47, with each coordinate jumping by normal noise of
// spread `stepDeg`. Each fix is recorded before the move, so the first fix lies exactly on the
// start, and a fixed seed makes every run identical.
std::vector<GpsData> walk(int n, unsigned seed, double stepDeg = 3e-4, int64_t dtMs = 60000) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, stepDeg);
  std::vector<GpsData> f;
  double x = 8.0, y = 47.0;
  for (int i = 0; i < n; ++i) {
    f.push_back(fix(int64_t(i) * dtMs, x, y));
    x += g(rng);
    y += g(rng);
  }
  return f;
}

// Keeps the arguments of the last `applyKdeResult` call. The defaults of -1 and true differ from
// what a reachability apply writes, so a sink that was never called can be told apart from one
// that was.
struct RecordingSink : KdeResultSink {
  void applyKdeResult(AppStateGang& g, const KernelRasterResult& r, const KDESettings& s) override {
    ++calls;
    gang = &g;
    value = r.value_;
    method = s.method;
    live = s.live_update;
  }
  int calls = 0;
  AppStateGang* gang = nullptr;
  double value = -1;
  int method = -1;
  bool live = true;
};
}  // namespace

TEST(SpeedDistribution, BuilderArraysOnTheEquator) {
  // Times 0, 10, 10 (duplicate), 30, 40 s; on the equator x is R times the longitude offset.
  const std::vector<GpsData> f{fix(0, 0, 0), fix(10000, 0.001, 0), fix(10000, 0.002, 0), fix(30000, 0.004, 0),
                               fix(40000, 0.0041, 0)};
  // Projection centred midway along the track. Fix 2 repeats fix 1's time of 10 s, so it is the
  // one step left out.
  AzimuthalEquidistantProjection aep{0.00205, 0, R};
  std::string err;
  std::unique_ptr<SpeedDistributionBuilder> b;
  {
    // At the default level: one summary warning in the log, no line per step.
    sutest::WarningLog log;
    err = sutest::stderrOf([&] { b = std::make_unique<SpeedDistributionBuilder>(f, -1, aep); });
    EXPECT_EQ(err.find("WARNING: time delta zero or less"), std::string::npos);
    const auto lines = log.matching("time delta of zero or less");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("left out 1 of 4 steps"), std::string::npos) << lines[0];
  }
  {
    sutest::DebugLevel debug;
    err = sutest::stderrOf([&] { SpeedDistributionBuilder(f, -1, aep); });
    EXPECT_NE(err.find("WARNING: time delta zero or less for speed distribution"), std::string::npos);
  }
  EXPECT_EQ(b->skipped, (std::vector<bool>{false, false, true, false, false}));
  // Each entry points at the last accepted fix before it. Fix 3 reaches back over the skipped fix
  // 2 to fix 1, so its step covers 0.004 - 0.001 = 0.003 degrees in 20 s. Fix 0 points at itself.
  EXPECT_EQ(b->prev_index, (std::vector<int>{0, 0, 1, 1, 3}));
  const std::vector<double> dt{0, 10, 0, 20, 10};
  const std::vector<double> v{0, metresOfDeg(0.001) / 10, 0, metresOfDeg(0.003) / 20, metresOfDeg(0.0001) / 10};
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(b->dt_s[i], dt[i]) << i;
    EXPECT_NEAR(b->speed_ms[i], v[i], 1e-9) << i;
  }
  // A limit of -1 km/h becomes a negative m/s value, and the SpeedLimit test shows a negative
  // limit leaves every step in.
  EXPECT_DOUBLE_EQ(b->speed_limit_ms, -1 / 3.6);
  // Only the three accepted steps make the distribution.
  const SpeedDistribution d = b->build();
  // Five fixes give three speeds: fix 0 has no step and fix 2 is skipped.
  EXPECT_EQ(d.size(), 3u);
  EXPECT_NEAR(d.max_speed_ms(), metresOfDeg(0.003) / 20, 1e-9);

  AzimuthalEquidistantProjection none;
  // An empty track builds an empty distribution.
  EXPECT_EQ(SpeedDistributionBuilder({}, -1, none).build().size(), 0u);
  // `skipped` holds one entry per fix even when no step can form.
  EXPECT_EQ(SpeedDistributionBuilder({fix(0, 1, 1)}, -1, none).skipped.size(), 1u);
}

TEST(SpeedDistribution, NoStepJoinsTwoTracks) {
  // Two tracks of three fixes; the second starts earlier in time than the first ends.
  const std::vector<GpsData> f{fix(0, 0, 0),       fix(10000, 0.001, 0), fix(20000, 0.002, 0),
                               fix(5000, 1.0, 0), fix(15000, 1.001, 0), fix(25000, 1.002, 0)};
  AzimuthalEquidistantProjection aep{0.5, 0, R};
  sutest::WarningLog log;
  // `{3}` marks where the second track begins. Fix 3 is skipped and points at itself instead of
  // pairing with fix 2, so the time going back from 20 s to 5 s logs no warning.
  const SpeedDistributionBuilder b(f, -1, aep, {3});
  EXPECT_TRUE(log.matching("time delta").empty());
  EXPECT_EQ(b.skipped, (std::vector<bool>{false, false, false, true, false, false}));
  EXPECT_EQ(b.prev_index, (std::vector<int>{0, 0, 1, 3, 3, 4}));
  const SpeedDistribution d = b.build();
  // Two steps per track, four in all.
  EXPECT_EQ(d.size(), 4u);
  EXPECT_LT(d.max_speed_ms(), 20.0);  // ~11 m/s; a step between the tracks would be ~11 km/s
}

TEST(SpeedDistribution, SpeedLimit) {
  const std::vector<GpsData> f{fix(0, 0, 0), fix(10000, 0, 0), fix(20000, 0.001, 0), fix(30000, 0.003, 0),
                               fix(40000, 0.0025, 0)};
  AzimuthalEquidistantProjection aep{0.0015, 0, R};
  SpeedDistributionBuilder free(f, -1, aep);
  EXPECT_EQ(free.skipped, (std::vector<bool>(5, false)));
  // Fix 2's step covers 0.001 degrees in 10 s. Scaling it to km/h and back must give the same
  // double, which is asserted so the comparison at the limit is exact.
  const double v = free.speed_ms[2];
  const double limit = v * 3.6;
  ASSERT_EQ(limit / 3.6, v);  // the limit is exactly the step's speed
  SpeedDistributionBuilder at(f, limit, aep);
  // Fix 3's step covers 0.002 degrees in 10 s, twice the limit, so it is dropped. Fix 2's step, at
  // exactly the limit, stays, so only speeds above the limit are refused. Fix 4 is then measured
  // from fix 2: 0.0015 degrees over 20 s.
  EXPECT_EQ(at.skipped, (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(at.prev_index[4], 2);
  EXPECT_NEAR(at.speed_ms[4], metresOfDeg(0.0015) / 20, 1e-9);
  SpeedDistributionBuilder zero(f, 0, aep);
  // With a limit of 0 only fix 1's zero-length step passes. Every later fix reaches back to fix 1,
  // and the distribution holds the single speed 0.
  EXPECT_EQ(zero.skipped, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(zero.prev_index, (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_EQ(zero.build().speeds, std::vector<double>{0.0});
}

TEST(SpeedDistribution, CutAndQueries) {
  for (auto [n, kept] : std::vector<std::pair<int, size_t>>{{4, 4}, {5, 5}, {20, 20}, {21, 20}, {100, 96}, {1000, 951}}) {
    std::vector<double> v;
    // Because 7919 is prime and shares no factor with any n here, this fills in each of 0..n-1
    // once in a scrambled order. The kept count is min(n, floor(0.95 n) + 1): for example 100
    // keeps 96 and 1000 keeps 951.
    for (int i = 0; i < n; ++i) v.push_back(double((i * 7919) % n));
    EXPECT_EQ(SpeedDistribution(v).size(), kept) << n;
  }
  const SpeedDistribution d({3, 1, 2, 2, 5});
  // The fraction of speeds at or above the threshold: 2 matches 3, 2, 2 and 5, which is 4/5.
  EXPECT_EQ(d.pctEqualOrAbove(2), 0.8);
  EXPECT_EQ(d.pctEqualOrAbove(5), 0.2);
  EXPECT_EQ(d.pctEqualOrAbove(5.01), 0);
  EXPECT_EQ(d.pctEqualOrAbove(0), 1);
  EXPECT_EQ(d.pctEqualOrAbove(-3), 1);
  // The sorted list is 1, 2, 2, 3, 5, so the middle value is 2. An even count averages the two
  // middle values.
  EXPECT_EQ(d.median(), 2);
  EXPECT_EQ(SpeedDistribution({1, 2, 3, 4}).median(), 2.5);
  EXPECT_EQ(SpeedDistribution({}).pctEqualOrAbove(1), 0);
  sutest::DebugLevel debug;
  EXPECT_NE(sutest::stderrOf([] { SpeedDistribution({1, 2, 3, 4}); }).find("distribution of 4 or less speed steps"),
            std::string::npos);
  // Five speeds all stay by the count rule (floor(4.75) + 1 = 5), so the logged cutoff is the
  // largest of them, 9.
  EXPECT_NE(sutest::stderrOf([] { SpeedDistribution({1, 2, 3, 4, 9}); }).find("cutoff high-speed: 9"), std::string::npos);
}

TEST(Reachability, OneStepAgainstGeometry) {
  const SpeedDistribution dist({0.5, 1, 1.5, 2, 2.5});
  const double x0 = 20, y0 = 20, x1 = 30, y1 = 22, dt = 10, vmax = 2.5;
  // Nodes 0..59 by 0..39 over a span of 59 by 39 with no margin, so node (j, k) sits at coordinate
  // (j, k).
  Raster<double> r(60, 40, 0, 0, 59, 39, 0);
  int64_t evals = 0;
  // A node inside the ellipse whose summed distances to both ends are below `vmax * dt` = 25 gets
  // count 1. Its value is (1 - v/vmax)² times the share of speeds at or above v, where v is the
  // summed distance over `dt`.
  ReachabilityRunner::accumulateStep(r, x0, y0, x1, y1, dt, dist, nullptr, evals);
  int inside = 0;
  for (int k = 0; k < 40; ++k)
    for (int j = 0; j < 60; ++j) {
      const double sum = std::hypot(j - x0, k - y0) + std::hypot(j - x1, k - y1);
      const bool in = sum < vmax * dt;
      inside += in;
      ASSERT_EQ(r.getCountOrZero(j, k), in ? 1 : 0) << j << "," << k;
      if (in) {
        const double v = sum / dt;
        int atOrAbove = 0;
        for (double s : {0.5, 1.0, 1.5, 2.0, 2.5}) atOrAbove += s >= v;
        // At node (25, 21) the sum is √104 ≈ 10.2, so v ≈ 1.02 and 1 - v/2.5 ≈ 0.592. The speeds
        // 1.5, 2 and 2.5 are at or above v, which gives 0.350 × 3/5 ≈ 0.210.
        const double want = (1 - v / vmax) * (1 - v / vmax) * atOrAbove / 5.0;
        ASSERT_NEAR(r.getValueOrZero(j, k), want, 1e-12) << j << "," << k;
      }
    }
  EXPECT_GT(inside, 100);
  // The midpoint lies on the segment: it needs exactly d / dt.
  const double d = std::hypot(10, 2);
  EXPECT_NEAR(ReachabilityRunner::requiredSpeed(x0, y0, 25, 21, x1, y1, dt), d / dt, 1e-12);

  // A step as fast as vmax adds nothing.
  Raster<double> fast(60, 40, 0, 0, 59, 39, 0);
  const SpeedDistribution capped({0.5, 1, 1.5, 2, 10.0 / 4});
  // The 10 m step in 4 s needs 2.5 m/s, which equals vmax. Every node needs at least that, and the
  // test for being inside is strict, so no node counts.
  ReachabilityRunner::accumulateStep(fast, 20, 20, 30, 20, 4, capped, nullptr, evals);
  for (int k = 0; k < 40; ++k)
    for (int j = 0; j < 60; ++j) ASSERT_EQ(fast.getCountOrZero(j, k), 0);
}

TEST(Reachability, BudgetAndEmptyTrack) {
  // The budget of 3,000,000 is inclusive and one more throws. With live update off, no count
  // throws.
  EXPECT_NO_THROW(ReachabilityRunner::checkLiveBudget(3000000, true));
  try {
    ReachabilityRunner::checkLiveBudget(3000001, true);
    ADD_FAILURE();
  } catch (const ReachTooExpensiveException& e) {
    EXPECT_STREQ(e.what(), "estimated 3000001 operations exceeds live-update budget of 3000000");
  }
  EXPECT_NO_THROW(ReachabilityRunner::checkLiveBudget(99999999, false));

  KDESettings s;
  s.method = 2;
  s.live_update = true;
  // An empty track still gives a 1×1 image, with empty bounds and value 0.
  KernelRasterResult r = ReachabilityRunner::startSuggestedDefaults({}, s, nullptr);
  EXPECT_TRUE(r.xy3857Bounds_.isEmpty());
  ASSERT_TRUE(r.image_);
  EXPECT_EQ(r.image_->size(), QSize(1, 1));
  EXPECT_EQ(r.value_, 0);
}

TEST(Reachability, EstimateCountsNodesWhenTheFloorApplies) {
  // Fixes scattered over a few metres, a second apart: the 250-node floor makes the node
  // spacing far finer than the 1 m cell, and each step's window covers much of the raster.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0, 5e-5);
  std::vector<GpsData> fixes;
  for (int i = 0; i < 80; ++i) fixes.push_back(fix(i * 1000, 8 + u(rng), 47 + u(rng)));
  KDESettings s;
  s.method = 2;
  s.max_pixels = 1000000;
  auto aep = KDEUtil::projectionFor(fixes);
  const auto p = KDEUtil::project(fixes, aep);
  const auto box = KDEUtil::growExtent(p, s.margin_pct);
  SpeedDistributionBuilder b(fixes, -1, aep);
  const auto dist = b.build();
  // Fixes within about 4 m push the cell to its 1 m floor, and the node floor holds the width at
  // 250.
  const auto dim = KDEUtil::estimateRasterDimensions(p, 0.0625, box, s.max_pixels, 250);
  ASSERT_EQ(dim.width, 250);
  // The real node spacing is the padded span divided by the gaps between nodes. Here that is under
  // 0.9 cell.
  const double spacing = std::min((box.xmax - box.xmin) / 249, (box.ymax - box.ymin) / (dim.height - 1));
  ASSERT_LT(spacing, dim.cell * 0.9);
  // The same estimate taken once with the cell and once with the finer spacing. Only the spacing
  // version goes over the live budget, and the live call below throws, so the runner sizes its
  // work by the node spacing.
  const int64_t byCell = ReachabilityRunner::estimateComputeOps(p, b, dist, dim.width, dim.height, dim.cell);
  const int64_t byNodes = ReachabilityRunner::estimateComputeOps(p, b, dist, dim.width, dim.height, spacing);
  ASSERT_LE(byCell, ReachabilityRunner::kLiveBudget);  // the estimate by cell would have run live
  EXPECT_GT(byNodes, ReachabilityRunner::kLiveBudget);
  s.live_update = true;
  EXPECT_THROW(ReachabilityRunner::startSuggestedDefaults(fixes, s, nullptr), ReachTooExpensiveException);
  s.live_update = false;
  KernelRasterResult r = ReachabilityRunner::startSuggestedDefaults(fixes, s, nullptr);
  // Outside live mode it runs, and the result value is the distribution's top speed in km/h.
  EXPECT_NEAR(r.value_, dist.max_speed_ms() * 3.6, 1e-12);
}

namespace {
// The normalised reachability raster computed node by node from its definition, over the
// tracks given as separate lists (each already in time order), on the runner's grid.
std::vector<double> directReach(const std::vector<std::vector<GpsData>>& tracks, const AzimuthalEquidistantProjection& aep,
                                const Raster<double>& grid, double& vmaxOut) {
  struct Step {
    double x0, y0, x1, y1, dt;
  };
  std::vector<Step> steps;
  std::vector<double> speeds;
  for (const auto& t : tracks)
    for (size_t i = 1; i < t.size(); ++i) {
      Step s;
      aep.forward(t[i - 1].longitude, t[i - 1].latitude, s.x0, s.y0);
      aep.forward(t[i].longitude, t[i].latitude, s.x1, s.y1);
      s.dt = double(t[i].timestamp - t[i - 1].timestamp) / 1000.0;
      steps.push_back(s);
      speeds.push_back(std::hypot(s.x1 - s.x0, s.y1 - s.y0) / s.dt);
    }
  std::sort(speeds.begin(), speeds.end());
  // Drops the fastest steps by the same floor(0.95 n) + 1 rule that SpeedDistribution applies.
  speeds.resize(std::min(speeds.size(), size_t(double(speeds.size()) * 0.95) + 1));
  // The sorted list is ascending, so its last kept entry is the largest speed that survives the
  // cut.
  const double vmax = speeds.back();
  vmaxOut = vmax;
  const int W = grid.width(), H = grid.height();
  std::vector<double> value(size_t(W) * H, 0.0);
  std::vector<int> count(size_t(W) * H, 0);
  for (int k = 0; k < H; ++k)
    for (int j = 0; j < W; ++j) {
      const double px = grid.xmin + j * grid.dx, py = grid.ymin + k * grid.dy;
      for (const Step& s : steps) {
        // The speed needed to leave the step's start, pass the node and reach its end within `dt`.
        const double v = (std::hypot(px - s.x0, py - s.y0) + std::hypot(px - s.x1, py - s.y1)) / s.dt;
        const double w = 1 - v / vmax;
        // Also skips a NaN weight. A weight of 0 or less means the node is out of reach at vmax.
        if (!(w > 0)) continue;
        // `lower_bound` finds the first speed not below v, so this counts the speeds at or above
        // v.
        const double atOrAbove = double(speeds.end() - std::lower_bound(speeds.begin(), speeds.end(), v));
        value[size_t(j) + size_t(k) * W] += w * w * atOrAbove / double(speeds.size());
        count[size_t(j) + size_t(k) * W] += 1;
      }
    }
  const int maxCount = *std::max_element(count.begin(), count.end());
  // Averages over all steps, then scales each node by how many ellipses cover it relative to the
  // most covered node.
  for (size_t i = 0; i < value.size(); ++i) value[i] = value[i] / double(steps.size()) * count[i] / maxCount;
  return value;
}
}  // namespace

TEST(Reachability, StepsStayWithinEachGroupingInTimeOrder) {
  // Two animals 4 km apart whose fixes interleave in time; the second one's list is handed in
  // reverse order. No step may join them, and each track is walked in time order.
  std::vector<GpsData> a = walk(40, 41, 3e-4, 60000), b = walk(40, 42, 3e-4, 60000);
  // Shifts track b 0.05 degrees east and 30 s later, so its times fall between track a's.
  for (GpsData& g : b) g.longitude += 0.05, g.timestamp += 30000;
  std::vector<GpsData> all = a;
  // Track b goes in reversed. Passing `a.size()` as the grouping boundary means the runner must
  // split the list there and sort each part by time itself.
  all.insert(all.end(), b.rbegin(), b.rend());
  KDESettings s;
  s.method = 2;
  s.max_pixels = 4000;
  sutest::WarningLog log;
  const ReachabilityRunner::ReachRaster rr = ReachabilityRunner::computeRaster(all, s, nullptr, {a.size()});
  ASSERT_TRUE(rr.raster);
  // A reversed step would have a negative time delta, so the lack of warnings shows each group was
  // put in time order.
  EXPECT_TRUE(log.matching("time delta").empty());
  double vmax = 0;
  const std::vector<double> want = directReach({a, b}, rr.aep, *rr.raster, vmax);
  EXPECT_NEAR(rr.vmax, vmax, 1e-12 * vmax);
  const Raster<double>& r = *rr.raster;
  double peak = 0;
  for (double w : want) peak = std::max(peak, w);
  ASSERT_GT(peak, 0);
  for (int k = 0; k < r.height(); ++k)
    for (int j = 0; j < r.width(); ++j)
      ASSERT_NEAR(r.getValueOrZero(j, k), want[size_t(j) + size_t(k) * r.width()], 1e-9 * peak) << j << "," << k;
  // The middle between the animals is out of reach of both.
  double mx, my;
  rr.aep.forward(8.025, 47.0, mx, my);
  // Longitude 8.025 lies halfway between the walks, which start at 8.0 and 8.05.
  EXPECT_EQ(r.getValueOrZero(int((mx - r.xmin) / r.dx), int((my - r.ymin) / r.dy)), 0.0);
}

TEST(Reachability, ContourAndHeatImages) {
  const auto fixes = walk(300, 8);
  KDESettings s;
  s.method = 2;
  double vmax = 0;
  {
    const ReachabilityRunner::ReachRaster rr = ReachabilityRunner::computeRaster(fixes, s, nullptr);
    ASSERT_TRUE(rr.raster);
    const std::vector<double> want = directReach({fixes}, rr.aep, *rr.raster, vmax);
    double peak = 0;
    for (double w : want) peak = std::max(peak, w);
    for (int k = 0; k < rr.raster->height(); ++k)
      for (int j = 0; j < rr.raster->width(); ++j)
        ASSERT_NEAR(rr.raster->getValueOrZero(j, k), want[size_t(j) + size_t(k) * rr.raster->width()], 1e-9 * peak);
  }
  // Both the heat and the contour image draw something, and both report vmax in km/h.
  for (bool contour : {false, true}) {
    s.contour_map = contour;
    KernelRasterResult r = ReachabilityRunner::startSuggestedDefaults(fixes, s, nullptr);
    ASSERT_TRUE(r.image_);
    EXPECT_NEAR(r.value_, vmax * 3.6, 1e-9);
    EXPECT_FALSE(r.xy3857Bounds_.isEmpty());
    int opaque = 0;
    for (int y = 0; y < r.image_->height(); ++y)
      for (int x = 0; x < r.image_->width(); ++x) opaque += qAlpha(r.image_->pixel(x, y)) > 0;
    EXPECT_GT(opaque, 0) << contour;
  }
}

TEST(Reachability, CancelAndJob) {
  AppStateGang gang;
  RecordingSink sink;
  KDESettings s;
  s.live_update = true;
  s.method = 0;
  // Cancelled at the first poll: nothing applied.
  {
    // The job rewrites its settings to method 2 without live update, whatever it was given. Its
    // bounds stay empty until it runs.
    BackgroundJobReach job(&sink, &gang, walk(300, 9), s);
    EXPECT_FALSE(job.kde_settings.live_update);
    EXPECT_EQ(job.kde_settings.method, 2);
    EXPECT_TRUE(job.result.xy3857Bounds_.isEmpty());
    segtest::TestProgress cancel(0);
    std::string err = sutest::stderrOf([&] { job.run(cancel); });
    EXPECT_FALSE(job.completed);
    EXPECT_NE(err.find("BackgroundJobReach::run: cancelled"), std::string::npos);
    err = sutest::stderrOf([&] { job.onFinished(true); });
    EXPECT_NE(err.find("BackgroundJobReach::onFinished: wasCanceled=1"), std::string::npos);
    EXPECT_EQ(sink.calls, 0);
  }
  // A short track with windows over the whole raster is cancelled by the node poll.
  {
    std::vector<GpsData> few;
    // Fixes an hour apart over 0.06 by 0.04 degrees. Such long times make each step's ellipse
    // cover the whole raster, so cancelling takes effect inside the per-node loop.
    for (int i = 0; i < 200; ++i) few.push_back(fix(int64_t(i) * 3600000, 8 + 0.01 * (i % 7), 47 + 0.01 * (i % 5)));
    BackgroundJobReach job(&sink, &gang, std::move(few), s);
    segtest::TestProgress cancel(0);
    sutest::stderrOf([&] { job.run(cancel); });
    EXPECT_FALSE(job.completed);
  }
  // Completed: applied even when the runner reports wasCanceled.
  {
    // A run that finished applies its result once, even if `onFinished` is told it was cancelled.
    // The sink receives the same gang, method 2, live update off and a positive speed.
    BackgroundJobReach job(&sink, &gang, walk(300, 10), s);
    segtest::TestProgress progress;
    job.run(progress);
    EXPECT_TRUE(job.completed);
    EXPECT_GE(progress.lastProgress, 0);
    sutest::stderrOf([&] { job.onFinished(true); });
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.gang, &gang);
    EXPECT_EQ(sink.method, 2);
    EXPECT_FALSE(sink.live);
    EXPECT_GT(sink.value, 0);
  }
}

TEST(Dispatch, MethodsAndUnknown) {
  const auto fixes = walk(300, 13);
  KDESettings s;
  // Method 3 has no runner, so the dispatch throws.
  s.method = 3;
  try {
    KDEUtil::doRaster(fixes, s);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Unknown kde method");
  }
  auto aep = KDEUtil::projectionFor(fixes);
  const auto p = KDEUtil::project(fixes, aep);
  const auto dim = KDEUtil::estimateRasterDimensions(p, 0.0625, KDEUtil::growExtent(p, s.margin_pct), s.max_pixels, 250);
  GaussianKernel k;
  // Each method's expected value is built by hand from the shared bandwidth and cell: the box
  // filter's range times the cell, the FFT bandwidth over three cells floored at one cell, and the
  // reachability top speed in km/h.
  const double h = BandwidthEstimation::estimate_bandwidth_median(&k, EventSpaceStatistics::median_dist(p), 0.0001);
  const double wantBox = dim.cell * BoxFilterRunner::box_range_estimate(h, 3, dim.cell, 1);
  const double wantFft = dim.cell * std::max(h / (3 * dim.cell), 1.0);
  const double wantReach = SpeedDistributionBuilder(fixes, -1, aep).build().max_speed_ms() * 3.6;
  s.method = 0;
  EXPECT_NEAR(KDEUtil::doRaster(fixes, s).value_, wantBox, 1e-9);
  s.method = 1;
  EXPECT_NEAR(KDEUtil::doRaster(fixes, s).value_, wantFft, 1e-9);
  s.method = 2;
  EXPECT_NEAR(KDEUtil::doRaster(fixes, s).value_, wantReach, 1e-9);
  // Keeps the two kernel methods from being mistaken for one another.
  EXPECT_NE(wantBox, wantFft);
}
