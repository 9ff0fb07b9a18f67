// The dynamic Brownian bridge: variances against simulated tracks, refusals, the occupancy image.
#include <QImage>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "SpaceUseTestSupport.h"
#include "model/EventSpace.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/DBBMM.h"

namespace {
// A Brownian track with the given per-axis variance (m^2/min) per minute step and a location
// error of 1 m per axis.
DBBMM simulate(int n, const std::function<double(int)>& variance, unsigned seed) {
  // A fixed seed makes every draw, and so every expected range below, the same on each run.
  std::mt19937 rng(seed);
  std::normal_distribution<double> unit(0, 1);
  DBBMM m;
  double x = 0, y = 0;
  for (int i = 0; i < n; ++i) {
    m.times.push_back(i);
    // The recorded position is the true position plus a unit normal draw on each axis, which is
    // the 1 m location error. The step taken after fix i uses variance(i), so the step from fix i
    // to fix i+1 carries variance(i).
    m.positions.push_back({x + unit(rng), y + unit(rng)});
    const double sd = std::sqrt(variance(i));
    x += sd * unit(rng);
    y += sd * unit(rng);
  }
  // n_fixes and location_error must be set before segment_likelihood_precompute. A model that
  // skips the precompute throws std::logic_error from segment_likelihood, as EdgesAndGuards shows.
  m.n_fixes = n;
  m.location_error.assign(size_t(n), 1.0);
  m.segment_likelihood_precompute();
  return m;
}

// Each fix is copied into its own GpsData before the EventSpace is built. The name is what the
// refusal and warning texts below are searched for.
std::unique_ptr<EventSpace> track(const std::vector<GpsData>& fixes, const std::string& name = "G") {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& g : fixes) events.push_back(std::make_unique<GpsData>(g));
  return std::make_unique<EventSpace>(events, name, "test.csv");
}

// Averages over the half-open range [from, to).
double mean(const std::vector<double>& v, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += v[i];
  return s / double(to - from);
}
}  // namespace

TEST(DBBMM, WholeTrackVarianceMatchesTruthAndClosedForm) {
  const DBBMM m = simulate(10000, [](int) { return 1000.0; }, 42);
  // Fits one variance to fixes [0, 10000), searching between 0 and 1e15. The call returns the
  // variance together with its likelihood.
  const auto [v, L] = m.optimal_variance({0, 10000}, {0, 1e15});
  EXPECT_NEAR(v, 1000, 50);
  double sq = 0, err = 0, coef = 0;
  int k = 0;
  // i runs over the even indices 0, 2, …, 9996, so k ends at 4999 triples. Consecutive triples
  // share an end fix.
  for (int i = 0; i <= 10000 - 3; i += 2, ++k) {
    sq += m.sq_dev[i];
    err += m.err_var[i];
    coef += m.var_coef[i];
  }
  // Halves the mean sq_dev, subtracts the mean err_var and divides by the mean var_coef. The
  // likelihood maximiser found above must agree with this to within 0.01 %.
  const double closed = (sq / k / 2 - err / k) / (coef / k);
  EXPECT_NEAR(v, closed, 1e-4 * closed);
  // The likelihood returned with the optimum must equal segment_likelihood evaluated at the
  // closed-form variance.
  EXPECT_NEAR(L, m.segment_likelihood(closed, 0, 10000, -300), 1e-6);
}

TEST(DBBMM, VarianceSwitchIsFoundPerHalf) {
  const int n = 2000;
  const DBBMM m = simulate(n, [](int i) { return i < 1000 ? 100.0 : 10000.0; }, 7);
  const std::vector<double> v = m.windowSplits(3, 9, 1);
  ASSERT_EQ(v.size(), size_t(n));
  // Fixes 995 to 1003 are left out of both means, because windows near the switch mix the two
  // regimes.
  const double low = mean(v, 0, 995), high = mean(v, 1004, n);
  EXPECT_GE(low, 80);
  EXPECT_LE(low, 100);
  EXPECT_GE(high, 8000);
  EXPECT_LE(high, 10000);
  EXPECT_NEAR(high / low, 100, 10);
}

