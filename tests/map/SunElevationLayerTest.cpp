// The sun's elevation against an independent computation of the NOAA formulas (Julian day
// from the Unix time), and the night shading and contrast layers painted into images and
// widgets.
#include "map/SunElevationLayer.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "BaseLayerTestSupport.h"

using layertest::FixedTime;
using layertest::utc;

namespace {

constexpr double kPi = 3.14159265358979323846;
double rad(double d) { return d * kPi / 180; }
double deg(double r) { return r * 180 / kPi; }

// NOAA's solar calculator, written from its spreadsheet: Julian day from the Unix time.
double noaaElevation(int64_t msUtc, double lon, double lat) {
  // Days since the Unix epoch plus the Julian day of that epoch (2440587.5, midnight 1 January
  // 1970 UTC) give the Julian day. minutes is the UTC time of day, and for times before 1970
  // std::fmod keeps it negative.
  const double jd = double(msUtc) / 86400000.0 + 2440587.5;
  const double minutes = std::fmod(double(msUtc) / 60000.0, 1440.0);
  // T counts Julian centuries from J2000.0 (Julian day 2451545), and every polynomial below is in
  // T.
  const double T = (jd - 2451545) / 36525;
  const double L0 = std::fmod(280.46646 + T * (36000.76983 + T * 0.0003032), 360);
  const double M = 357.52911 + T * (35999.05029 - 0.0001537 * T);
  const double e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
  const double C = std::sin(rad(M)) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
                   std::sin(rad(2 * M)) * (0.019993 - 0.000101 * T) + std::sin(rad(3 * M)) * 0.000289;
  const double omega = 125.04 - 1934.136 * T;
  const double appLong = L0 + C - 0.00569 - 0.00478 * std::sin(rad(omega));
  const double meanObliq = 23 + (26 + (21.448 - T * (46.815 + T * (0.00059 - T * 0.001813))) / 60) / 60;
  const double obliq = meanObliq + 0.00256 * std::cos(rad(omega));
  // The declination stays in radians because it is only used inside sin and cos below, while
  // obliquity and apparent longitude are in degrees.
  const double decl = std::asin(std::sin(rad(obliq)) * std::sin(rad(appLong)));
  const double vary = std::tan(rad(obliq / 2)) * std::tan(rad(obliq / 2));
  // deg() turns the radian sum into degrees, and 4 minutes per degree of Earth's rotation make the
  // equation of time a count of minutes.
  const double eqTime = 4 * deg(vary * std::sin(2 * rad(L0)) - 2 * e * std::sin(rad(M)) +
                                4 * e * vary * std::sin(rad(M)) * std::cos(2 * rad(L0)) -
                                0.5 * vary * vary * std::sin(4 * rad(L0)) - 1.25 * e * e * std::sin(2 * rad(M)));
  // True solar time in minutes. Adding 1440 before fmod keeps a western longitude such as -100
  // (minus 400 minutes) from turning ordinary times negative.
  const double tst = std::fmod(minutes + eqTime + 4 * lon + 1440, 1440);
  // The hour angle is in degrees and zero at solar noon. At the equinox at 12:00 UTC on longitude
  // 0, tst is about 720, so ha is near 0 and, on the equator, the zenith angle is near 0 and the
  // elevation near 90.
  const double ha = tst / 4 < 0 ? tst / 4 + 180 : tst / 4 - 180;
  const double zenith =
      deg(std::acos(std::sin(rad(lat)) * std::sin(decl) + std::cos(rad(lat)) * std::cos(decl) * std::cos(rad(ha))));
  return 90 - zenith;
}

TEST(SunriseTest, ElevationMatchesNoaaAtPlacesAndTimes) {
  struct Case {
    const char* what;
    int y, mo, d, h, mi, s;
    double lon, lat;
    double low, high;  // the range a sun table gives, besides the NOAA check
  } const cases[] = {
      {"equinox noon, equator", 2020, 3, 20, 12, 0, 0, 0, 0, 87.5, 90},
      {"equinox noon, antimeridian", 2020, 3, 20, 12, 0, 0, 180, 0, -90, -85},
      {"equinox midnight, equator", 2020, 3, 20, 0, 0, 0, 0, 0, -90, -85},
      {"solstice noon, tropic", 2021, 6, 21, 12, 0, 0, 0, 23.44, 89, 90},
      {"Berlin summer noon", 2021, 6, 21, 11, 0, 0, 13.4, 52.5, 60, 61.5},
      {"Sydney winter morning", 2019, 7, 1, 21, 30, 0, 151.2, -33.9, 2, 10},
      {"January, before the year's start", 2000, 1, 1, 6, 15, 30, -70, 45, -70, -50},
      {"leap day", 2016, 2, 29, 18, 0, 0, -100, 10, 60, 75},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // Sunrise takes calendar fields while the reference takes milliseconds from utc(), so an error
    // in either date conversion shows as a gap above 0.01 degree.
    const double e = Sunrise(c.y, c.mo, c.d, c.h, c.mi, c.s, c.lon, c.lat).elevation;
    EXPECT_NEAR(e, noaaElevation(utc(c.y, c.mo, c.d, c.h, c.mi, c.s), c.lon, c.lat), 0.01);
    EXPECT_GE(e, c.low);
    EXPECT_LE(e, c.high);
  }
}

TEST(SunriseTest, ImpossibleDatesAreRefused) {
  struct Case {
    int y, mo, d;
    bool ok;
  } const cases[] = {{2019, 2, 29, false}, {2020, 2, 29, true}, {2000, 2, 29, true}, {1900, 2, 29, false},
                     {2021, 4, 31, false}, {2021, 12, 31, true}, {2021, 13, 1, false}, {2021, 0, 5, false}};
  // The cases follow the Gregorian leap rule: 2000 is divisible by 400 and has 29 February, while
  // 1900 is divisible by 100 and has not. Month 0, month 13 and 31 April are out of range.
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
    if (c.ok) {
      EXPECT_NO_THROW(Sunrise(c.y, c.mo, c.d, 12, 0, 0, 0, 0));
    } else {
      // A refused date must throw std::invalid_argument with exactly "illegal date". Returning
      // normally adds a failure, and any other exception type escapes the test.
      try {
        Sunrise(c.y, c.mo, c.d, 12, 0, 0, 0, 0);
        ADD_FAILURE() << "accepted";
      } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "illegal date");
      }
    }
  }
}

