// Box-filter and FFT density against direct sums.
#include <QImage>
#include <QPointF>

#include <cmath>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "SpaceUseTestSupport.h"
#include "spaceuse/BoxFilterRunner.h"
#include "spaceuse/DBBMM.h"
#include "spaceuse/FFTKDERunner.h"
#include "spaceuse/KDEUtil.h"

using sutest::fix;

namespace {
// The three-fold convolution of 2r+1 ones, at offset d (nested sums).
double b3(int d, int r) {
  double s = 0;
  for (int a = -r; a <= r; ++a)
    for (int b = -r; b <= r; ++b) {
      const int c = d - a - b;
      if (c >= -r && c <= r) s += 1;
    }
  return s;
}

double total(const Raster<double>& r) {
  double s = 0;
  for (int j = 0; j < r.height(); ++j)
    for (int i = 0; i < r.width(); ++i) s += r.getValueOrZero(i, j);
  return s;
}

// A random walk around (lon, lat) with steps of a few tens of metres.
std::vector<GpsData> walk(int n, unsigned seed, double lon = 13.4, double lat = 52.5, double stepDeg = 3e-4) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0, stepDeg);
  std::vector<GpsData> f;
  double x = lon, y = lat;
  for (int i = 0; i < n; ++i) {
    f.push_back(fix(int64_t(i) * 60000, x, y));
    x += g(rng);
    y += g(rng);
  }
  return f;
}
}  // namespace

TEST(BoxFilter, PassesEqualTheDirectSum) {
  const int W = 80, H = 70, r = 3;
  Raster<double> a(W, H, 0, 0, 79, 69, 0);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> ux(3 * r + 1, W - 3 * r - 2), uy(3 * r + 1, H - 3 * r - 2);
  std::vector<std::pair<int, int>> pts;
  const double deposit = 1.0 / std::pow(2 * r + 1, 3);
  for (int k = 0; k < 300; ++k) {
    pts.emplace_back(ux(rng), uy(rng));
    a.add(pts.back().first, pts.back().second, deposit);
  }
  BoxFilterRunner::boxPasses(a, r, 3);
  double peak = 0;
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) peak = std::max(peak, a.getValueOrZero(i, j));
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      double want = 0;
      for (auto [px, py] : pts) want += deposit * b3(i - px, r) * b3(j - py, r);
      const double got = a.getValueOrZero(i, j);
      if (want > 0)
        ASSERT_NEAR(got, want, 1e-9 * want) << i << "," << j;
      else
        ASSERT_NEAR(got, 0, 1e-12 * peak) << i << "," << j;
    }
}

TEST(BoxFilter, SingleFixAndEdges) {
  Raster<double> a(31, 31, 0, 0, 30, 30, 0);
  a.add(15, 15, 1.0 / 125);
  BoxFilterRunner::boxPasses(a, 2, 3);
  EXPECT_NEAR(total(a), 125.0, 1e-9);  // the deposit 1/125 times 5 in each of six passes
  int nonZero = 0;
  for (int j = 0; j < 31; ++j)
    for (int i = 0; i < 31; ++i) {
      if (a.getValueOrZero(i, j) > 0) {
        ++nonZero;
        EXPECT_LE(std::abs(i - 15), 6);
        EXPECT_LE(std::abs(j - 15), 6);
      }
      EXPECT_NEAR(a.getValueOrZero(i, j), a.getValueOrZero(30 - i, j), 1e-15);
      EXPECT_NEAR(a.getValueOrZero(i, j), a.getValueOrZero(i, 30 - j), 1e-15);
    }
  EXPECT_EQ(nonZero, 13 * 13);

  Raster<double> e(31, 31, 0, 0, 30, 30, 0);
  e.add(1, 15, 1.0 / 125);
  BoxFilterRunner::boxPasses(e, 2, 3);
  EXPECT_LT(total(e), 125.0 - 1);
}

TEST(BoxFilter, RangeEstimate) {
  EXPECT_EQ(BoxFilterRunner::box_range_estimate(10, 3, 5, 1), 1);    // bandwidth below 3 cells
  EXPECT_EQ(BoxFilterRunner::box_range_estimate(10, 3, 5, 2.7), 2);  // never below trunc(scaling)
  EXPECT_EQ(BoxFilterRunner::box_range_estimate(100, 3, 2, 1), 16);
  EXPECT_EQ(BoxFilterRunner::box_range_estimate(100, 3, 2, 0.01), 1);
  EXPECT_EQ(BoxFilterRunner::bucket_size_estimate(0.5, 8), 4);
}

