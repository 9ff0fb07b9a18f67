// The scatter, heading-rose and cumulative-distribution painters, read back from the pixels
// of 300 x 300 images painted in Roboto Regular, so text widths are the program's own.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

#include "reports/CDFPlot.h"
#include "reports/DirectionPlot.h"
#include "reports/ScatterPlot.h"

namespace {

constexpr int W = 300, H = 300;

QFont robotoFont() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  QFont f(family);
  f.setPixelSize(12);
  return f;
}

QImage blankImage() {
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(Qt::white);
  return img;
}

// Paints with a fresh painter in Roboto; the painter's state after paint goes to `after`.
struct PaintResult {
  QImage image;
  QColor lastPen;
  bool worldMatrixEnabled = true;
};
template <class Painter, class Model>
PaintResult paintPlot(const Model& m, bool antialias = false) {
  PaintResult r{blankImage(), {}, true};
  QPainter p(&r.image);
  p.setFont(robotoFont());
  p.setRenderHint(QPainter::Antialiasing, antialias);
  Painter{W, H}.paint(&p, m);
  r.lastPen = p.pen().color();
  r.worldMatrixEnabled = p.worldMatrixEnabled();
  p.end();
  return r;
}

QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xffffff; }
bool isBlue(const QImage& img, int x, int y) { return rgb(img, x, y) == 0x0000ff; }
bool blueDominant(const QImage& img, int x, int y) {
  const QColor c = img.pixelColor(x, y);
  return c.blue() > 150 && c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
}
bool isGrid(const QImage& img, int x, int y) { return rgb(img, x, y) == 0xc0c0c0; }
int count(const QImage& img, bool (*pred)(const QImage&, int, int)) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += pred(img, x, y);
  return n;
}
bool notWhite(const QImage& img, int x, int y) { return rgb(img, x, y) != 0xffffff; }
bool anyNotWhiteIn(const QImage& img, const QRect& r) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.rect().contains(x, y) && notWhite(img, x, y)) return true;
  return false;
}

// The shared frame as the layout rules give it: room for the upward y title left of the
// widest y label, the x tick labels and below them the x title, the last x label whole.
struct Frame {
  int leftMargin, axisBottom, plotWidth, plotHeight, xTickBaseline;
  double xMin, xMax, yMin, yMax;
  Frame(const QStringList& yLabels, double x0, double x1, double y0, double y1, const QString& lastXLabel = {})
      : xMin(x0), xMax(x1), yMin(y0), yMax(y1) {
    const QFontMetrics m(robotoFont());
    int widest = 0;
    for (const QString& l : yLabels) widest = std::max(widest, m.horizontalAdvance(l));
    leftMargin = widest + std::max(18, std::max(12, m.ascent() + 1) + m.descent() + 3);
    const int xTitleBaseline = std::min(H - 3, H - 1 - m.descent());
    xTickBaseline = std::min(H - 15, xTitleBaseline - m.ascent() - m.descent() - 1);
    axisBottom = std::min(H - 27, xTickBaseline - m.ascent() - 3);
    plotWidth = W - leftMargin - std::max(10, m.horizontalAdvance(lastXLabel) / 2 + 2);
    plotHeight = axisBottom - 10;
  }
  int X(double v) const { return int((v - xMin) / (xMax - xMin) * plotWidth + leftMargin); }
  int Y(double v) const { return int(axisBottom - (v - yMin) / (yMax - yMin) * plotHeight); }
};

}  // namespace

TEST(CDFPlotPainter, StaircaseOnALogarithmicAxis) {
  ASSERT_FALSE(robotoFont().family().isEmpty());
  const PaintResult r = paintPlot<CDFPlotPainter>(CDFPlotModel{"t", "Sorted Samples", "Time", {1, 10, 100}});
  const QImage& img = r.image;
  const Frame f({"1.0", "3.2", "10.0", "31.6", "100.0"}, 0, 3, 0, 2, "3");

  // y ticks at logarithms 0 .. 2 by 0.5 and x ticks 0 .. 3: grid lines there.
  for (double l : {0.5, 1.5}) EXPECT_TRUE(isGrid(img, f.leftMargin + 3, f.Y(l))) << l;
  // (the risers run on the x grid lines between the steps)
  EXPECT_TRUE(isGrid(img, f.X(1), 12));
  EXPECT_TRUE(isGrid(img, f.X(2), f.axisBottom - 5));
  // Each y label ends at the vertical axis on its tick's row.
  const QFontMetrics m(robotoFont());
  const QString labels[] = {"1.0", "3.2", "10.0", "31.6", "100.0"};
  for (int i = 0; i < 5; ++i) {
    const int w = m.horizontalAdvance(labels[i]);
    // centred on the tick's row
    const int baseline = f.Y(0.5 * i) + (m.ascent() - m.descent()) / 2;
    EXPECT_TRUE(anyNotWhiteIn(img, QRect(f.leftMargin - w, baseline - m.ascent(), w, m.ascent()))) << i;
  }
  // Three horizontal runs, each one x tick wide, joined by risers.
  for (int i = 0; i < 3; ++i) {
    const int y = f.Y(i);
    for (int x = f.X(i) + 1; x < f.X(i + 1); ++x) ASSERT_TRUE(isBlue(img, x, y)) << i << " " << x;
    EXPECT_FALSE(isBlue(img, f.X(i) + 5, y - 3)) << i;
  }
  for (int i = 1; i < 3; ++i) EXPECT_TRUE(isBlue(img, f.X(i), (f.Y(i) + f.Y(i - 1)) / 2)) << i;
  EXPECT_EQ(r.lastPen, QColor(Qt::blue));
  EXPECT_FALSE(r.worldMatrixEnabled);

  // A 0 is drawn at the height of 1.
  const QImage zero = paintPlot<CDFPlotPainter>(CDFPlotModel{"", "", "", {0, 1, 10, 100}}).image;
  const Frame fz({"1.0", "3.2", "10.0", "31.6", "100.0"}, 0, 4, 0, 2, "4");
  for (int x = fz.X(0) + 1; x < fz.X(2); ++x) EXPECT_TRUE(isBlue(zero, x, fz.Y(0))) << x;
}

