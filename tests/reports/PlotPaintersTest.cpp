// The plot helpers and painters: nice numbers and scales, the box plot's layout read back
// from painted pixels, the pie chart's slices and labels.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

#include "app/BoxPlot.h"
#include "app/PieChart.h"
#include "app/PlotUtils.h"

namespace {

QImage whiteImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

bool isColour(const QImage& img, int x, int y, QRgb c) { return (img.pixel(x, y) & 0xffffff) == (c & 0xffffff); }

int countColour(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += isColour(img, x, y, c);
  return n;
}

QImage paintBoxes(const BoxPlotModel& m, int w = 400, int h = 300) {
  QImage img = whiteImage(w, h);
  QPainter p(&img);
  BoxPlotPainter{w, h}.paint(&p, m);
  p.end();
  return img;
}

}  // namespace

TEST(PlotUtils, NiceNumbersAndScales) {
  const struct {
    double x;
    bool rounded;
    double nice;
  } cases[] = {{44.7, false, 50}, {12.5, true, 10}, {1.0, false, 1}, {1.01, false, 2}, {2.9, true, 2},
               {3.0, true, 5},    {7.0, true, 10},  {0.034, false, 0.05}, {5.0, false, 5}, {1.49, true, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(niceNumber(c.x, c.rounded), c.nice) << c.x << " " << c.rounded;

  const NiceScale s = niceScale(3.2, 47.9, 0.25);
  EXPECT_DOUBLE_EQ(s.tickSpacing, 10);
  EXPECT_DOUBLE_EQ(s.niceMin, 0);
  EXPECT_DOUBLE_EQ(s.niceMax, 50);
  EXPECT_EQ(s.ticks, (std::vector<double>{0, 10, 20, 30, 40, 50}));
  // Spacing 0.02 from 0.3 to 0.4: summed up, the steps overshoot 0.4 and the top tick (the
  // plot's top label) would be lost.
  const NiceScale fine = niceScale(6 * 0.05, 8 * 0.05, 0.25);
  ASSERT_EQ(fine.ticks.size(), 6u);
  EXPECT_NEAR(fine.ticks.back(), 0.4, 1e-12);
  EXPECT_EQ(QString::number(fine.ticks[3], 'g', 6), "0.36");

  QFont f;
  EXPECT_TRUE(CalcStringWidths(f, {}).empty());
  const std::vector<int> w = CalcStringWidths(f, {"-8h", "\xC3\xA4\xC3\xA4"});
  EXPECT_EQ(w[0], QFontMetrics(f).horizontalAdvance("-8h"));
  EXPECT_EQ(w[1], QFontMetrics(f).horizontalAdvance(QString::fromUtf8("\xC3\xA4\xC3\xA4")));
}

TEST(BoxPlotPainter, DegenerateModelsLeaveTheAreaUntouched) {
  for (const BoxPlotModel& m : {BoxPlotModel{"x", "y", {}}, BoxPlotModel{"x", "y", {{"a", 0, 2, 2, 2, 2, 2}}},
                                BoxPlotModel{"x", "y", {{"a", 0, NAN, NAN, NAN, NAN, NAN}}}}) {
    const QImage img = paintBoxes(m);
    EXPECT_EQ(countColour(img, qRgb(255, 255, 255)), img.width() * img.height());
  }
}

TEST(BoxPlotPainter, OneBoxFillsThePlotOnANiceScale) {
  const int W = 400, H = 300;
  // min 3.2, max 47.9, median 20, q1 10, q3 30: ticks 0..50 by 10.
  const BoxPlotModel m{"Steps in h", "Speed in km/h", {{"-8h", 0, 3.2, 47.9, 20, 10, 30}}};
  const QImage img = paintBoxes(m, W, H);

  // The layout as the painter derives it from the default font.
  const QFont f;
  int widest = 0;
  for (int w : CalcStringWidths(f, {"0", "10", "20", "30", "40", "50"})) widest = std::max(widest, w);
  // Room for the upward y title and, from the bottom, the x title, the rotated box labels
  // and the axis; a small font keeps the fixed margins.
  const QFontMetrics fm(f);
  const int leftMargin = widest + std::max(18, std::max(12, fm.ascent() + 1) + fm.descent() + 3);
  const double labelRun = CalcStringWidths(f, {"-8h"})[0] / 1.41;
  const int labelBaseline = std::min(H - 15, std::min(H - 3, H - 1 - fm.descent()) - fm.ascent() - 2 - fm.descent());
  const int bottomMargin = std::max(int(labelRun + 24), H - int(labelBaseline - labelRun - fm.ascent() * 0.71 - 2));
  const int axisBottom = H - bottomMargin;
  const int plotWidth = W - leftMargin - 10;
  const int plotHeight = axisBottom - 10;
  auto y = [&](double v) { return int(axisBottom - v / 50.0 * plotHeight); };
  const int left = int(leftMargin + 5.0), right = int(leftMargin + plotWidth - 5.0);
  const int centre = int(0.5 * (left + right));

  // Median in red and box edges in blue across the whole slot less 5 pixels each side.
  EXPECT_TRUE(isColour(img, (left + right) / 2 + 20, y(20), qRgb(255, 0, 0)));
  EXPECT_TRUE(isColour(img, left + 1, y(20), qRgb(255, 0, 0)));
  EXPECT_FALSE(isColour(img, left - 2, y(20), qRgb(255, 0, 0)));
  EXPECT_TRUE(isColour(img, left, y(15), qRgb(0, 0, 255)));
  EXPECT_TRUE(isColour(img, right, y(25), qRgb(0, 0, 255)));
  EXPECT_TRUE(isColour(img, left + 40, y(10), qRgb(0, 0, 255)));
  EXPECT_TRUE(isColour(img, left + 40, y(30), qRgb(0, 0, 255)));
  // Caps in black at min and max, 3 pixels in from the box; dashed whiskers between.
  EXPECT_TRUE(isColour(img, left + 3, y(3.2), qRgb(0, 0, 0)));
  EXPECT_TRUE(isColour(img, right - 3, y(47.9), qRgb(0, 0, 0)));
  EXPECT_FALSE(isColour(img, left + 1, y(47.9), qRgb(0, 0, 0)));
  int whisker = 0;
  for (int yy = y(47.9) + 1; yy < y(30); ++yy) whisker += isColour(img, centre, yy, qRgb(0, 0, 0));
  EXPECT_GT(whisker, 3);
  EXPECT_LT(whisker, y(30) - y(47.9) - 1);  // dashed, not solid
  // Vertical axis in black; grid lines in light grey, the one at 0 over the horizontal axis.
  EXPECT_TRUE(isColour(img, leftMargin, 12, qRgb(0, 0, 0)));
  EXPECT_TRUE(isColour(img, leftMargin + plotWidth - 2, y(40), qRgb(192, 192, 192)));
  EXPECT_TRUE(isColour(img, leftMargin + plotWidth - 2, axisBottom, qRgb(192, 192, 192)));
  EXPECT_TRUE(isColour(img, W - 11, 10, qRgb(192, 192, 192)));  // the top grid line at 50
  // Nothing is painted right of the plot or above it.
  for (int yy = 0; yy < H; ++yy) EXPECT_TRUE(isColour(img, W - 5, yy, qRgb(255, 255, 255))) << yy;
}

TEST(BoxPlotPainter, BoxesShareTheWidthAndWhiskersGoWhereTheNumbersSay) {
  const int W = 460, H = 300;
  // The middle box has min above max: the painter draws them as given.
  const BoxPlotModel m{"", "", {{"a", 0, 1, 9, 5, 4, 6}, {"b", 0, 8, 2, 5, 4, 6}, {"c", 0, 1, 9, 5, 4, 6}}};
  const QImage img = paintBoxes(m, W, H);
  // Three slots of equal width: the red median segments have equal lengths. Box b's upper
  // whisker runs down across its median (a gap of one pixel), so gaps of a few pixels join.
  int yMedian = -1;
  for (int yy = 0; yy < H && yMedian < 0; ++yy)
    if (countColour(img.copy(0, yy, W, 1), qRgb(255, 0, 0)) > 0) yMedian = yy;
  ASSERT_GE(yMedian, 0);
  std::vector<std::pair<int, int>> runs;  // first and last x
  for (int x = 0; x < W; ++x) {
    if (!isColour(img, x, yMedian, qRgb(255, 0, 0))) continue;
    if (!runs.empty() && x - runs.back().second <= 3)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  ASSERT_EQ(runs.size(), 3u);
  const int len0 = runs[0].second - runs[0].first;
  for (const auto& r : runs) EXPECT_LE(std::abs(r.second - r.first - len0), 1);
  // b: the cap at its min 8 lies above the one at its max 2.
  const int bLeft = runs[1].first, bRight = runs[1].second;
  int capRows = 0;
  for (int yy = 0; yy < H; ++yy)
    capRows += isColour(img, (bLeft + bRight) / 2 + 10, yy, qRgb(0, 0, 0));
  EXPECT_EQ(capRows, 2);
}

TEST(PieChartPainter, SlicesStartAtThreeOClockAndLabelsShowShares) {
  const int W = 200, H = 200;
  PieChartModel m{{"a", "b", "c"}, {1, 1, 2}, {Qt::red, Qt::green, Qt::blue}};
  QImage img = whiteImage(W, H);
  QPainter p(&img);
  QFont f = p.font();
  f.setPointSize(14);
  p.setFont(f);
  PieChartPainter{W, H}.paint(&p, m);
  EXPECT_EQ(p.font().pointSize(), 8);
  p.end();
  // a: 0..90 degrees (upper right), b: 90..180 (upper left), c: the lower half.
  EXPECT_TRUE(isColour(img, 125, 80, qRgb(255, 0, 0)));
  EXPECT_TRUE(isColour(img, 50, 60, qRgb(0, 255, 0)));
  EXPECT_TRUE(isColour(img, 60, 160, qRgb(0, 0, 255)));
  EXPECT_TRUE(isColour(img, 150, 130, qRgb(0, 0, 255)));
  // Outside the pie nothing.
  EXPECT_TRUE(isColour(img, 3, 3, qRgb(255, 255, 255)));

  // Without labels, or without a positive sum, nothing at all.
  for (const PieChartModel& none : {PieChartModel{}, PieChartModel{{"x"}, {0}, {Qt::red}}}) {
    QImage blank = whiteImage(W, H);
    QPainter q(&blank);
    PieChartPainter{W, H}.paint(&q, none);
    q.end();
    EXPECT_EQ(countColour(blank, qRgb(255, 255, 255)), W * H);
  }
}
