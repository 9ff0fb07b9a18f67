// Step statistics, raster sizing, the projection, raster images and contours.
#include <QImage>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "SpaceUseTestSupport.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/ContourMap.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/StepStatistics.h"

using sutest::fix;

namespace {
// Earth radius in metres, and the factor from degrees to radians.
constexpr double R = 6370997.0;
constexpr double D = M_PI / 180.0;

// Fixes whose consecutive steps have the given lengths along x.
std::vector<GpsData> stepsOf(std::vector<double> steps) {
  // Fixes 1 s apart along latitude 0, with each x being the running sum of the step lengths.
  // `median_dist` gives back exactly these lengths, so it measures steps in the fixes' own
  // coordinates.
  std::vector<GpsData> f{fix(0, 0, 0)};
  double x = 0;
  for (double s : steps) f.push_back(fix(f.size() * 1000, x += s, 0));
  return f;
}
}  // namespace

TEST(StepStatistics, MedianOfNonZeroSteps) {
  sutest::DebugLevel debug;
  double m = 0;
  // The zero step is dropped, leaving 3, 4 and 5 with a median of 4.
  const std::string log = sutest::stderrOf([&] { m = EventSpaceStatistics::median_dist(stepsOf({3, 0, 4, 5})); });
  EXPECT_DOUBLE_EQ(m, 4.0);
  EXPECT_NE(log.find("filtered 1 zero distance consecutive locations"), std::string::npos);
  EXPECT_DOUBLE_EQ(EventSpaceStatistics::median_dist(stepsOf({6, 3, 5, 4})), 4.5);
  // When every step is zero, or there is no step, nothing is left to take a median of, and it
  // throws.
  EXPECT_THROW(EventSpaceStatistics::median_dist({fix(0, 1, 1), fix(1, 1, 1), fix(2, 1, 1)}), std::out_of_range);
  EXPECT_THROW(EventSpaceStatistics::median_dist({fix(0, 1, 1)}), std::out_of_range);
}

TEST(StepStatistics, TracesOnlyAtDebugLevel) {
  sutest::DebugLevel info(AppLog::LevelInfo);
  EXPECT_EQ(sutest::stderrOf([] { EventSpaceStatistics::median_dist(stepsOf({3, 0, 4})); }), "");
}

TEST(StepStatistics, MedianMatchesSortingOnRandomData) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 100);
  for (int n : {1, 2, 3, 10, 11, 1000}) {
    // A running median checked against sorting, for odd counts, even counts and a single value.
    Median m;
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(u(rng)), m.add(v.back());
    std::sort(v.begin(), v.end());
    const double want = n % 2 ? v[n / 2] : (v[n / 2] + v[n / 2 - 1]) * 0.5;
    EXPECT_EQ(m.median(), want) << n;
  }
}

TEST(StepStatistics, GaussianBandwidthFromMedian) {
  GaussianKernel k;
  // For threshold 0.0001 and bandwidth 1 the kernel's zero distance is 1.1^15 ≈ 4.177.
  EXPECT_NEAR(k.zero_dist(0.0001, 1.0), std::pow(1.1, 15), 1e-12);
  // The bandwidth is twice the median step over that zero distance: 200 / 4.177 ≈ 47.88.
  EXPECT_NEAR(BandwidthEstimation::estimate_bandwidth_median(&k, 100.0, 0.0001), 200.0 / std::pow(1.1, 15), 1e-9);
  EXPECT_NEAR(BandwidthEstimation::estimate_bandwidth_median(&k, 100.0, 0.0001), 47.8784, 1e-4);
  // An infinite threshold hands back the bandwidth unchanged.
  EXPECT_EQ(k.zero_dist(INFINITY, 3.0), 3.0);
}

