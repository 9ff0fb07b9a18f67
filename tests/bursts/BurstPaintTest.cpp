// The burst canvas's painting and the FFT sampler behind its spectrum row.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>
#include <complex>
#include <set>

#include "annotation/AnnotationCategories.h"
#include "bursts/BurstAnnotationSpans.h"
#include "bursts/FFTBurstSpaceSampler2.h"
#include "bursts/LineBatch.h"
#include "model/utils.h"
#include "tests/bursts/BurstViewTestSupport.h"

using namespace bursttest;

namespace {

// |X[k]| of the same windowed, mean-free 8-point frame, by the definition of the DFT.
std::vector<std::vector<double>> directSpectra(const std::vector<double>& samples, double min, double max) {
  const int n = static_cast<int>(samples.size()), N = 8;
  std::vector<std::vector<double>> out(4, std::vector<double>(samples.size(), 0.0));
  const double scale = static_cast<float>(1.0 / (max - min));
  std::vector<double> v;
  double mean = 0;
  for (double s : samples) v.push_back((s - min) * scale), mean += v.back();
  mean /= n;
  for (double& x : v) x -= mean;
  const double pi = std::acos(-1.0);
  for (int s = 0; s + N < n; ++s)
    for (int k = 1; k <= 4; ++k) {
      std::complex<double> sum = 0;
      for (int j = 0; j < N; ++j) {
        const double w = j == N - 1 ? 0.0 : std::pow(std::sin(j * pi / (N - 1)), 2);
        sum += v[s + j] * w * std::exp(std::complex<double>(0, -2 * pi * k * j / N));
      }
      out[k - 1][s + N / 2] = std::abs(sum);
    }
  return out;
}

// A one-component space that claims to be acceleration: its three-axis readers throw.
std::unique_ptr<BurstSpace> oneComponentAcc(int n) {
  std::vector<float> x(static_cast<size_t>(n), 1.f);
  BurstData d(T0, 10.0, n, x, x, x);
  d.y_.clear();
  d.z_.clear();
  d.components_ = 1;
  d.axisPos_[1] = d.axisPos_[2] = -1;
  std::vector<BurstData> data{d};
  std::vector<BurstIndexEntry> entries{BurstIndexEntry(0, std::streampos(0), T0, 10.0, n, d)};
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(data), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 2}, "bird", "broken.csv");
}

TEST(FFTBurstSamplerTest, SpectraMatchADirectTransform) {
  std::vector<double> samples;
  for (int i = 0; i < 100; ++i) samples.push_back(std::sin(i * 0.9) * 40 + std::cos(i * 2.3) * 15 + (i % 5));
  const auto got = FFTBurstData2::calculate(samples, -60, 70, 8, 4);
  const auto want = directSpectra(samples, -60, 70);
  ASSERT_EQ(got.size(), 4u);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(got[k][i], want[k][i], 1e-12) << k << " " << i;
  // Positions 0 to 3 and 96 to 99 are not covered by a window.
  for (int i : {0, 3, 96, 99}) EXPECT_EQ(got[0][i], 0.0);
  EXPECT_GT(got[0][4], 0.0);
  EXPECT_GT(got[0][95], 0.0);
  // Eight samples or fewer: all zero; no span: zero, not NaN.
  for (const auto& row : FFTBurstData2::calculate(std::vector<double>(8, 3.0), 0, 5, 8, 4))
    for (double v : row) EXPECT_EQ(v, 0.0);
  for (const auto& row : FFTBurstData2::calculate(samples, 5, 5, 8, 4))
    for (double v : row) EXPECT_EQ(v, 0.0);
}

class FFTCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { FFTBurstSpaceSampler2::resetForTesting(); }
  void TearDown() override {
    FFTBurstSpaceSampler2::setCacheByteLimit(size_t(256) << 20);
    FFTBurstSpaceSampler2::resetForTesting();
  }
};