TEST(BoxFilter, RunnerResult) {
  const auto fixes = walk(400, 11);
  KDESettings s;
  for (bool contour : {false, true}) {
    s.contour_map = contour;
    KernelRasterResult r = BoxFilterRunner::startSuggestedDefaults(fixes, s);
    ASSERT_TRUE(r.image_);
    EXPECT_FALSE(r.xy3857Bounds_.isEmpty());
    // value_ is cell * r: recompute cell from the same extent.
    const auto aep = KDEUtil::projectionFor(fixes);
    const auto proj = KDEUtil::project(fixes, aep);
    const auto ext = KDEUtil::growExtent(proj, s.margin_pct);
    const auto dim = KDEUtil::estimateRasterDimensions(proj, 0.0625, ext, s.max_pixels, 250);
    const double cellsR = r.value_ / dim.cell;
    EXPECT_NEAR(cellsR, std::round(cellsR), 1e-9);
    EXPECT_GE(cellsR, 1);
    EXPECT_EQ(r.image_->size(), contour ? QSize(2 * dim.width, 2 * dim.height) : QSize(dim.width, dim.height));
  }
}

TEST(DensityRunners, FailureTexts) {
  const auto fixes = walk(50, 5);
  try {
    BoxFilterRunner::startKDE(fixes, 3, -1, 0.0, 30, 1, false, 50000, 0);
    ADD_FAILURE();
  } catch (const InvalidRangeException& e) {
    EXPECT_STREQ(e.what(), "zero bucket size");
  }
  try {
    FFTKDERunner::startKDE(fixes, -1, -1.0, 30, 1, false, 50000, 0);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "FFT KDE: zero bucket size");
  }
  KDESettings s;
  const std::vector<GpsData> same(12, fix(0, 7, 45));
  EXPECT_THROW(BoxFilterRunner::startSuggestedDefaults(same, s), std::out_of_range);
  EXPECT_THROW(FFTKDERunner::startSuggestedDefaults(same, s), std::out_of_range);
}

TEST(FFTDensity, PaddingAvoidsWrapAround) {
  EXPECT_EQ(FFTKDERunner::paddedLength(250, 1), 256);
  EXPECT_EQ(FFTKDERunner::paddedLength(300, 1), 512);
  EXPECT_EQ(FFTKDERunner::paddedLength(40, 3), 64);
  EXPECT_EQ(FFTKDERunner::paddedLength(256, 1), 512);
  EXPECT_EQ(FFTKDERunner::paddedLength(1000, 2.5), 1024);

  // A fix one node from the east edge of a 256-node raster adds (almost) nothing to the west.
  Raster<double> c(256, 64, 0, 0, 255, 63, 0);
  c.add(254, 32, 1.0);
  Raster<double> d(256, 64, 0, 0, 255, 63, 0);
  FFTKDERunner::convolve<float>(c, 2.0, d);
  const double peak = d.getValueOrZero(254, 32);
  EXPECT_GT(peak, 0);
  for (int y = 0; y < 64; ++y) EXPECT_LT(d.getValueOrZero(0, y), 1e-3 * peak);
}

TEST(FFTDensity, ConvolutionEqualsTheGaussianSum) {
  const int N = 40;
  const double sigma = 3;
  Raster<double> c(N, N, 0, 0, N - 1, N - 1, 0);
  const std::vector<std::tuple<int, int, int>> counts{{12, 12, 2}, {20, 17, 1}, {27, 27, 3}, {14, 26, 1}};
  for (auto [x, y, k] : counts)
    for (int i = 0; i < k; ++i) c.add(x, y, 1.0);
  Raster<double> dd(N, N, 0, 0, N - 1, N - 1, 0), df(N, N, 0, 0, N - 1, N - 1, 0);
  FFTKDERunner::convolve<double>(c, sigma, dd);
  FFTKDERunner::convolve<float>(c, sigma, df);
  double peak = 0;
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) peak = std::max(peak, dd.getValueOrZero(i, j));
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) {
      double want = 0, nearest = 1e9;
      for (auto [x, y, k] : counts) {
        const double d2 = (i - x) * (i - x) + (j - y) * (j - y);
        want += k * std::exp(-d2 / (2 * sigma * sigma)) / (2 * M_PI * sigma * sigma);
        nearest = std::min(nearest, std::sqrt(d2));
      }
      if (nearest <= 4 * sigma) {
        ASSERT_NEAR(dd.getValueOrZero(i, j), want, 1e-9 * want) << i << "," << j;
      }
      ASSERT_NEAR(df.getValueOrZero(i, j), want, 1e-5 * peak) << i << "," << j;
      ASSERT_GE(df.getValueOrZero(i, j), 0);  // noise below zero is stored as 0
    }

  // Counts far from every edge keep their whole mass.
  Raster<double> big(80, 80, 0, 0, 79, 79, 0), out(80, 80, 0, 0, 79, 79, 0);
  big.add(40, 40, 1.0);
  big.add(37, 45, 2.0);
  FFTKDERunner::convolve<float>(big, sigma, out);
  EXPECT_NEAR(total(out), 3.0, 1e-5);
}