// Builds a projection for zoom level z with only level and map_size set. At level 0 the world is
// 256 pixels across, so column 128 is longitude 0.
mercator_projection level(int z) {
  mercator_projection p;
  p.level = z;
  p.map_size = mercator_projection::mapSize(z);
  return p;
}

TEST(SunriseTest, CalcNightWrapsColumnsAroundTheWorld) {
  const mercator_projection p = level(0);
  // Column 128 of the world is longitude 0: day at equinox noon; a view starting a whole
  // world further east or west sees the same.
  for (int64_t x : {int64_t(0), int64_t(256), int64_t(-512)}) {
    // With a view starting at world column 256 or -512, view column 128 falls on world column 384
    // or -384, and both must wrap back to column 128. Column 0 is the antimeridian, which is in
    // night at noon UTC.
    EXPECT_FALSE(calcNight(2020, 3, 20, 12, 0, 0, 128, 128, p, x, 0)) << x;
    EXPECT_TRUE(calcNight(2020, 3, 20, 12, 0, 0, 0, 128, p, x, 0)) << x;
  }
}

class ShadingTest : public ::testing::Test {
 protected:
  // Each call paints onto a fresh white 256 x 200 RGB32 image with no target image passed, so any
  // pixel that is not white came from the layer.
  QImage paint(layer& l, mercator_projection const& p, int64_t x, int64_t y) {
    QImage image(256, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    l.paint(painter, nullptr, p, x, y);
    return image;
  }
  // Counts pixels that differ from pure white, so a result of 256 * 200 means the whole image was
  // shaded.
  static int shaded(QImage const& image) {
    int n = 0;
    for (int r = 0; r < image.height(); ++r)
      for (int c = 0; c < image.width(); ++c) n += image.pixel(c, r) != qRgb(255, 255, 255);
    return n;
  }
  FixedTime time;
};

TEST_F(ShadingTest, NightSideIsShadedDaySideUntouched) {
  time.now = utc(2020, 3, 20, 12, 0, 0);
  SunElevationLayer sun(time);
  // At level 0 the world is 256 rows tall, so an origin of y = 28 centres the 200-row image on
  // world row 128, the equator.
  const QImage world = paint(sun, level(0), 0, 28);
  const QRgb shade = qRgb(191, 191, 191);  // black at alpha 64 over white
  EXPECT_EQ(world.pixel(10, 100), shade);   // near the antimeridian
  EXPECT_EQ(world.pixel(250, 20), shade);
  EXPECT_EQ(world.pixel(128, 100), qRgb(255, 255, 255));  // under the sun
  EXPECT_EQ(world.pixel(100, 190), qRgb(255, 255, 255));
  // The terminator lies near longitude ±90 (columns 64 and 192) at the equinox.
  for (int r : {5, 100, 195}) {
    // Columns 60 and 196 lie a few pixels on the night side of the terminator and column 68 on the
    // day side, checked at the top, middle and bottom rows.
    EXPECT_EQ(world.pixel(60, r), shade) << r;
    EXPECT_EQ(world.pixel(68, r), qRgb(255, 255, 255)) << r;
    EXPECT_EQ(world.pixel(196, r), shade) << r;
  }

  // Level 6 around (0, 0) is all day, around the antimeridian all night.
  const mercator_projection p = level(6);
  // An origin of half the map size minus half the image centres the view on longitude 0 and the
  // equator. An x origin of -128 centres it on the antimeridian, where all 256 * 200 pixels must
  // be shaded.
  EXPECT_EQ(shaded(paint(sun, p, p.map_size / 2 - 128, p.map_size / 2 - 100)), 0);
  EXPECT_EQ(shaded(paint(sun, p, -128, p.map_size / 2 - 100)), 256 * 200);
}

TEST_F(ShadingTest, ShadingFollowsTheCurrentTime) {
  // The time is set only after the layer is built, so noon and midnight can differ only if the
  // layer reads time.now on each paint.
  SunElevationLayer sun(time);
  time.now = utc(2020, 3, 20, 12, 0, 0);
  const QImage noon = paint(sun, level(0), 0, 28);
  // Twelve hours later longitude 0 is in night and the antimeridian in day, so the two checked
  // pixels swap.
  time.now = utc(2020, 3, 21, 0, 0, 0);
  const QImage midnight = paint(sun, level(0), 0, 28);
  EXPECT_EQ(noon.pixel(128, 100), qRgb(255, 255, 255));
  EXPECT_NE(midnight.pixel(128, 100), qRgb(255, 255, 255));
  EXPECT_EQ(midnight.pixel(10, 100), qRgb(255, 255, 255));
}

TEST_F(ShadingTest, TimesAtTheEndsOfTheAxisPaintWithoutThrowing) {
  SunElevationLayer sun(time);
  // These millisecond values lie far outside any calendar date. The test asks only that painting
  // does not throw.
  for (int64_t t : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), int64_t(0)}) {
    time.now = t;
    EXPECT_NO_THROW(paint(sun, level(0), 0, 28)) << t;
  }
}