TEST_F(FFTCacheTest, ColumnsReadSpectraOrPerBurstMaximaAndOutsideColumnsReadZeros) {
  auto space = makeSpace(regular(3, 100, 60000), BurstSpaceType_ACC,
                         [](int b, int i, int c) { return float(std::sin(i * (0.5 + c)) * 100 + b); });
  float v[12], mn = -7, mx = -7;
  // Zoomed out before anything was computed: zeros, the colour range of nothing.
  FFTBurstSpaceSampler2(*space, 0, 299).getAcc(v, mn, mx);
  for (float x : v) EXPECT_EQ(x, 0.f);
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheSize(), 0u);
  // Behind the line: zeros, min and max untouched.
  mn = mx = -7;
  FFTBurstSpaceSampler2(*space, 400, 410).getAcc(v, mn, mx);
  EXPECT_EQ(mn, -7);
  // A column inside burst 1 computes and caches it.
  FFTBurstSpaceSampler2(*space, 150, 150).getAcc(v, mn, mx);
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheSize(), 1u);
  EXPECT_LE(mn, 0.f);
  EXPECT_GT(mx, 0.f);
  EXPECT_GT(v[0], 0.f);
  // Zoomed out now: burst 1 shows its maxima.
  FFTBurstSpaceSampler2(*space, 0, 299).getAcc(v, mn, mx);
  EXPECT_GT(v[0], 0.f);
}

TEST_F(FFTCacheTest, EntriesAreKeyedByIdentityDroppedWithTheSpaceAndBounded) {
  auto a = makeSpace(regular(4, 100, 60000));
  float v[12], mn = 0, mx = 1;
  for (int b = 0; b < 4; ++b) FFTBurstSpaceSampler2(*a, b * 100 + 50, b * 100 + 50).getAcc(v, mn, mx);
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheSize(), 4u);
  a.reset();
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheSize(), 0u);
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheBytes(), 0u);
  // A new space (perhaps at the old address) never sees another space's spectra.
  auto b = makeSpace(regular(4, 100, 60000));
  FFTBurstSpaceSampler2(*b, 0, 399).getAcc(v, mn, mx);
  for (float x : v) EXPECT_EQ(x, 0.f);
  // The bound: least recently used bursts go first.
  FFTBurstSpaceSampler2(*b, 50, 50).getAcc(v, mn, mx);
  const size_t one = FFTBurstSpaceSampler2::cacheBytes();
  FFTBurstSpaceSampler2::setCacheByteLimit(one * 2);
  for (int k = 1; k < 4; ++k) FFTBurstSpaceSampler2(*b, k * 100 + 50, k * 100 + 50).getAcc(v, mn, mx);
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheSize(), 2u);
  EXPECT_LE(FFTBurstSpaceSampler2::cacheBytes(), one * 2);
}

TEST_F(FFTCacheTest, TooFewComponentsFailBeforeAnythingIsCached) {
  auto spacePtr = oneComponentAcc(20);
  BurstSpace& space = *spacePtr;
  float v[12], mn = 0, mx = 1;
  EXPECT_THROW(FFTBurstSpaceSampler2(space, 5, 5).getAcc(v, mn, mx), std::logic_error);
  EXPECT_EQ(FFTBurstSpaceSampler2::cacheSize(), 0u);
}

// ---------------------------------------------------------------------------------------
// Pixels