TEST(DBBMM, EdgesAndGuards) {
  DBBMM eight = simulate(8, [](int) { return 50.0; }, 1);
  // With only 8 fixes, fewer than the 9 passed to windowSplits, every fix gets 0.
  EXPECT_EQ(eight.windowSplits(3, 9, 1), std::vector<double>(8, 0.0));

  // A straight line, equally spaced: every left-out fix lies where it is predicted.
  DBBMM line;
  // Each step is (10, 5) in one time unit, so leaving out the middle fix of any triple puts it
  // exactly on the line between its neighbours.
  for (int i = 0; i < 40; ++i) {
    line.times.push_back(i);
    line.positions.push_back({10.0 * i, 5.0 * i});
  }
  line.n_fixes = 40;
  line.location_error.assign(40, 1.0);
  line.segment_likelihood_precompute();
  for (double v : line.windowSplits(3, 9, 1)) EXPECT_LT(v, 1e-3);

  DBBMM raw;
  raw.n_fixes = 5;
  // segment_likelihood_precompute was never called, so the model refuses with std::logic_error.
  EXPECT_THROW(raw.segment_likelihood(1, 0, 5, -300), std::logic_error);
  try {
    line.segment_likelihood(-1, 0, 5, -300);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Variance may not be negative");
  }
  // The range [3, 5) holds only two fixes, so there is no triple and the likelihood is 0.
  EXPECT_EQ(line.segment_likelihood(5, 3, 5, -300), 0);  // fewer than three fixes
  // A fix covered by a single window gets that window's variance, not 9 % less.
  DBBMM nine = simulate(9, [](int) { return 200.0; }, 3);
  const auto v9 = nine.windowSplits(3, 9, 1);
  const double vW = nine.optimal_variance({0, 9}, {0, 1e15}).first;
  const double vL3 = nine.optimal_variance({0, 3}, {0, 1e15}).first;
  const double vL5 = nine.optimal_variance({0, 5}, {0, 1e15}).first;
  // Each candidate is compared with ==, so the first fix's value must be exactly one window's
  // estimate and never a blend or a scaled copy.
  EXPECT_TRUE(v9[0] == vW || v9[0] == vL3 || v9[0] == vL5) << v9[0];
}

