// Colour stops: ends clamp, channels between stops are truncated, unknown names are black.
#include "map/ColorGradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

ColorGradient heat() {
  ColorGradient g;
  g.add(0, "Black");
  g.add(0.4, "Purple");
  g.add(0.6, "Red");
  g.add(0.8, "Yellow");
  g.add(1, "White");
  return g;
}

TEST(ColorGradientTest, InterpolatesBetweenStopsAndClampsAtTheEnds) {
  const ColorGradient g = heat();
  struct Case {
    double v;
    QColor expected;
  } const cases[] = {
      {0.5, QColor(191, 0, 64)},     // midway purple (128, 0, 128) and red: 191.5 and 64 truncated
      {-1, QColor(0, 0, 0)},         // below the first stop
      {2, QColor(255, 255, 255)},    // above the last stop
      {0.4, QColor(128, 0, 128)},    // on a stop
      {0.1, QColor(32, 0, 32)},      // a quarter of the way to purple
      {0.9, QColor(255, 255, 127)},  // yellow to white, 127.5 truncated
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.v);
    const QColor got = g.get(c.v);
    EXPECT_EQ(got, c.expected) << got.name().toStdString();
    EXPECT_EQ(got.alpha(), 255);
  }
}

TEST(ColorGradientTest, HexNamesUnknownNamesAndNoValue) {
  ColorGradient g;
  g.add(0, "#f1ecec");
  g.add(1, "no-such-colour");
  EXPECT_EQ(g.get(0), QColor(0xf1, 0xec, 0xec));
  EXPECT_EQ(g.get(1), QColor(0, 0, 0));
  EXPECT_EQ(g.get(0.5), QColor(120, 118, 118));
  EXPECT_EQ(heat().get(std::nan("")), QColor(0, 0, 0));  // no interval holds it
}

TEST(ColorGradientTest, WithoutStopsOnlyTheGnuplotFormulae) {
  ColorGradient empty;
  try {
    empty.get(0.5);
    FAIL() << "no exception";
  } catch (std::logic_error const& e) {
    EXPECT_STREQ(e.what(), "unsupported rgbformulae");
  }
  ColorGradient gnuplot;
  gnuplot.rgbformulaeRed = 7;
  gnuplot.rgbformulaeGreen = 5;
  gnuplot.rgbformulaeBlue = 15;
  EXPECT_EQ(gnuplot.get(0.25), QColor(127, 3, 255));  // sqrt .25, .25³, sin(π/2)
  EXPECT_EQ(gnuplot.get(0.75), QColor(220, 107, 0));  // sin(3π/2) < 0 is limited to 0
  EXPECT_EQ(gnuplot.get(-1), QColor(0, 0, 0));        // no root of a negative value
}

}  // namespace