// The column lines of a member go in a few calls; the pixels are those of drawing them one
// by one in order, also where lines of one column overlap in translucent colours or run out
// of the image.
TEST(LineBatchTest, PaintsWhatDrawingEachLineInOrderPaints) {
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255), qRgba(255, 165, 0, 128),
                          qRgba(40, 40, 40, 60)};
  uint64_t seed = 99;
  auto next = [&seed](int n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return int((seed >> 33) % uint64_t(n));
  };
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    LineBatch batch;
    struct Line {
      QRgb colour;
      int x, y0, y1;
    };
    std::vector<Line> lines;
    for (int x = 0; x < 300; ++x)
      for (int k = next(6); k > 0; --k) {
        // Some single pixels, some running out of the image.
        const int y0 = next(160) - 20, y1 = next(4) == 0 ? y0 : next(160) - 20;
        lines.push_back(Line{colours[next(5)], x, y0, y1});
        batch.vline(lines.back().colour, x, y0, y1);
      }
    QImage batched(300, 120, format), oneByOne(300, 120, format);
    batched.fill(Qt::white);
    oneByOne.fill(Qt::white);
    {
      QPainter p(&batched);
      batch.draw(p);
    }
    {
      QPainter p(&oneByOne);
      for (const Line& l : lines) {
        p.setPen(QColor::fromRgba(l.colour));
        if (l.y0 == l.y1)
          p.drawPoint(l.x, l.y0);
        else
          p.drawLine(l.x, l.y0, l.x, l.y1);
      }
    }
    EXPECT_EQ(batched, oneByOne) << "format " << format;
  }
}

class BurstPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnnotationCategories::resetForTesting();
    FFTBurstSpaceSampler2::resetForTesting();
  }
  // Pixels of colour `rgb` in column x between rows y0 and y1.
  static int count(const QImage& img, int x, int y0, int y1, QRgb rgb) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
      if ((img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff)) ++n;
    return n;
  }
  static int countInRow(const QImage& img, int y, QRgb rgb) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff)) ++n;
    return n;
  }
};

TEST_F(BurstPaintTest, ComponentsGpsMarksCursorAndBookmark) {
  // X steps 0/100 (red), Y constant 50 (green), Z constant -100 (blue).
  auto space = makeSpace(regular(10, 100, 60000), BurstSpaceType_ACC,
                         [](int, int i, int c) { return c == 0 ? float(i % 2 ? 100 : 0) : c == 1 ? 50.f : -100.f; });
  FixesByBurst fixes;
  fixes.add(2, T0 + 2 * 60000 + 5000);
  fixes.overflow.insert(5);
  Canvas c;
  c.add(space.get(), &fixes);
  c.show(1001, 400);
  c.panel->show_time_grid_ = false;
  c.panel->cursor_sample_ = 700;
  c.panel->setLastBookmark(T0 + 8 * 60000);
  const QImage img = c.grab();
  // Plot row 14 .. 381; the scale is -100 .. 100 over the row.
  EXPECT_GT(count(img, 10, 14, 382, qRgb(255, 0, 0)), 150);  // X spans 0 .. 100 in every column
  EXPECT_GE(count(img, 10, 14, 382, qRgb(0, 255, 0)), 1);
  EXPECT_EQ(count(img, 10, 14, 381, qRgb(0, 0, 255)), 0);  // -100 maps just below the row
  // GPS marks in the GPS row (0 .. 13): the fix's column orange, the overflow burst light orange.
  EXPECT_GT(count(img, 250, 2, 12, Colors::orange.rgb()), 5);
  EXPECT_EQ(count(img, 150, 2, 12, Colors::orange.rgb()), 0);
  EXPECT_GT(count(img, 550, 2, 12, Colors::light_orange.rgb()), 5);
  // Cursor and bookmark lines.
  EXPECT_GT(count(img, 700, 0, 399, Colors::colorCursor.rgb()), 300);
  EXPECT_GT(count(img, 800, 0, 399, Colors::colorBookmark.rgb()), 300);
  EXPECT_EQ(count(img, 801, 0, 399, Colors::colorBookmark.rgb()), 0);
}