TEST(DBBMMUtil, RefusesTracksWithoutAGrid) {
  struct Case {
    const char* what;
    std::vector<GpsData> fixes;
    const char* says;
  };
  // meridian keeps one longitude, thin spans about 1.26° of longitude but only 0.009° of latitude,
  // and still repeats one point.
  std::vector<GpsData> meridian, thin, still;
  for (int i = 0; i < 20; ++i) {
    meridian.push_back(sutest::fix(i * 60000, 8.0, 47.0 + 0.001 * i));
    thin.push_back(sutest::fix(i * 60000, 8.0 + 0.9 / 19 * i * 1.4, 47.0 + 0.009 * (i % 2)));  // ~100 km x 1 km
    still.push_back(sutest::fix(i * 60000, 8.0, 47.0));
  }
  // The first three cases must name the track, Stork 7, in their refusal; the last must give the
  // reason instead.
  for (const Case& c : {Case{"one fix", {sutest::fix(0, 8, 47)}, "Stork 7"}, Case{"one meridian", meridian, "Stork 7"},
                        Case{"thin", thin, "Stork 7"}, Case{"one place", still, "all fixes lie at one position"}}) {
    auto t = track(c.fixes, "Stork 7");
    try {
      DBBMMUtil::calculateAvgWinVarFromEventSpace(t.get());
      ADD_FAILURE() << c.what;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
    // rasterize refuses the same tracks, with one variance of 1.0 per fix.
    EXPECT_THROW(DBBMMUtil::rasterize(t.get(), std::vector<double>(c.fixes.size(), 1.0)), std::invalid_argument);
  }
}

TEST(DBBMMUtil, OccupancyAndImage) {
  // North-south track with a long stay at its northern end.
  std::vector<GpsData> f;
  std::mt19937 rng(5);
  std::normal_distribution<double> jitter(0, 2e-4);
  // For the first hour the track moves 0.001° north per minute, zigzagging in longitude, up to
  // 47.059.
  for (int i = 0; i < 60; ++i) f.push_back(sutest::fix(i * 60000, 8.0 + 0.002 * (i % 3) + jitter(rng), 47.0 + 0.001 * i));
  // Then 140 fixes stay near (8.003, 47.06), just north of the walk's end.
  for (int i = 60; i < 200; ++i) f.push_back(sutest::fix(i * 60000, 8.003 + jitter(rng), 47.06 + jitter(rng)));
  auto t = track(f);
  const std::vector<double> v = DBBMMUtil::calculateAvgWinVarFromEventSpace(t.get());
  ASSERT_EQ(v.size(), f.size());
  const DBBMMOccupancy o = DBBMMUtil::occupancy(t.get(), v);
  // The longer north-south extent gets 100 rows, and the narrower east-west extent gets fewer
  // columns.
  EXPECT_EQ(o.ny, 100);
  EXPECT_LT(o.nx, 100);
  double sum = 0;
  for (double g : o.grid) sum += g;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  {
    // The grid against a direct sum of the bridges: per step ten points along the segment,
    // each a Gaussian of the bridge's variance there (location error 1 m) over every node.
    AzimuthalEquidistantProjection aep;
    // The projection is centred on the middle of the fixes' lon/lat box. The grid is expected to
    // use this same centre, or the nodes would not line up.
    bounding_box ll;
    for (const GpsData& g : f) ll.extend(g.longitude, g.latitude);
    aep.lon0 = (ll.xmin + ll.xmax) / 2;
    aep.lat0 = (ll.ymin + ll.ymax) / 2;
    std::vector<double> direct(o.grid.size(), 0.0);
    const double cell = (o.xs[1] - o.xs[0]) * (o.ys[1] - o.ys[0]);
    for (size_t h = 0; h + 1 < f.size(); ++h) {
      double x0, y0, x1, y1;
      aep.forward(f[h].longitude, f[h].latitude, x0, y0);
      aep.forward(f[h + 1].longitude, f[h + 1].latitude, x1, y1);
      // Timestamps are in milliseconds, so T is the step length in minutes.
      const double T = double(f[h + 1].timestamp - f[h].timestamp) / 60000.0;
      for (int k = 0; k <= 9; ++k) {
        const double a = k / 9.0, mx = x0 + a * (x1 - x0), my = y0 + a * (y1 - y0);
        // This is the bridge variance at fraction a with both location errors 1. For example, at a
        // = 0.5, T = 1 and v[h] = 100 it is 25 + 0.25 + 0.25 = 25.5.
        const double s2 = T * a * (1 - a) * v[h] + (1 - a) * (1 - a) + a * a;
        for (int j = 0; j < o.ny; ++j)
          for (int i = 0; i < o.nx; ++i) {
            const double d2 = (o.xs[i] - mx) * (o.xs[i] - mx) + (o.ys[j] - my) * (o.ys[j] - my);
            // The Gaussian density at the node is multiplied by the cell area, so each point
            // contributes its mass in that cell.
            direct[size_t(j) * o.nx + i] += std::exp(-d2 / (2 * s2)) / (2 * M_PI * s2) * cell;
          }
      }
    }
    double total = 0;
    for (double d : direct) total += d;
    ASSERT_GT(total, 0);
    // The direct sum is normalised to a total of 1 like the grid. Each node must match within 0.1
    // % of the grid's maximum.
    for (size_t k = 0; k < direct.size(); ++k) ASSERT_NEAR(o.grid[k], direct[k] / total, 1e-3 * o.max) << k;
  }

  const DBBMMRasterResult r = DBBMMUtil::rasterize(t.get(), v);
  ASSERT_TRUE(r.image);
  // The raster is 300 pixels on its longer, north-south side.
  EXPECT_EQ(r.image->height(), 300);
  EXPECT_LT(r.image->width(), 300);
  int brightest = -1, at = 0;
  for (int y = 0; y < r.image->height(); ++y)
    for (int x = 0; x < r.image->width(); ++x)
      if (qRed(r.image->pixel(x, y)) > brightest) brightest = qRed(r.image->pixel(x, y)), at = y;
  EXPECT_LT(at, r.image->height() / 2);  // the stay is in the north: the upper half

  // All three ramp colours have alpha 192.
  EXPECT_EQ(DBBMMUtil::rampColor(0.5), qRgba(180, 31, 0, 192));
  EXPECT_EQ(DBBMMUtil::rampColor(0.1), qRgba(80, 0, 149, 192));
  EXPECT_EQ(DBBMMUtil::rampColor(1.0), qRgba(255, 255, 0, 192));
}

TEST(DBBMMUtil, TooSmallVariancesForTheGridAreRefused) {
  // Fixes hundreds of km apart: blobs of a metre miss every node.
  std::vector<GpsData> f{sutest::fix(0, 0.0, 0.0), sutest::fix(60000, 3.0, 2.0)};
  auto t = track(f);
  try {
    // Two fixes make one step, so one variance is passed. At 0 the blobs have only the 1 m
    // location error.
    DBBMMUtil::rasterize(t.get(), {0.0});
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "no occupancy: variances too small for the grid");
  }
}

namespace {
// A random walk of n fixes a minute apart near 47 N 8 E, steps of some tens of metres.
std::vector<GpsData> walkFixes(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, 3e-4);
  std::vector<GpsData> f;
  double x = 8.0, y = 47.0;
  for (int i = 0; i < n; ++i) {
    f.push_back(sutest::fix(int64_t(i) * 60000, x, y));
    x += g(rng);
    y += g(rng);
  }
  return f;
}
}  // namespace