TEST(FFTDensity, BinningSpreadsEachFixOverItsFourNodesAndSkipsFixesOutside) {
  // Nodes at 0, 1, ..., 9 on both axes; the weights of nodes (i, j), (i+1, j), (i, j+1), (i+1, j+1).
  struct Case {
    double x, y;
    int i, j;  // -1: skipped
    double w00, w10, w01, w11;
  };
  const Case cases[] = {{3.25, 4.5, 3, 4, 0.375, 0.125, 0.375, 0.125},
                        {0, 2, 0, 2, 1, 0, 0, 0},
                        {9, 9, 8, 8, 0, 0, 0, 1},
                        {-0.5, 3, 0, 3, 1, 0, 0, 0},  // within half a node of the edge: on it
                        {9.49, 0.5, 8, 0, 0, 0.5, 0, 0.5},
                        {-0.6, 3, -1, -1, 0, 0, 0, 0},
                        {9.5, 0, -1, -1, 0, 0, 0, 0},
                        {4, -1.5, -1, -1, 0, 0, 0, 0},
                        {1e300, 2, -1, -1, 0, 0, 0, 0},
                        {NAN, 2, -1, -1, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    Raster<double> r(10, 10, 0, 0, 9, 9, 0);
    const int skipped = FFTKDERunner::binCounts({fix(0, c.x, c.y)}, r);
    EXPECT_EQ(skipped, c.i < 0 ? 1 : 0) << c.x << "," << c.y;
    EXPECT_NEAR(total(r), c.i < 0 ? 0 : 1, 1e-12) << c.x << "," << c.y;
    if (c.i < 0) continue;
    EXPECT_NEAR(r.getValueOrZero(c.i, c.j), c.w00, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(r.getValueOrZero(c.i + 1, c.j), c.w10, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(r.getValueOrZero(c.i, c.j + 1), c.w01, 1e-12) << c.x << "," << c.y;
    EXPECT_NEAR(r.getValueOrZero(c.i + 1, c.j + 1), c.w11, 1e-12) << c.x << "," << c.y;
  }
}

TEST(FFTDensity, RunnerResult) {
  const auto fixes = walk(400, 12);
  KDESettings s;
  s.method = 1;
  const auto aep = KDEUtil::projectionFor(fixes);
  const auto proj = KDEUtil::project(fixes, aep);
  const auto ext = KDEUtil::growExtent(proj, s.margin_pct);
  const auto dim = KDEUtil::estimateRasterDimensions(proj, 0.0625, ext, s.max_pixels, 250);
  for (double scaling : {1.0, 4.0}) {
    // The raster the runner draws against a direct Gaussian sum of the fixes (each spread
    // over the four nodes around it) with the bandwidth it reports, in metres.
    const FFTKDERunner::Density d = FFTKDERunner::computeDensity(fixes, -1, 0.5, s.margin_pct, scaling, s.max_pixels);
    const Raster<double>& r = *d.raster;
    ASSERT_EQ(r.width(), dim.width);
    ASSERT_EQ(r.height(), dim.height);
    EXPECT_GE(d.bandwidth, dim.cell * scaling - 1e-9);
    std::vector<std::tuple<double, double, double>> nodes;  // x, y, weight
    for (const GpsData& p : proj) {
      const double u = (p.longitude - r.xmin) / r.dx, v = (p.latitude - r.ymin) / r.dy;
      const double i = std::floor(u), j = std::floor(v), fu = u - i, fv = v - j;
      for (int di : {0, 1})
        for (int dj : {0, 1})
          nodes.emplace_back(r.xmin + (i + di) * r.dx, r.ymin + (j + dj) * r.dy,
                             (di ? fu : 1 - fu) * (dj ? fv : 1 - fv));
    }
    // The kernel is sigma_pix = bandwidth / cell nodes wide on each axis.
    const double sp = d.bandwidth / dim.cell;
    double peak = 0;
    std::vector<double> want(size_t(r.width()) * r.height(), 0.0);
    for (int k = 0; k < r.height(); k += 3)
      for (int j = 0; j < r.width(); j += 3) {
        const double x = r.xmin + j * r.dx, y = r.ymin + k * r.dy;
        double sum = 0;
        for (auto [nx, ny, weight] : nodes) {
          const double u = (x - nx) / r.dx, w = (y - ny) / r.dy;
          sum += weight * std::exp(-(u * u + w * w) / (2 * sp * sp));
        }
        want[size_t(j) + size_t(k) * r.width()] = sum / (2 * M_PI * sp * sp);
        peak = std::max(peak, want[size_t(j) + size_t(k) * r.width()]);
      }
    ASSERT_GT(peak, 0);
    // A kernel one node wide is cut at the transform's highest frequency (its spectrum is still
    // 0.7 % there), which moves values by up to about 1 % of the peak; wider ones match closely.
    const double tolerance = (sp < 2 ? 1e-2 : 5e-4) * peak;
    for (int k = 0; k < r.height(); k += 3)
      for (int j = 0; j < r.width(); j += 3)
        ASSERT_NEAR(r.getValueOrZero(j, k), want[size_t(j) + size_t(k) * r.width()], tolerance)
            << scaling << ": " << j << "," << k;
    for (bool contour : {false, true}) {
      s.bw_scaling = scaling;
      s.contour_map = contour;
      KernelRasterResult img = FFTKDERunner::startSuggestedDefaults(fixes, s);
      ASSERT_TRUE(img.image_);
      EXPECT_EQ(img.value_, d.bandwidth);
      EXPECT_EQ(img.image_->size(), contour ? QSize(2 * dim.width, 2 * dim.height) : QSize(dim.width, dim.height));
    }
  }
}

TEST(DensityRunners, FixesWithoutAFinitePositionAreLeftOut) {
  const auto clean = walk(200, 14);
  std::vector<GpsData> dirty = clean;
  dirty.insert(dirty.begin() + 100, fix(clean[99].timestamp + 1000, NAN, NAN));
  dirty.insert(dirty.begin() + 7, fix(clean[6].timestamp + 1000, 13.4, INFINITY));
  for (int method : {0, 1, 2}) {
    KDESettings s;
    s.method = method;
    s.max_pixels = 20000;
    const KernelRasterResult a = KDEUtil::doRaster(clean, s);
    sutest::WarningLog log;
    const KernelRasterResult b = KDEUtil::doRaster(dirty, s);
    ASSERT_TRUE(a.image_ && b.image_) << method;
    EXPECT_EQ(*a.image_, *b.image_) << method;
    EXPECT_EQ(a.value_, b.value_) << method;
    EXPECT_EQ(a.xy3857Bounds_.xmin, b.xy3857Bounds_.xmin) << method;
    const auto lines = log.matching("without a finite position");
    ASSERT_EQ(lines.size(), 1u) << method;
    EXPECT_NE(lines[0].find("left out 2 of 202"), std::string::npos) << lines[0];
  }
}

TEST(DensityRunners, FixesAtOnePositionAreRefusedWithTheReason) {
  const std::vector<GpsData> same(12, fix(60000, 7.0, 46.0));
  std::vector<GpsData> sameMoving = same;
  for (size_t i = 0; i < sameMoving.size(); ++i) sameMoving[i].timestamp = int64_t(i) * 60000;
  for (int method : {0, 1, 2})
    for (const std::vector<GpsData>& fixes : {same, sameMoving}) {
      KDESettings s;
      s.method = method;
      try {
        KDEUtil::doRaster(fixes, s);
        ADD_FAILURE() << method;
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "all fixes lie at one position") << method;
      }
    }
}

TEST(FFTDensity, NoWrapInHeatMapOrContours) {
  // A 100 m extent (250 nodes a side, the node floor), a dense cluster in its north-east
  // corner, two fixes in the south-west corner and a wide kernel. The north-west corner lies
  // far from both: colour or lines there came round the east edge of a transform padded too
  // little.
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-1e-4, 0);
  std::vector<GpsData> fixes;
  for (int i = 0; i < 300; ++i) fixes.push_back(fix(i * 1000, 8.0013 + u(rng), 47.0009 + u(rng)));
  fixes.push_back(fix(400000, 8.0, 47.0));
  fixes.push_back(fix(401000, 8.00002, 47.0));
  KDESettings s;
  s.method = 1;
  s.margin_pct = 10;
  s.bw_scaling = 20;
  for (bool contour : {false, true}) {
    s.contour_map = contour;
    KernelRasterResult r = FFTKDERunner::startSuggestedDefaults(fixes, s);
    const QImage& img = *r.image_;
    int cornerAlpha = 0;
    for (int y = 0; y < img.height() / 4; ++y)
      for (int x = 0; x < img.width() / 4; ++x) cornerAlpha = std::max(cornerAlpha, qAlpha(img.pixel(x, y)));
    // Single-precision noise may tint the heat map faintly; wrapped mass would be bright.
    EXPECT_LT(cornerAlpha, contour ? 1 : 24) << "contour " << contour;
  }
}

TEST(DensityImages, OverlayCoversTheFixes) {
  // Each fix's web-Mercator position, mapped into the image by its bounds, is coloured.
  const auto fixes = walk(300, 31);
  for (int method : {0, 1, 2}) {
    KDESettings s;
    s.method = method;
    KernelRasterResult r = KDEUtil::doRaster(fixes, s);
    const QImage& img = *r.image_;
    const bounding_box& b = r.xy3857Bounds_;
    int uncovered = 0;
    for (const GpsData& f : fixes) {
      const double X = WebMercator::xFromLon(f.longitude), Y = WebMercator::yFromLat(f.latitude);
      const int px = int(std::lround((X - b.xmin) / (b.xmax - b.xmin) * (img.width() - 1)));
      const int py = int(std::lround((b.ymax - Y) / (b.ymax - b.ymin) * (img.height() - 1)));
      ASSERT_TRUE(img.valid(px, py)) << method;
      uncovered += qAlpha(img.pixel(px, py)) == 0;
    }
    // REACH gives nothing where only steps faster than the cut-off speed pass.
    EXPECT_LE(uncovered, method == 2 ? int(fixes.size()) / 50 : 0) << "method " << method;
  }
}

namespace {
// The centre of an image's colour, in pixels: each pixel weighs red squared, which grows with
// the value it shows (heat map and bridge ramp alike, red = 255 sqrt(value)).
QPointF redCentre(const QImage& img) {
  double sw = 0, sx = 0, sy = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const double w = double(qRed(img.pixel(x, y))) * qRed(img.pixel(x, y));
      sw += w;
      sx += w * x;
      sy += w * y;
    }
  return sw > 0 ? QPointF(sx / sw, sy / sw) : QPointF(NAN, NAN);
}
}  // namespace