TEST_F(BurstPaintTest, ComponentsByTypeAndTheirToggles) {
  // Quaternion: four components in red, green, blue and orange; W off removes only orange.
  auto quat = makeSpace(regular(3, 100, 60000), BurstSpaceType_QUAT,
                        [](int, int i, int c) { return float(c * 0.4 - 0.6 + (i % 2) * 0.05); }, 4, "imu.csv",
                        {-1, 1});
  Canvas c;
  c.add(quat.get());
  c.show(301, 400);
  c.panel->show_time_grid_ = false;
  c.panel->cursor_sample_ = -10;
  auto colours = [&](const QImage& img) {
    std::set<QRgb> seen;
    for (int y = 14; y < 380; ++y) seen.insert(img.pixel(250, y) & 0xffffff);  // right of the title
    return seen;
  };
  std::set<QRgb> seen = colours(c.grab());
  for (QRgb rgb : {0xff0000u, 0x00ff00u, 0x0000ffu, Colors::orange.rgb() & 0xffffff}) EXPECT_TRUE(seen.count(rgb)) << std::hex << rgb;
  c.panel->show_quat_w_.enabled = false;
  seen = colours(c.grab());
  EXPECT_FALSE(seen.count(Colors::orange.rgb() & 0xffffff));
  EXPECT_TRUE(seen.count(0xff0000u));

  // Euler angles: a gray zero line even with every quaternion toggle off, on the value range.
  auto euler = makeSpace(regular(3, 100, 60000), BurstSpaceType_EULER, [](int, int, int) { return 1.f; }, 3,
                         "euler.csv", {-2, 2});
  Canvas e;
  e.add(euler.get());
  e.show(301, 400);
  e.panel->show_time_grid_ = false;
  e.panel->cursor_sample_ = -10;
  for (AttributeEnabled* t : {&e.panel->show_quat_x_, &e.panel->show_quat_y_, &e.panel->show_quat_z_}) t->enabled = false;
  const QImage img = e.grab();
  const RowLayouter l = e.panel->getRowLayouter();
  const int top = l.tops[e.panel->plot_rows_[0]], hp = l.heights[e.panel->plot_rows_[0]];
  const int zero = static_cast<int>(hp - ((0.f + 2.f) / 4.f) * hp + top);
  EXPECT_EQ(img.pixel(50, zero) & 0xffffff, Colors::gray.rgb() & 0xffffff);
  EXPECT_EQ(img.pixel(250, zero) & 0xffffff, Colors::gray.rgb() & 0xffffff);
  EXPECT_EQ(count(img, 50, top + 14, top + hp - 1, qRgb(255, 0, 0)), 0);

  // A magnetic-field member with the spectrum toggle on gets a larger, empty spectrum row.
  auto mag = makeSpace(regular(3, 100, 60000), BurstSpaceType_MAG);
  Canvas m;
  m.add(mag.get());
  m.show(301, 400);
  m.panel->show_acc_fft_.enabled = true;
  m.panel->show_time_grid_ = false;
  m.panel->cursor_sample_ = -10;
  const QImage mi = m.grab();
  const RowLayouter ml = m.panel->getRowLayouter();
  const int tf = ml.tops[m.panel->fft_rows_[0]];
  EXPECT_EQ(ml.heights[m.panel->fft_rows_[0]], 77);
  for (int y = tf + 2; y < tf + 70; y += 7) EXPECT_EQ(mi.pixel(50, y) & 0xffffff, 0xffffffu);
}

TEST_F(BurstPaintTest, TimeAxisMarksHoursWhenSparseAndDaysWhenHoursCrowd) {
  const QRgb brown = Colors::lightbrown.rgb() & 0xffffff;
  // Bursts every 20 minutes, starting at 10:00:05: hour changes every three bursts.
  auto hours = makeSpace(regular(12, 10, 20 * 60000, 10.0, T0 + 10 * 3600000 + 5000), BurstSpaceType_ACC,
                         [](int, int, int) { return 0.f; });
  Canvas c;
  c.add(hours.get());
  c.show(1201, 300);
  c.panel->show_burst_grid_ = false;
  c.panel->cursor_sample_ = -10;
  QImage img = c.grab();
  // 120 samples on 1201 pixels: burst 3 (11:00:05) begins at x = 300.
  EXPECT_EQ(img.pixel(300, 100) & 0xffffff, brown);
  EXPECT_NE(img.pixel(200, 100) & 0xffffff, brown);
  c.panel->show_time_grid_ = false;
  img = c.grab();
  EXPECT_NE(img.pixel(300, 100) & 0xffffff, brown);

  // Hourly bursts over five days on 241 pixels: hour changes 2 pixels apart, day changes 48.
  auto days = makeSpace(regular(120, 10, 3600000, 10.0, T0 + 1800000), BurstSpaceType_ACC,
                        [](int, int, int) { return 0.f; });
  Canvas d;
  d.add(days.get());
  d.show(1201, 300);
  d.panel->show_burst_grid_ = false;
  d.panel->cursor_sample_ = -10;
  img = d.grab();
  int marks = 0;
  for (int x = 0; x < 1200; ++x)
    if ((img.pixel(x, 100) & 0xffffff) == brown) ++marks;
  EXPECT_EQ(marks, 4);  // the four midnights inside the line
}