TEST(DBBMMUtil, StepsOfZeroDurationAreLeftOutOfTheLikelihood) {
  // Fixes 30 and 31 share one time: their triples carry no motion. The variances stay of the
  // order of the rest of the track instead of running to the search's bound.
  std::vector<GpsData> f = walkFixes(60, 31);
  // Fix 31 now shares fix 30's time, which makes the step between them zero in length.
  f[31].timestamp = f[30].timestamp;
  auto t = track(f, "Fisher F2");
  sutest::WarningLog log;
  const std::vector<double> v = DBBMMUtil::calculateAvgWinVarFromEventSpace(t.get());
  ASSERT_EQ(v.size(), 60u);
  double others = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    ASSERT_TRUE(std::isfinite(v[i])) << i;
    // others is the largest variance away from fixes 20 to 40, which surround the shared time.
    if (i < 20 || i > 40) others = std::max(others, v[i]);
  }
  for (size_t i = 20; i <= 40; ++i) EXPECT_LT(v[i], 20 * others) << i;
  const auto lines = log.matching("steps of zero duration");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Fisher F2"), std::string::npos);
  // 60 fixes make 59 steps, and exactly one of them lasts zero.
  EXPECT_NE(lines[0].find("left out 1 of 59"), std::string::npos) << lines[0];

  // The model itself: a range whose only triple lacks duration has no information, and a
  // window of such triples alone is passed over.
  DBBMM m;
  // Fixes 1 and 2 share time 1, so every triple that holds both is uninformative.
  m.times = {0, 1, 1, 2, 3};
  m.positions = {{0, 0}, {10, 0}, {20, 5}, {30, 0}, {40, 0}};
  m.n_fixes = 5;
  m.location_error.assign(5, 1.0);
  m.segment_likelihood_precompute();
  // [0, 3) holds only triple (0, 1, 2), which contains the zero step, so the likelihood is 0 at
  // any variance.
  EXPECT_EQ(m.segment_likelihood(1.0, 0, 3, -300), 0.0);
  EXPECT_EQ(m.segment_likelihood(1e9, 1, 4, -300), 0.0);
  // Triples start at the range start and step by two. [0, 4) holds only the triple at 0; [0, 5)
  // adds the informative triple at 2 with times 1, 2 and 3.
  EXPECT_EQ(m.informative_triples(0, 4), 0);  // triple 0 has a step of zero duration
  EXPECT_EQ(m.informative_triples(0, 5), 1);  // triples 0 and 2
  // The triple at 1 has times 1, 1 and 2.
  EXPECT_EQ(m.informative_triples(1, 4), 0);
}

TEST(DBBMMUtil, RefusesATrackWhoseFixesShareOneTime) {
  std::vector<GpsData> f = walkFixes(30, 32);
  // Every fix gets the same timestamp, 7 hours in milliseconds.
  for (GpsData& g : f) g.timestamp = 7 * 3600000;
  auto t = track(f, "Stork 9");
  try {
    DBBMMUtil::calculateAvgWinVarFromEventSpace(t.get());
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("Stork 9"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("one time"), std::string::npos) << e.what();
  }
}

TEST(DBBMMUtil, FixesWithoutAFinitePositionAreLeftOut) {
  const std::vector<GpsData> clean = walkFixes(300, 33);
  std::vector<GpsData> withNaN = clean;
  // A NaN fix goes in after clean[149]. Inserting the infinite fix at 20 afterwards moves the NaN
  // fix to index 151.
  withNaN.insert(withNaN.begin() + 150, sutest::fix(clean[149].timestamp + 30000, NAN, NAN));
  withNaN.insert(withNaN.begin() + 20, sutest::fix(clean[19].timestamp + 30000, INFINITY, 47.0));
  auto a = track(clean), b = track(withNaN);
  sutest::WarningLog log;
  const std::vector<double> va = DBBMMUtil::calculateAvgWinVarFromEventSpace(a.get());
  const std::vector<double> vb = DBBMMUtil::calculateAvgWinVarFromEventSpace(b.get());
  ASSERT_EQ(vb.size(), withNaN.size());
  EXPECT_TRUE(std::isnan(vb[20]));
  EXPECT_TRUE(std::isnan(vb[151]));
  for (size_t i = 0, j = 0; i < vb.size(); ++i) {
    if (i == 20 || i == 151) continue;
    // Every other fix must get exactly the variance computed for the track without the two bad
    // fixes.
    ASSERT_EQ(vb[i], va[j++]) << i;
  }
  const auto lines = log.matching("without a finite position");
  ASSERT_EQ(lines.size(), 1u);
  // 300 clean fixes plus the 2 left out make 302.
  EXPECT_NE(lines[0].find("left out 2 of 302"), std::string::npos) << lines[0];

  const DBBMMRasterResult ra = DBBMMUtil::rasterize(a.get(), va);
  const DBBMMRasterResult rb = DBBMMUtil::rasterize(b.get(), vb);
  ASSERT_TRUE(ra.image && rb.image);
  // The bad fixes must change neither the image nor its bounds.
  EXPECT_EQ(*ra.image, *rb.image);
  EXPECT_EQ(ra.bounds.xmin, rb.bounds.xmin);
  EXPECT_EQ(ra.bounds.ymax, rb.bounds.ymax);
}
