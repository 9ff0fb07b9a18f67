#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loading/GeoidEgm96.h"

namespace {

// A grid file in the published layout (big-endian int16 centimetres), `count` values of value(k).
template <typename Fn>
QString writeGrid(const QTemporaryDir& dir, size_t count, Fn value) {
  const std::string path = dir.path().toStdString() + "/grid.DAC";
  std::ofstream out(path, std::ios::binary);
  for (size_t k = 0; k < count; ++k) {
    const auto v = uint16_t(int16_t(value(k)));
    const char b[2] = {char(v >> 8), char(v & 0xFF)};
    out.write(b, 2);
  }
  return QString::fromStdString(path);
}

constexpr size_t kFull = size_t(EGM96Calc::rows) * EGM96Calc::columns;

// Node value depends on row and column, negative values included to check the sign handling.
int16_t synthetic(size_t k) {
  const int r = int(k / EGM96Calc::columns);
  const int c = int(k % EGM96Calc::columns);
  return int16_t((r * 37 + c * 11) % 20000 - 10000);
}

TEST(EGM96Calc, SyntheticGridNodesAndInterpolation) {
  QTemporaryDir dir;
  std::ostringstream log;
  const EGM96Calc g(writeGrid(dir, kFull, synthetic), log);
  EXPECT_EQ(log.str(), "");
  ASSERT_EQ(g.undulations().size(), kFull);
  auto node = [](int r, int c) { return synthetic(size_t(r) * EGM96Calc::columns + size_t(c)) / 100.0; };

  // Grid nodes: row r at 90 - r/4, column c at c/4 east.
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(0.0, 90.0, log), node(0, 0));
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(10.0, 50.0, log), node(160, 40));
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(-10.0, -45.0, log), node(540, 1400));
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(359.75, 0.0, log), node(360, 1439));
  // Midway between four nodes: their mean.
  EXPECT_NEAR(g.getEllipsoidOffset(10.125, 49.875, log),
              (node(160, 40) + node(160, 41) + node(161, 40) + node(161, 41)) / 4, 1e-9);
  // West of 0 wraps to just below 360.
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(-0.1, 12.3, log), g.getEllipsoidOffset(359.9, 12.3, log));
  // East of the last column interpolates towards column 0.
  const double fx = (359.9 - 359.75) / 0.25;
  EXPECT_NEAR(g.getEllipsoidOffset(359.9, 0.0, log), (1 - fx) * node(360, 1439) + fx * node(360, 0), 1e-9);
  // The south pole is the last row; no row beyond it is read.
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(10.0, -90.0, log), node(720, 40));
  EXPECT_EQ(log.str(), "");
}

TEST(EGM96Calc, LatitudeOutsideRangeGivesZeroWithWarning) {
  QTemporaryDir dir;
  std::ostringstream log;
  const EGM96Calc g(writeGrid(dir, kFull, [](size_t) { return 1234; }), log);
  EXPECT_EQ(g.getEllipsoidOffset(10, 91, log), 0.0);
  EXPECT_NE(log.str().find("invalid latitude for ellipsoid offset 91 (yield: 0 offset)"), std::string::npos);
  EXPECT_EQ(g.getEllipsoidOffset(10, -90.5, log), 0.0);
  EXPECT_EQ(g.getEllipsoidOffset(10, std::nan(""), log), 0.0);
  EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(10, 45, log), 12.34);
}

TEST(EGM96Calc, MissingOrShortGridWarnsAndNeverReadsPastItsEnd) {
  QTemporaryDir dir;
  {
    std::ostringstream log;
    const EGM96Calc g(QString::fromStdString(dir.path().toStdString() + "/absent.DAC"), log);
    EXPECT_EQ(log.str(), "Warning: failed to access EGM96 data\n");
    EXPECT_TRUE(g.undulations().empty());
    EXPECT_EQ(g.getEllipsoidOffset(0, 0, log), 0.0);
    EXPECT_EQ(g.getEllipsoidOffset(359.9, -90, log), 0.0);
  }
  {
    std::ostringstream log;
    // One full row and an odd trailing byte.
    const QString path = writeGrid(dir, EGM96Calc::columns, [](size_t) { return 500; });
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::app).put('\x7f');
    const EGM96Calc g(path, log);
    EXPECT_EQ(log.str(), "Warning: mismatched number of entries in EGM96\n");
    EXPECT_EQ(g.undulations().size(), size_t(EGM96Calc::columns));
    EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(5, 90, log), 5.0);
    // Rows beyond the loaded values count as 0.
    EXPECT_DOUBLE_EQ(g.getEllipsoidOffset(5, 89.875, log), 2.5);
    EXPECT_EQ(g.getEllipsoidOffset(5, -60, log), 0.0);
    EXPECT_EQ(g.getEllipsoidOffset(359.9, -90, log), 0.0);
  }
}

// The compiled-in grid against EGM96 geoid heights published with NGA's EGM96 test data
// (spherical-harmonic values; the 15-minute grid interpolates them to within a decimetre), and the
// undulation at 0 N 0 E.
TEST(EGM96Calc, CompiledInGridMatchesPublishedValues) {
  const EGM96Calc& g = EGM96Calc::instance();
  ASSERT_EQ(g.undulations().size(), kFull);
  EXPECT_EQ(&g, &EGM96Calc::instance());
  struct P {
    double lat, lon, n;
  };
  const P published[] = {{38.6281550, 269.7791550, -31.628}, {-14.6212170, 305.0211140, -2.969},
                         {46.8743190, 102.4487290, -43.575}, {-23.6174460, 133.8747120, 15.871},
                         {38.6254730, 359.9995000, 50.066},  {-0.4667440, 0.0023000, 17.329}};
  std::ostringstream log;
  for (const P& p : published) {
    EXPECT_NEAR(g.getEllipsoidOffset(p.lon, p.lat, log), p.n, 0.1) << p.lat << "," << p.lon;
    // The same place given west of Greenwich.
    EXPECT_NEAR(g.getEllipsoidOffset(p.lon - 360.0, p.lat, log), p.n, 0.1) << p.lat << "," << p.lon;
  }
  EXPECT_NEAR(g.getEllipsoidOffset(0, 0, log), 17.16, 0.01);
  EXPECT_EQ(log.str(), "");
}

}  // namespace