TEST_F(BurstPaintTest, SelectionFillOfOneSamplePerPixel) {
  auto space = makeSpace(regular(10, 100, 60000), BurstSpaceType_ACC, [](int, int, int) { return 0.f; });
  Canvas c;
  c.add(space.get());
  c.show(1000, 200);
  c.panel->show_time_grid_ = false;
  c.panel->show_burst_grid_ = false;
  c.panel->cursor_sample_ = -10;
  c.panel->selected_sample_ranges_ = {{100, 200}, {300, 300}};
  const QImage img = c.grab();
  const QRgb fill = img.pixel(150, 3);
  EXPECT_NE(fill & 0xffffff, 0xffffffu);
  EXPECT_EQ(img.pixel(100, 3), fill);
  EXPECT_EQ(img.pixel(199, 3), fill);
  EXPECT_EQ(img.pixel(200, 3) & 0xffffff, 0xffffffu);
  EXPECT_EQ(img.pixel(99, 3) & 0xffffff, 0xffffffu);
  EXPECT_EQ(img.pixel(300, 3) & 0xffffff, 0xffffffu);  // equal ends fill nothing
}

TEST_F(BurstPaintTest, FftRowShowsComputedSpectraAndAnAccMemberWithoutAxesDrawsNothing) {
  auto space = makeSpace(regular(2, 200, 60000), BurstSpaceType_ACC,
                         [](int, int i, int c) { return float(std::sin(i * (1.0 + c)) * 100); });
  Canvas c;
  c.add(space.get());
  c.show(401, 400);
  c.panel->show_acc_fft_.enabled = true;
  c.panel->show_time_grid_ = false;
  const QImage img = c.grab();
  const RowLayouter l = c.panel->getRowLayouter();
  const int tf = l.tops[c.panel->fft_rows_[0]], hf = l.heights[c.panel->fft_rows_[0]];
  // Inside the burst the spectrum colours the bands; the first four samples stay white.
  int coloured = 0;
  for (int y = tf; y < tf + hf; ++y)
    if ((img.pixel(100, y) & 0xffffff) != 0xffffffu) ++coloured;
  EXPECT_GT(coloured, hf / 2);
  EXPECT_EQ(img.pixel(1, tf + 2) & 0xffffff, 0xffffffu);
  EXPECT_GT(FFTBurstSpaceSampler2::cacheSize(), 0u);
}

TEST_F(BurstPaintTest, AFailingMemberDrawsNothingAndThePaintGoesOn) {
  // An acceleration member of one component: its reader throws "illegal comp".
  auto brokenPtr = oneComponentAcc(50);
  BurstSpace& broken = *brokenPtr;
  auto good = makeSpace({{T0, 50}}, BurstSpaceType_ECG, [](int, int i, int) { return float(i); });
  Canvas c;
  c.add(&broken);
  c.add(good.get(), nullptr, "other");
  c.show(300, 400);
  c.panel->show_time_grid_ = false;
  c.panel->cursor_sample_ = -10;
  const QImage img = c.grab();
  const RowLayouter l = c.panel->getRowLayouter();
  const int p0 = l.tops[c.panel->plot_rows_[0]], p1 = l.tops[c.panel->plot_rows_[1]];
  int red0 = 0, red1 = 0;
  for (int x = 0; x < 299; ++x) {
    red0 += count(img, x, p0 + 14, p0 + l.heights[c.panel->plot_rows_[0]] - 1, qRgb(255, 0, 0));
    red1 += count(img, x, p1 + 14, p1 + l.heights[c.panel->plot_rows_[1]] - 1, qRgb(255, 0, 0));
  }
  EXPECT_EQ(red0, 0);
  EXPECT_GT(red1, 50);
}