TEST(CDFPlotPainter, DegenerateModels) {
  // Empty: nothing at all.
  EXPECT_EQ(count(paintPlot<CDFPlotPainter>(CDFPlotModel{}).image, notWhite), 0);
  // No positive (or only non-finite) values: axes without labels and titles, no grid and no
  // steps.
  const Frame bare({}, 0, 1, 0, 1);
  for (const std::vector<double>& v : {std::vector<double>{0, -3}, std::vector<double>{NAN, INFINITY}}) {
    const QImage img = paintPlot<CDFPlotPainter>(CDFPlotModel{"", "x title", "y title", v}).image;
    EXPECT_EQ(rgb(img, bare.leftMargin, 100), 0u);
    EXPECT_EQ(rgb(img, 150, bare.axisBottom), 0u);
    EXPECT_EQ(count(img, isBlue) + count(img, isGrid), 0);
    EXPECT_TRUE(anyNotWhiteIn(img, QRect(100, H - 14, 100, 12)));  // the x title
  }
  // All values equal: half a decade either side gives ticks; non-finite values are left out.
  const QImage eq = paintPlot<CDFPlotPainter>(CDFPlotModel{"", "", "", {5, NAN, 5, 5}}).image;
  EXPECT_GT(count(eq, isBlue), 50);
  EXPECT_GT(count(eq, isGrid), 50);
}

TEST(DirectionPlotPainter, RoseWithOneBinAndSpokes) {
  DirectionPlotModel m{"GPS Heading Plot", 36, std::vector<double>(36, 0.0)};
  m.bins[9] = 4;
  const PaintResult r = paintPlot<DirectionPlotPainter>(m);
  const QImage& img = r.image;
  const int cx = 150, cy = 150;  // R = 112, labels on radius 127
  for (int x = cx + 1; x <= cx + 112; ++x) ASSERT_TRUE(isBlue(img, x, cy)) << x;
  EXPECT_FALSE(isBlue(img, cx + 114, cy));
  const int blue = count(img, isBlue);  // out and back on the same pixels
  EXPECT_GE(blue, 112);
  EXPECT_LE(blue, 115);
  // Spokes in light grey, up, down and left.
  EXPECT_TRUE(isGrid(img, cx, cy - 60));
  EXPECT_TRUE(isGrid(img, cx, cy + 100));
  EXPECT_TRUE(isGrid(img, cx - 100, cy));
  EXPECT_FALSE(notWhite(img, cx, cy - 115));
  // Twelve labels around radius 127, centred on their spoke.
  const QFontMetrics fm(robotoFont());
  for (int deg = 0; deg < 360; deg += 30) {
    const double a = deg / 360.0 * 2 * M_PI - M_PI / 2;
    const QString label = QString::fromUtf8("%1\xC2\xB0").arg(deg);
    const int lw = fm.horizontalAdvance(label);
    const int lx = int(127 * std::cos(a) + cx), ly = int(127 * std::sin(a) + cy);
    EXPECT_TRUE(anyNotWhiteIn(img, QRect(lx - lw / 2, ly + fm.ascent() / 2 - fm.ascent(), lw, fm.ascent()))) << deg;
  }
  EXPECT_EQ(r.lastPen, QColor(Qt::blue));
}