// An uneven picture, so every channel value meets the contrast blend somewhere.
QImage unevenPicture(int w, int h, QImage::Format format) {
  // Masking with & 255 wraps each sum into 0..255, and the x * y term makes blue vary non-linearly
  // across the picture.
  QImage image(w, h, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 91) & 255, (x * 13 + y * 7 + x * y) & 255));
  return image;
}

// Qt's own blends: a clip over the whole picture changes no pixel but keeps any shortcut off.
QImage contrastByQt(QImage image) {
  QPainter painter(&image);
  painter.setClipRect(image.rect());
  ContrastLayer().paint(painter, nullptr, level(0), 0, 0);
  return image;
}

// Without a clip the layer is free to take its own route. The test below requires that route to
// give exactly Qt's pixels.
QImage contrast(QImage image) {
  QPainter painter(&image);
  ContrastLayer().paint(painter, nullptr, level(0), 0, 0);
  return image;
}

// The test runs three formats times three sizes, down to one pixel. The check that the blend
// changed the picture runs only where the width exceeds one.
TEST_F(ShadingTest, ContrastGivesQtsPixelsInEveryFormatAndSize) {
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888})
    for (QSize size : {QSize(1, 1), QSize(301, 157), QSize(2, 300)}) {
      const QImage picture = unevenPicture(size.width(), size.height(), format);
      const QImage expected = contrastByQt(picture);
      EXPECT_EQ(contrast(picture), expected) << format << " " << size.width() << "x" << size.height();
      if (size.width() > 1) EXPECT_NE(expected, picture);
    }
  // A translucent pixel blends differently; the picture is then left to Qt.
  QImage translucent = unevenPicture(40, 30, QImage::Format_ARGB32_Premultiplied);
  // One pixel with alpha 40 makes the picture translucent, and the result must still equal Qt's
  // blend.
  translucent.setPixel(20, 10, qRgba(10, 20, 30, 40));
  EXPECT_EQ(contrast(translucent), contrastByQt(translucent));
}