TEST_F(BurstPaintTest, AnnotationBarsInTheirCategoryColours) {
  auto space = makeSpace(regular(10, 100, 60000), BurstSpaceType_ACC, [](int, int, int) { return 0.f; });
  auto set = BurstSpaceAnnotations::createEmpty();
  set->addAnnotation(BurstAnnotation("behaviour", "fly", T0 + 60000, T0 + 2 * 60000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("behaviour", "rest", T0 + 5 * 60000 + 1000, T0 + 5 * 60000 + 3000,
                                     BurstAnnotation::GRANULARITY_TIMESTAMP));
  // Imported spans that start between two bursts, or before the first one, begin at the next burst.
  set->addAnnotation(BurstAnnotation("behaviour", "walk", T0 + 6 * 60000 + 30000, T0 + 8 * 60000 + 5000,
                                     BurstAnnotation::GRANULARITY_TIMESTAMP));
  set->addAnnotation(BurstAnnotation("behaviour", "walk", T0 - 30000, T0 + 2000, BurstAnnotation::GRANULARITY_TIMESTAMP));
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "fly"});
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "rest"});
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "walk"});
  Canvas c;
  c.add(space.get());
  c.annotate(set.get());
  c.panel->setAnnotationsEnabled(true, true);
  c.show(1000, 300);
  c.panel->show_time_grid_ = false;
  c.panel->show_burst_grid_ = false;
  const QImage img = c.grab();
  const RowLayouter l = c.panel->getRowLayouter();
  const int t = l.tops[c.panel->annotation_layer_rows_[0][0]];
  ASSERT_EQ(l.heights[c.panel->annotation_layer_rows_[0][0]], 14);
  const QRgb fly = AnnotationCategories::getColorByCategoryName({"behaviour", "fly"}).rgb();
  const QRgb rest = AnnotationCategories::getColorByCategoryName({"behaviour", "rest"}).rgb();
  // Bursts 1 and 2: samples 100 .. 299, the bar x 100 .. 298.
  EXPECT_EQ(img.pixel(100, t + 3) & 0xffffff, fly & 0xffffff);
  EXPECT_EQ(img.pixel(298, t + 3) & 0xffffff, fly & 0xffffff);
  EXPECT_NE(img.pixel(99, t + 3) & 0xffffff, fly & 0xffffff);
  EXPECT_NE(img.pixel(300, t + 3) & 0xffffff, fly & 0xffffff);
  // Samples 10 .. 30 of burst 5: x 510 .. 530.
  EXPECT_EQ(img.pixel(515, t + 3) & 0xffffff, rest & 0xffffff);
  EXPECT_NE(img.pixel(505, t + 3) & 0xffffff, rest & 0xffffff);
  EXPECT_NE(img.pixel(535, t + 3) & 0xffffff, rest & 0xffffff);
  // Burst 7 from its first sample to sample 50 of burst 8: x 700 .. 850.
  const QRgb walk = AnnotationCategories::getColorByCategoryName({"behaviour", "walk"}).rgb();
  for (int x : {700, 760, 849}) EXPECT_EQ(img.pixel(x, t + 3) & 0xffffff, walk & 0xffffff) << x;
  for (int x : {695, 855}) EXPECT_NE(img.pixel(x, t + 3) & 0xffffff, walk & 0xffffff) << x;
  // Before the first burst: from burst 0's first sample to the one after sample 20.
  int64_t s0 = -1, s1 = -1;
  ASSERT_TRUE(annotationPaintSpan(*c.panel->virtual_burst_space_, *set->getAnnotation(3), s0, s1));
  EXPECT_EQ(s0, 0);
  EXPECT_EQ(s1, 21);
}