TEST(DirectionPlotPainter, NoPositiveBinDrawsTitleAndSpokesOnly) {
  for (const std::vector<double>& bins :
       {std::vector<double>{}, std::vector<double>(36, 0.0), std::vector<double>{0, -2, NAN}}) {
    const QImage img = paintPlot<DirectionPlotPainter>(DirectionPlotModel{"T", 36, bins}).image;
    EXPECT_EQ(count(img, isBlue), 0);
    EXPECT_TRUE(isGrid(img, 150, 100));
    EXPECT_TRUE(anyNotWhiteIn(img, QRect(140, 0, 20, 12)));  // the title
  }
  // A non-finite bin is left out of the maximum and lies at the centre.
  DirectionPlotModel m{"", 4, {NAN, 2, INFINITY, 0}};
  const QImage img = paintPlot<DirectionPlotPainter>(m).image;
  EXPECT_TRUE(isBlue(img, 150 + 112, 150));
  EXPECT_FALSE(isBlue(img, 150, 150 - 50));
}

TEST(ScatterPlotPainter, TicksLabelsAndMarks) {
  // Off every grid line, so the marks' colours are their own.
  ScatterPlotModel m{"speed (m/s)", "height (m)", {3.2, 23, 47.9}, {12, 22, 27}};
  // Grid and labels read exactly without antialiasing.
  const QImage plain = paintPlot<ScatterPlotPainter>(m).image;
  // x: ticks 0 .. 50 by 10; y: 10 .. 30 by 5 (niceRange 20, spacing 5).
  const Frame f({"10", "15", "20", "25", "30"}, 0, 50, 10, 30, "50");
  const QFontMetrics fm(robotoFont());
  for (int v = 0; v <= 50; v += 10) {
    if (v > 0) EXPECT_TRUE(isGrid(plain, f.X(v), 15)) << v;
    const QString label = QString::number(v, 'g', 6);
    const int w = fm.horizontalAdvance(label);
    EXPECT_TRUE(anyNotWhiteIn(plain, QRect(f.X(v) - w / 2, f.xTickBaseline - fm.ascent(), w, fm.ascent()))) << v;
  }
  for (int v = 15; v <= 30; v += 5) EXPECT_TRUE(isGrid(plain, f.leftMargin + 2, f.Y(v))) << v;
  EXPECT_EQ(rgb(plain, f.leftMargin, 100), 0u);  // the vertical axis in black

  const PaintResult r = paintPlot<ScatterPlotPainter>(m, true);
  const QImage& img = r.image;
  for (size_t i = 0; i < m.x.size(); ++i) {
    const int px = f.X(m.x[i]), py = f.Y(m.y[i]);
    EXPECT_TRUE(blueDominant(img, px, py)) << i;
    EXPECT_TRUE(blueDominant(img, px - 1, py - 1)) << i;
    EXPECT_TRUE(blueDominant(img, px - 1, py + 1)) << i;
    EXPECT_FALSE(blueDominant(img, px + 2, py)) << i;
  }
  EXPECT_EQ(r.lastPen, QColor(Qt::blue));
  EXPECT_FALSE(r.worldMatrixEnabled);

  // A NaN or infinite point changes nothing else.
  ScatterPlotModel withBad = m;
  withBad.x.insert(withBad.x.begin() + 1, {NAN, 1000, 4});
  withBad.y.insert(withBad.y.begin() + 1, {15, INFINITY, NAN});
  EXPECT_EQ(paintPlot<ScatterPlotPainter>(withBad, true).image, img);
}

TEST(ScatterPlotPainter, NoPointsOnePointAndHugeValues) {
  // No points: axes without labels, titles, nothing else.
  const QImage none = paintPlot<ScatterPlotPainter>(ScatterPlotModel{"x title", "y title", {}, {}}).image;
  const Frame bare({}, 0, 1, 0, 1);
  for (int y = 10; y <= bare.axisBottom; ++y) ASSERT_EQ(rgb(none, bare.leftMargin, y), 0u) << y;
  EXPECT_EQ(count(none, isGrid) + count(none, isBlue), 0);
  EXPECT_TRUE(anyNotWhiteIn(none, QRect(0, 100, 17, 100)));  // the y title

  // One point: each axis widened by 1 around it (4 .. 6 by 0.5), the mark in the middle.
  const QImage one = paintPlot<ScatterPlotPainter>(ScatterPlotModel{"", "", {5}, {-7}}).image;
  const Frame f({"-8", "-7.5", "-7", "-6.5", "-6"}, 4, 6, -8, -6, "6");
  EXPECT_TRUE(isBlue(one, f.X(5), f.Y(-7)));
  EXPECT_TRUE(isGrid(one, f.X(4.5), 15));
  EXPECT_TRUE(isGrid(one, f.leftMargin + 5, f.Y(-6.5)));

  // Values near 1e17 with a range of 1: the painter returns.
  const QImage huge = paintPlot<ScatterPlotPainter>(ScatterPlotModel{"", "", {1e17, 1e17 + 16}, {1, 2}}).image;
  EXPECT_GT(count(huge, notWhite), 0);
}