TEST(IntervalNormalization, MergesShortSteps) {
  std::vector<GpsData> f;
  for (int i = 0; i < 4; ++i) f.push_back(fix(i * 30000, i, 2 * i));
  // Fixes 30 s apart with an interval of 60 s. Fix 0 stays. Fixes 1 to 3 are averaged into one:
  // time 60 s, longitude (1+2+3)/3 = 2, latitude (2+4+6)/3 = 4.
  const auto out = IntervalNormalization::unifyIntervals(60, f);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].timestamp, 0);
  EXPECT_EQ(out[1].timestamp, (30000 + 60000 + 90000) / 3);
  EXPECT_DOUBLE_EQ(out[1].longitude, 2.0);
  EXPECT_DOUBLE_EQ(out[1].latitude, 4.0);

  std::vector<GpsData> slow;
  for (int i = 0; i < 4; ++i) slow.push_back(fix(i * 120000, i, i));
  // Steps of 120 s are already longer than the interval, so every fix comes back with its time
  // unchanged.
  const auto same = IntervalNormalization::unifyIntervals(60, slow);
  ASSERT_EQ(same.size(), slow.size());
  for (size_t i = 0; i < slow.size(); ++i) EXPECT_EQ(same[i].timestamp, slow[i].timestamp);

  // Too few fixes come back as given; no step formed: the first fix alone.
  EXPECT_EQ(IntervalNormalization::unifyIntervals(60, {fix(5, 1, 1)}).size(), 1u);
  EXPECT_TRUE(IntervalNormalization::unifyIntervals(60, {}).empty());
  // The later fixes span only 10 to 20 s, so they never fill an interval and are dropped.
  const auto tail = IntervalNormalization::unifyIntervals(60, {fix(0, 0, 0), fix(10000, 1, 1), fix(20000, 2, 2)});
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].timestamp, 0);
}

TEST(RasterDimensions, BudgetGrowsTheCell) {
  bounding_box box;
  box.extend(0, 0);
  box.extend(1000, 1000);
  // Here the cell starts at 16 × 0.0625 = 1 and grows by a factor of 1.05 until the nodes fit in
  // 50,000. At 1.05^30 ≈ 4.32 a side has 231 nodes, and 231² = 53,361 is too many. At 1.05^31 ≈
  // 4.54 it has 220, and 220² = 48,400 fits.
  const auto d = KDEUtil::estimateRasterDimensionsFromMedian(16.0, 0.0625, box, 50000, 250);
  EXPECT_EQ(d.width, 220);
  EXPECT_EQ(d.height, 220);
  EXPECT_NEAR(d.cell, std::pow(1.05, 31), 1e-9);

  // A short span keeps the 250-node floor and the floored cell.
  bounding_box small;
  small.extend(0, 0);
  small.extend(100, 80);
  // 0.03 × 0.0625 falls below the 1 m floor. At 1 m the 100 by 80 span would need fewer nodes than
  // the 250 floor, so the floor decides the size.
  const auto s = KDEUtil::estimateRasterDimensionsFromMedian(0.03, 0.0625, small, 1000000, 250);
  EXPECT_EQ(s.width, 250);
  EXPECT_EQ(s.height, 250);
  EXPECT_EQ(s.cell, 1.0);
}