TEST_F(BurstPaintTest, KeptAnnotationSpansFollowEditsOfTheSetAndRebuildsOfTheLine) {
  auto space = makeSpace(regular(10, 100, 60000), BurstSpaceType_ACC, [](int, int, int) { return 0.f; });
  auto later = makeSpace(regular(10, 100, 60000, 10.0, T0 + 30000), BurstSpaceType_ACC, [](int, int, int) { return 0.f; });
  auto set = BurstSpaceAnnotations::createEmpty();
  // Every granularity, inside and outside the bursts.
  set->addAnnotation(BurstAnnotation("b", "fly", T0 + 60000, T0 + 2 * 60000, BurstAnnotation::GRANULARITY_BURST));
  set->addAnnotation(BurstAnnotation("b", "rest", T0 + 5 * 60000 + 1000, T0 + 5 * 60000 + 3000,
                                     BurstAnnotation::GRANULARITY_TIMESTAMP));
  set->addAnnotation(BurstAnnotation("b", "walk", T0 + 3 * 60000 + 200, T0 + 3 * 60000 + 900,
                                     BurstAnnotation::GRANULARITY_SAMPLE));
  set->addAnnotation(BurstAnnotation("b", "walk", T0 - 5000, T0 - 1000, BurstAnnotation::GRANULARITY_TIMESTAMP));
  Canvas c;
  c.add(space.get());
  c.annotate(set.get());
  c.line.rebuild();

  AnnotationPaintSpanCache cache;
  const auto expectFresh = [&](const char* when) {
    const std::vector<AnnotationPaintSpanCache::Span>& spans = cache.spans(c.line, *set);
    ASSERT_EQ(spans.size(), size_t(set->getNumAnnotations())) << when;
    for (int k = 0; k < set->getNumAnnotations(); ++k) {
      int64_t s0 = -1, s1 = -1;
      const bool drawn = annotationPaintSpan(c.line, *set->getAnnotation(k), s0, s1);
      EXPECT_EQ(spans[size_t(k)].drawn, drawn) << when << " " << k;
      if (drawn) {
        EXPECT_EQ(std::make_pair(spans[size_t(k)].s0, spans[size_t(k)].s1), std::make_pair(s0, s1)) << when << " " << k;
      }
    }
  };
  expectFresh("first");
  EXPECT_FALSE(cache.spans(c.line, *set)[3].drawn);
  set->removeAnnotation(set->getAnnotation(0));
  set->addAnnotation(BurstAnnotation("b", "fly", T0 + 7 * 60000, T0 + 8 * 60000, BurstAnnotation::GRANULARITY_BURST));
  expectFresh("after edits");
  // A member whose bursts fall between the first one's moves every virtual sample.
  c.add(later.get(), nullptr, "other");
  c.line.rebuild();
  expectFresh("after a rebuild");
}