// Painted into a child widget of a shown window, the blend stays inside the child and matches
// the child's picture blended alone.
class ContrastedChild : public QWidget {
 public:
  using QWidget::QWidget;
  QImage picture;

 protected:
  // Draws the picture first, then blends the contrast through the same painter. The test checks
  // that no pixel outside the child's rectangle is touched.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
    ContrastLayer().paint(painter, nullptr, level(0), 0, 0);
  }
};

TEST_F(ShadingTest, ContrastInAWidgetStaysInsideIt) {
  QWidget window;
  window.setFixedSize(260, 180);
  window.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(30, 200, 90));
  window.setPalette(palette);
  auto* child = new ContrastedChild(&window);
  // The child covers columns 41 to 190 and rows 27 to 136. Pixels (40, 26) and (191, 137) lie just
  // outside its corners and must keep the window's green.
  child->setGeometry(41, 27, 150, 110);
  child->picture = unevenPicture(150, 110, QImage::Format_RGB32);
  window.show();
  // The screen grab reads what the window really shows, so the window must be exposed first.
  // repaint() then paints the child synchronously.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.repaint();
  // The grab is converted to RGB32 so it can compare equal with the blend of the RGB32 picture.
  const QImage onScreen = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(onScreen.size(), window.size());
  EXPECT_EQ(onScreen.copy(child->geometry()), contrastByQt(child->picture));
  EXPECT_EQ(onScreen.pixel(40, 26), qRgb(30, 200, 90));
  EXPECT_EQ(onScreen.pixel(191, 137), qRgb(30, 200, 90));
  // The same through a grab, which paints the child at an offset of its own.
  EXPECT_EQ(window.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(child->geometry()),
            contrastByQt(child->picture));
}

TEST_F(ShadingTest, ContrastDarkensEveryPixel) {
  ContrastLayer contrast;
  QImage image(64, 48, QImage::Format_RGB32);
  // A uniform colour sends every pixel through the same blend, so opposite corners must come out
  // identical.
  image.fill(QColor(180, 140, 100));
  QPainter painter(&image);
  contrast.paint(painter, nullptr, level(0), 0, 0);
  painter.end();
  for (QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(30, 20)}) {
    const QColor c = image.pixelColor(p);
    EXPECT_LT(c.red(), 180);
    EXPECT_LT(c.green(), 140);
    EXPECT_LT(c.blue(), 100);
  }
  EXPECT_EQ(image.pixel(1, 1), image.pixel(62, 46));
  EXPECT_EQ(std::string(contrast.getCategory()), "*");
  EXPECT_FALSE(contrast.isTiled());
}

}  // namespace