TEST(Raster, GeometryAndFailureTexts) {
  // Arguments are width, height, the extent and a margin. Node spacing is span / (nodes - 1),
  // which is 20 on both axes.
  Raster<double> r(2, 3, 10, 20, 30, 60, 0);
  EXPECT_EQ(r.xmin, 10);
  EXPECT_EQ(r.xmin + r.dx, 30);
  EXPECT_EQ(r.ymin + 2 * r.dy, 60);
  // The margin widens each side in coordinate units: the extent becomes -10..110, and 120 / 10
  // gaps gives 12.
  Raster<double> m(11, 11, 0, 0, 100, 100, 10);
  EXPECT_DOUBLE_EQ(m.xmin, -10);
  EXPECT_DOUBLE_EQ(m.dx, 12);

  // `add` returns the running value and raises the node's count.
  EXPECT_EQ(r.add(1, 2, 0.5), 0.5);
  EXPECT_EQ(r.add(1, 2, 0.25), 0.75);
  EXPECT_EQ(r.getCountOrZero(1, 2), 2);
  struct Case {
    int x, y;
    const char* what;
  };
  // A failed `add` names the axis that is out of range and leaves the counts as they were.
  for (Case c : {Case{-1, 0, "x out of range"}, Case{2, 0, "x out of range"}, Case{0, 3, "y out of range"},
                 Case{0, -1, "y out of range"}}) {
    try {
      r.add(c.x, c.y, 1);
      ADD_FAILURE() << c.x << "," << c.y;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
  EXPECT_EQ(r.getCountOrZero(0, 0), 0);
  std::string err;
  err = sutest::stderrOf([&] {
    try {
      // `set` throws and also logs the bad coordinates. The getters below instead log and return
      // 0.
      r.set(2, 0, 1);
      ADD_FAILURE();
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "out of bounds");
    }
  });
  EXPECT_NE(err.find("2,0"), std::string::npos);
  double v = -1;
  err = sutest::stderrOf([&] { v = r.getValueOrZero(2, 0); });
  EXPECT_EQ(v, 0);
  EXPECT_NE(err.find("raster out of bounds access"), std::string::npos);
  err = sutest::stderrOf([&] { v = r.getCountOrZero(0, 3); });
  EXPECT_EQ(v, 0);
  EXPECT_NE(err.find("raster out of bounds access"), std::string::npos);
}

TEST(Extent, MarginAndZeroSpan) {
  // A 30% margin is split over both sides: 100 × 0.3 / 2 = 15 on x and 50 × 0.3 / 2 = 7.5 on y.
  const auto g = KDEUtil::growExtent({fix(0, 0, 0), fix(1, 100, 50)}, 30);
  EXPECT_DOUBLE_EQ(g.xmin, -15);
  EXPECT_DOUBLE_EQ(g.xmax, 115);
  EXPECT_DOUBLE_EQ(g.ymin, -7.5);
  EXPECT_DOUBLE_EQ(g.ymax, 57.5);
  // One meridian: the x span becomes the y span, centred on the line.
  const auto m = KDEUtil::growExtent({fix(0, 5, 0), fix(1, 5, 100)}, 0);
  EXPECT_DOUBLE_EQ(m.xmin, -45);
  EXPECT_DOUBLE_EQ(m.xmax, 55);
  // With no y span, the grown x span of 40 × 1.1 = 44 is used for y, centred on latitude 7.
  const auto p = KDEUtil::growExtent({fix(0, 0, 7), fix(1, 40, 7)}, 10);
  EXPECT_DOUBLE_EQ(p.ymax - p.ymin, 44);
  EXPECT_DOUBLE_EQ((p.ymax + p.ymin) / 2, 7);
}

namespace {
// Great-circle angle and initial bearing on the sphere, independent of the projection code.
void sphere(double lat0, double lon0, double lat, double lon, double& angle, double& bearing) {
  // Haversine angle between the points, and the initial bearing measured clockwise from north.
  const double p0 = lat0 * D, p = lat * D, dl = (lon - lon0) * D;
  const double a = std::sin((p - p0) / 2) * std::sin((p - p0) / 2) +
                   std::cos(p0) * std::cos(p) * std::sin(dl / 2) * std::sin(dl / 2);
  angle = 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
  bearing = std::atan2(std::sin(dl) * std::cos(p), std::cos(p0) * std::sin(p) - std::sin(p0) * std::cos(p) * std::cos(dl));
}
// The point at the given distance and bearing from the start.
void destination(double lat0, double lon0, double dist, double bearing, double& lat, double& lon) {
  // The direct spherical formula: the latitude and longitude reached from a start after a given
  // distance and bearing.
  const double d = dist / R, p0 = lat0 * D;
  const double p = std::asin(std::sin(p0) * std::cos(d) + std::cos(p0) * std::sin(d) * std::cos(bearing));
  lon = lon0 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(p0), std::cos(d) - std::sin(p0) * std::sin(p)) / D;
  lat = p / D;
}
}  // namespace