// A paint visits only the annotations that may fill a pixel, in the set's order. None that
// the full walk over the set would paint may be left out, in any view: whole line, zoomed
// in, scrolled past either end; with short, long, reversed and unordered annotations.
TEST_F(BurstPaintTest, AnnotationsLeftOutOfAPaintAreOnlyThoseThatFillNoPixel) {
  auto space = makeSpace(regular(4000, 40, 60000), BurstSpaceType_ACC, [](int, int, int) { return 0.f; });
  auto set = BurstSpaceAnnotations::createEmpty();
  uint64_t seed = 12345;
  auto next = [&seed](int64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return int64_t((seed >> 33) % uint64_t(n));
  };
  for (int k = 0; k < 4000; ++k) {
    const int64_t start = T0 - 120000 + next(4002LL * 60000);
    int64_t length = next(5000);  // mostly inside one burst
    if (k % 50 == 0) length = next(40LL * 60000);  // some over many bursts
    if (k % 97 == 0) length = -next(3000);         // a few ending before they start
    const auto granularity = k % 3 == 0 ? BurstAnnotation::GRANULARITY_BURST : BurstAnnotation::GRANULARITY_TIMESTAMP;
    set->addAnnotation(BurstAnnotation("b", k % 2 ? "fly" : "rest", start, start + length, granularity));
  }
  Canvas c;
  c.add(space.get());
  c.annotate(set.get());
  c.show(640, 200);
  BurstPaintPanel& p = *c.panel;
  const int W = p.width();
  AnnotationPaintSpanCache cache;
  const std::vector<AnnotationPaintSpanCache::Span>& spans = cache.spans(c.line, *set);
  const double total = double(c.line.totalNumSamples_);
  struct View {
    double window, offset;
  };
  int painted = 0;
  for (const View& v : {View{total, 0}, View{total / 3, total / 3}, View{4000, 7777}, View{900, -500},
                        View{500, total - 200}, View{total * 4, -total}, View{total / 640 * 0.9, 12345}}) {
    p.window_ = v.window;
    p.offset_time_ = static_cast<decltype(p.offset_time_)>(v.offset);
    std::vector<int> visited;
    cache.spansThatMayPaint(c.line, *set, [&p](int64_t s) { return p.virt_sample_no_to_x(s); }, W, visited);
    EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
    EXPECT_EQ(std::adjacent_find(visited.begin(), visited.end()), visited.end());
    for (int k = 0; k < set->getNumAnnotations(); ++k) {
      const AnnotationPaintSpanCache::Span& s = spans[size_t(k)];
      if (!s.drawn) continue;
      const int x0 = p.virt_sample_no_to_x(s.s0), x1 = p.virt_sample_no_to_x(s.s1);
      // The checks of the paint before any pixel is filled.
      if ((x0 < 0 && x1 < 0) || (x0 > W && x1 > W) || x1 == std::max(x0, 0)) continue;
      ++painted;
      EXPECT_TRUE(std::binary_search(visited.begin(), visited.end(), k))
          << "annotation " << k << " window " << v.window << " offset " << v.offset;
    }
    if (v.window == total) {
      EXPECT_LT(visited.size(), size_t(set->getNumAnnotations()) / 2);  // the whole line skips most
    }
  }
  EXPECT_GT(painted, 100);
}

TEST_F(BurstPaintTest, QuaternionMemberAnnouncesItsOrientationAtTheCursor) {
  auto quat = makeSpace(regular(2, 100, 60000), BurstSpaceType_QUAT,
                        [](int, int, int c) { return c == 3 ? 1.f : 0.f; }, 4, "imu.csv", {-1, 1});
  Canvas c;
  c.add(quat.get());
  c.show(400, 300);
  c.panel->cursor_sample_ = 20;
  QSignalSpy spy(c.panel.get(), &BurstPaintPanel::imuOrientationChanged);
  c.grab();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_NEAR(spy.at(0).at(0).toDouble(), 0.0, 1e-9);
  EXPECT_NEAR(spy.at(0).at(1).toDouble(), 0.0, 1e-9);
  EXPECT_NEAR(spy.at(0).at(2).toDouble(), 0.0, 1e-9);
  // A quarter turn about Z: yaw pi/2.
  auto turned = makeSpace(regular(2, 100, 60000), BurstSpaceType_QUAT,
                          [](int, int, int c) { return c == 2 || c == 3 ? float(std::sqrt(0.5)) : 0.f; }, 4, "imu.csv",
                          {-1, 1});
  c.line.removeAll();
  c.add(turned.get());
  c.show(400, 300);
  c.grab();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_NEAR(spy.at(1).at(2).toDouble(), M_PI / 2, 1e-6);
  // Another grouping active: nothing is announced.
  c.panel->setActiveGrouping("someone else");
  c.grab();
  EXPECT_EQ(spy.count(), 2);
}

}  // namespace