TEST(DensityImages, OverlaysAreCentredOnSymmetricFixes) {
  // An animal running to and fro between two places, 1 km apart on a diagonal, at several
  // speeds: every estimate is point-symmetric about the middle, so its colour must centre
  // there. A value placed half a node off shows as a centre half a node off.
  const AzimuthalEquidistantProjection aep{8.0, 47.0, 6370997.0};
  double lonA, latA, lonB, latB;
  aep.inverse(353.553, 353.553, lonA, latA);
  aep.inverse(-353.553, -353.553, lonB, latB);
  std::vector<GpsData> fixes;
  int64_t t = 0;
  for (int i = 0; i < 40; ++i) {
    fixes.push_back(i % 2 ? fix(t, lonB, latB) : fix(t, lonA, latA));
    t += (60 + 15 * (i % 5)) * 1000;
  }
  const double X = WebMercator::xFromLon((lonA + lonB) / 2), Y = WebMercator::yFromLat((latA + latB) / 2);
  struct Overlay {
    const char* what;
    QImage image;
    bounding_box bounds;
    int nodesAcross;
  };
  std::vector<Overlay> overlays;
  for (int method : {0, 1, 2}) {
    KDESettings s;
    s.method = method;
    s.max_pixels = 300000;  // the node floor of 250 a side
    KernelRasterResult r = KDEUtil::doRaster(fixes, s);
    ASSERT_TRUE(r.image_) << method;
    overlays.push_back({method == 0 ? "box filter" : method == 1 ? "FFT" : "REACH", *r.image_, r.xy3857Bounds_,
                        r.image_->width()});
  }
  const std::vector<double> variances = DBBMMUtil::calculateAvgWinVar(fixes, "A");
  const DBBMMRasterResult bridge = DBBMMUtil::rasterize(fixes, "A", variances);
  overlays.push_back({"bridge", *bridge.image, bridge.bounds, DBBMMUtil::occupancy(fixes, "A", variances).nx});

  for (const Overlay& o : overlays) {
    const QImage& img = o.image;
    const bounding_box& b = o.bounds;
    const QPointF want((X - b.xmin) / (b.xmax - b.xmin) * (img.width() - 1),
                       (b.ymax - Y) / (b.ymax - b.ymin) * (img.height() - 1));
    const QPointF got = redCentre(img);
    const double node = double(img.width() - 1) / (o.nodesAcross - 1);  // in pixels
    EXPECT_NEAR(got.x(), want.x(), 0.15 * node) << o.what;
    EXPECT_NEAR(got.y(), want.y(), 0.15 * node) << o.what;
  }
}