TEST(Projection, MatchesSphericalGeometry) {
  for (double lat0 : {-60.0, -12.5, 0.0, 33.3, 71.0}) {
    AzimuthalEquidistantProjection aep{17.25, lat0, R};
    for (double dist : {1e4, 1e5, 1e6, 3e6}) {
      for (double brg : {0.3, 1.7, 2.9, 4.4, 5.8}) {
        double lat, lon, x, y;
        destination(lat0, 17.25, dist, brg, lat, lon);
        aep.forward(lon, lat, x, y);
        double angle, bearing;
        sphere(lat0, 17.25, lat, lon, angle, bearing);
        // The distance from the centre must equal the great-circle arc, and `atan2(x, y)` must
        // give the bearing from north, so x points east and y north. `remainder` lets angles that
        // differ by a full turn match.
        EXPECT_NEAR(std::hypot(x, y), R * angle, 1e-9 * R * angle) << lat0 << " " << dist;
        EXPECT_NEAR(std::remainder(std::atan2(x, y) - bearing, 2 * M_PI), 0, 1e-9);
        double lon2, lat2;
        aep.inverse(x, y, lon2, lat2);
        EXPECT_NEAR(lat2, lat, 1e-9);
        EXPECT_NEAR(std::remainder(lon2 - lon, 360), 0, 1e-9);
      }
    }
  }
  AzimuthalEquidistantProjection eq{0, 0, R};
  double x, y;
  eq.forward(1, 0, x, y);
  // One degree of longitude on the equator is R × π / 180 ≈ 111,194.87 m.
  EXPECT_NEAR(x, 111194.87, 0.01);
  EXPECT_NEAR(y, 0, 1e-9);
}

TEST(Projection, CentreIsFiniteAtEveryLatitude) {
  // Every latitude from -89 to 89 in steps of 0.01 degrees.
  for (int k = -8900; k <= 8900; ++k) {
    const double lat0 = k * 0.01;
    AzimuthalEquidistantProjection aep{-3.0, lat0, R};
    double x, y;
    aep.forward(-3.0, lat0, x, y);
    ASSERT_EQ(x, 0) << lat0;
    ASSERT_EQ(y, 0) << lat0;
    // A point about 6 mm north of the centre, where the angle is tiny, must still project to
    // finite numbers.
    aep.forward(-3.0, lat0 + 0.006 / (R * D), x, y);
    ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << lat0;
  }
}

TEST(ContourLevels, SharesOfTheMass) {
  struct Case {
    std::vector<double> in, out;
  };
  // Each value becomes the share of the total held by values no greater than it. For 1, 1, 2 out
  // of 4 that gives 0.5, 0.5 and 1, and all zeros stay zero.
  for (const Case& c : {Case{{1, 1, 2}, {0.5, 0.5, 1}}, Case{{0, 0, 3}, {0, 0, 1}}, Case{{2, 1, 1}, {1, 0.5, 0.5}},
                        Case{{7}, {1}}, Case{{0, 0, 0}, {0, 0, 0}}}) {
    std::vector<double> v = c.in;
    ContourMap::likelihood_regions(v);
    ASSERT_EQ(v.size(), c.out.size());
    for (size_t i = 0; i < v.size(); ++i) EXPECT_DOUBLE_EQ(v[i], c.out[i]);
  }
  // Values this close count as a tie, so both get the share of their summed mass: 2.000000005 /
  // 5.000000005.
  std::vector<double> near{1.0, 1.000000005, 3.0};
  ContourMap::likelihood_regions(near);
  EXPECT_EQ(near[0], near[1]);
  EXPECT_DOUBLE_EQ(near[0], 2.000000005 / 5.000000005);
  std::vector<double> none;
  EXPECT_THROW(ContourMap::likelihood_regions(none), std::out_of_range);
}

TEST(ContourLevels, LinesEncloseTheirShare) {
  // A raster of known values: a bump with distinct values.
  const int W = 30, H = 20;
  std::vector<double> v(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) v[x + W * y] = std::exp(-((x - 12.3) * (x - 12.3) + (y - 9.1) * (y - 9.1)) / 30.0) + 1e-3 * x;
  const std::vector<double> mass = v;
  double total = 0;
  for (double m : mass) total += m;
  std::vector<double> level = v;
  ContourMap::likelihood_regions(level);
  QImage img(W, H, QImage::Format_ARGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) img.setPixel(x, y, qRgba(0, 0, int(255 * level[x + W * y]), 255));
  for (const auto& l : ContourMap::levels()) {
    // The grey for a level is floor(255 × (1 - share)).
    EXPECT_EQ(l.grey, int(std::floor(255 * (1 - l.share))));
    double inside = 0, boundary = 0;
    double lowestInside = 2;
    for (size_t i = 0; i < v.size(); ++i)
      if (level[i] > 1 - l.share) {
        inside += mass[i];
        if (level[i] < lowestInside) lowestInside = level[i], boundary = mass[i];
      }
    // The cells above the threshold hold at least the share, and exceed it by less than the mass
    // of the lowest cell included.
    EXPECT_GE(inside / total, l.share - 1e-12);
    EXPECT_LT(inside / total, l.share + boundary / total);
    const QImage mask = ContourMap::levelMask(img, l.grey);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double lv = level[x + W * y];
        const bool on = mask.constScanLine(y)[x] == 255;
        // Cells within one grey step of the threshold are skipped, because the 8-bit blue rounds
        // them.
        if (std::fabs(lv - (1 - l.share)) > 1.0 / 255) EXPECT_EQ(on, lv > 1 - l.share) << x << "," << y;
      }
  }
}

TEST(ContourLines, RingWashAndSaddles) {
  QImage img(10, 10, QImage::Format_ARGB32);
  img.fill(qRgba(0, 0, 0, 255));
  for (int y = 3; y < 7; ++y)
    for (int x = 3; x < 7; ++x) img.setPixel(x, y, qRgba(0, 0, 140, 255));  // above 127 only
  // The output is twice the input size. The 4×4 block of blue 140 passes only the third level's
  // grey, so only that level's pen should appear.
  auto out = ContourMap::contour_lines(img, 0.0);
  ASSERT_EQ(out->size(), QSize(20, 20));
  const QRgb pen = ContourMap::levels()[2].pen;
  int ringPixels = 0, otherColour = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const QRgb p = out->pixel(x, y);
      if (qAlpha(p) == 0) continue;
      if (qRed(p) == qRed(pen) && qBlue(p) == 255) ++ringPixels;
      else if (qAlpha(p) == 255) ++otherColour;
    }
  EXPECT_GT(ringPixels, 16);
  EXPECT_EQ(otherColour, 0);
  // Inside and outside the ring stay transparent; the ring closes on every side.
  EXPECT_EQ(qAlpha(out->pixel(10, 10)), 0);
  EXPECT_EQ(qAlpha(out->pixel(1, 1)), 0);
  // In the doubled image the block spans about 6..14. Each side must be lit within one pixel of
  // the edge's midpoint.
  for (QPoint p : {QPoint(10, 5), QPoint(10, 14), QPoint(5, 10), QPoint(14, 10)}) {
    bool hit = false;
    for (int d = -1; d <= 1; ++d) {
      const QPoint q = p.x() == 10 ? QPoint(p.x(), p.y() + d) : QPoint(p.x() + d, p.y());
      hit |= qAlpha(out->pixel(q)) > 0;
    }
    EXPECT_TRUE(hit) << p.x() << "," << p.y();
  }

  // A checkerboard cell draws nothing.
  QImage saddle(2, 2, QImage::Format_ARGB32);
  saddle.fill(qRgba(0, 0, 0, 255));
  saddle.setPixel(0, 0, qRgba(0, 0, 255, 255));
  saddle.setPixel(1, 1, qRgba(0, 0, 255, 255));
  auto s = ContourMap::contour_lines(saddle, 0.0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(qAlpha(s->pixel(x, y)), 0);

  struct Wash {
    double backdrop;
    QRgb rgba;
  };
  // The backdrop's sign picks black for positive and white for negative, and its size sets alpha
  // as 192 × |backdrop|. A backdrop of 0 draws nothing.
  for (Wash w : {Wash{0.5, qRgba(0, 0, 0, 96)}, Wash{-1, qRgba(255, 255, 255, 192)}, Wash{0, qRgba(0, 0, 0, 0)}}) {
    auto o = ContourMap::contour_lines(QImage(1, 1, QImage::Format_ARGB32), w.backdrop);
    EXPECT_EQ(o->size(), QSize(2, 2));
    EXPECT_EQ(qAlpha(o->pixel(0, 0)), qAlpha(w.rgba));
    if (qAlpha(w.rgba)) EXPECT_EQ(qRed(o->pixel(0, 0)), qRed(w.rgba));
  }
}

namespace {
// A raster centred on the projection centre with the given value function.
Raster<double> centredRaster(int n, double half, const std::function<double(int, int)>& f) {
  // n nodes per side over ±half metres around the centre, so 21 nodes over ±5000 are 500 m apart.
  Raster<double> r(n, n, -half, -half, half, half, 0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) r.set(i, j, f(i, j));
  return r;
}
}  // namespace

TEST(RasterImage, ColoursAndBackdrop) {
  const AzimuthalEquidistantProjection aep{8.5, 47.3, R};
  const int n = 21;
  const double half = 5000;
  // All zero, backdrop -0.5: white alpha 96 where pixels map onto nodes, nothing elsewhere.
  {
    auto r = centredRaster(n, half, [](int, int) { return 0.0; });
    QImage img(n, n, QImage::Format_ARGB32);
    bounding_box box;
    // The backdrop of -0.5 gives white at alpha 96. The returned box is in Web Mercator and is
    // centred on the projection's longitude.
    KDEUtil::imageFromRaster(r, aep, -0.5, false, img, box);
    EXPECT_FALSE(box.isEmpty());
    EXPECT_NEAR((box.xmin + box.xmax) / 2, WebMercator::xFromLon(8.5), 1.0);
    EXPECT_EQ(img.pixel(n / 2, n / 2), qRgba(255, 255, 255, 96));
    int transparent = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const QRgb p = img.pixel(x, y);
        if (qAlpha(p) == 0) ++transparent;
        else EXPECT_EQ(p, qRgba(255, 255, 255, 96));
      }
    EXPECT_LT(transparent, n * n / 10);
    QImage plain(n, n, QImage::Format_ARGB32);
    KDEUtil::imageFromRaster(r, aep, 0.0, false, plain, box);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) EXPECT_EQ(qAlpha(plain.pixel(x, y)), 0);
  }
  // One maximum node at the centre: yellow alpha 192, and north is up.
  {
    // Row n-2 is a northern row. It must show near the top of the image, since image rows run
    // downward, while its mirror near the bottom stays clear.
    auto r = centredRaster(n, half, [&](int i, int j) { return i == n / 2 && j == n / 2 ? 5.0 : (j == n - 2 ? 2.5 : 0.0); });
    QImage img(n, n, QImage::Format_ARGB32);
    bounding_box box;
    KDEUtil::imageFromRaster(r, aep, 0, false, img, box);
    EXPECT_EQ(img.pixel(n / 2, n / 2), qRgba(255, 255, 0, 192));
    EXPECT_GT(qAlpha(img.pixel(n / 2, 1)), 0);
    EXPECT_EQ(qAlpha(img.pixel(n / 2, n - 2)), 0);
  }
  // Contour mode: the level goes to blue as it is, t = 0.25 -> blue 63, alpha 96.
  {
    // In contour mode the value goes straight to blue: int(255 × 0.25) = 63.
    auto r = centredRaster(n, half, [](int, int) { return 0.25; });
    QImage img(n, n, QImage::Format_ARGB32);
    bounding_box box;
    KDEUtil::imageFromRaster(r, aep, 0, true, img, box);
    EXPECT_EQ(img.pixel(n / 2, n / 2), qRgba(0, 0, 63, 96));
  }
}

TEST(RasterImage, BoundsOfNodes) {
  const AzimuthalEquidistantProjection aep{-70.0, -33.0, R};
  auto r = centredRaster(5, 2000, [](int, int) { return 0.0; });
  // Longitude and latitude bounds of the nodes, which straddle the centre at -70, -33.
  const bounding_box ll = KDEUtil::llBounds_fromAep(r, aep);
  EXPECT_LT(ll.xmin, -70.0);
  EXPECT_GT(ll.xmax, -70.0);
  EXPECT_NEAR((ll.ymin + ll.ymax) / 2, -33.0, 1e-3);
  EXPECT_TRUE(std::isfinite(ll.ymin) && std::isfinite(ll.ymax));
}
