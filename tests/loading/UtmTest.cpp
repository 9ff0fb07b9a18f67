/*
 * Tests two UTM helpers. The first is ZoneUTM::as_utm_zone, which turns a zone text into a zone
 * number, a hemisphere flag and a name, and logs doubtful hemisphere letters to the given stream.
 * The second is ProjectionUTM::projectToLonLat, which turns an easting and a northing back into
 * longitude and latitude. The projection is checked at fixed points and by a round trip:
 * forwardUtm projects known coordinates with a Transverse Mercator series on the WGS84 ellipsoid,
 * and the inverse must return them to within 1e-6 degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "loading/Utm.h"

namespace {

// One row of the table: the input text, whether it is read as an MGRS latitude band, and the
// expected zone, hemisphere, name and log text.
struct ZoneCase {
  const char* text;
  bool mgrs;
  int zone;
  bool north;
  const char* name;
  const char* warning;  // part of the log, or "" for none
};

TEST(ZoneUTM, ParsesZoneNumberAndHemisphereLetter) {
  // In MGRS mode, C and M mean south and N and U mean north. Outside MGRS only N and S are
  // expected; any other letter is logged but read as north.
  const ZoneCase cases[] = {
      {"33U", true, 33, true, "UTM33U", ""},
      {"33C", true, 33, false, "UTM33C", ""},
      {"33M", true, 33, false, "UTM33M", ""},
      {"33N", true, 33, true, "UTM33N", ""},
      {"5A", true, 5, false, "UTM05A", ""},
      {"33?", true, 33, true, "UTM33?", "Unknown hemisphere assignment for UTM"},
      // Digits only: the last digit takes the letter's place.
      {"33", true, 3, true, "UTM033", "Unknown hemisphere assignment for UTM"},
      {"33N", false, 33, true, "UTM33N", ""},
      {"33S", false, 33, false, "UTM33S", ""},
      {"33U", false, 33, true, "UTM33U", "Unexpected assignment for non-mgrs, should be N/S, was: U"},
  };
  for (const auto& c : cases) {
    std::ostringstream log;
    const ZoneUTM z = ZoneUTM::as_utm_zone(c.text, c.mgrs, log);
    EXPECT_EQ(z.zone, c.zone) << c.text;
    EXPECT_EQ(z.north, c.north) << c.text;
    EXPECT_EQ(z.name, c.name) << c.text;
    // An empty warning demands an entirely empty log, so good input must not produce spurious
    // messages.
    if (*c.warning) {
      EXPECT_NE(log.str().find(c.warning), std::string::npos) << c.text << ": " << log.str();
    } else {
      EXPECT_EQ(log.str(), "") << c.text;
    }
  }
}

TEST(ZoneUTM, MissingZoneNumberThrowsInvalidArgument) {
  // None of these texts starts with a digit; this includes the one with a leading space.
  for (const char* text : {"", "U", "xxU", " U"}) {
    std::ostringstream log;
    EXPECT_THROW(ZoneUTM::as_utm_zone(text, true, log), std::invalid_argument) << '"' << text << '"';
  }
}

// Snyder's forward Transverse Mercator series (USGS PP 1395, 8-9 to 8-15) on WGS84, written
// out independently of the inverse under test.
void forwardUtm(double lonDeg, double latDeg, int zone, double& easting, double& northing) {
  const double a = 6378137.0;
  const double f = 1 / 298.257223563;
  const double e2 = f * (2 - f);
  const double ep2 = e2 / (1 - e2);
  const double k0 = 0.9996;
  const double d2r = M_PI / 180.0;
  const double phi = latDeg * d2r;
  const double lam = lonDeg * d2r;
  // The central meridian is 6° × zone − 183°: zone 33 gives 15° E and zone 1 gives 177° W, as the
  // fixed-point test expects.
  const double lam0 = (6.0 * zone - 183.0) * d2r;
  const double N = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  const double T = std::tan(phi) * std::tan(phi);
  const double C = ep2 * std::cos(phi) * std::cos(phi);
  const double A = (lam - lam0) * std::cos(phi);
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  // Meridian arc length from the equator to phi, as a series in the squared eccentricity up to its
  // third power.
  const double M = a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                        (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                        (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
  easting = 500000.0 + k0 * N * (A + (1 - T + C) * std::pow(A, 3) / 6 +
                                 (5 - 18 * T + T * T + 72 * C - 58 * ep2) * std::pow(A, 5) / 120);
  northing = k0 * (M + N * std::tan(phi) *
                           (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * std::pow(A, 4) / 24 +
                            (61 - 58 * T + T * T + 600 * C - 330 * ep2) * std::pow(A, 6) / 720));
  // Southern points get the 10,000 km false northing, which keeps their northing positive.
  if (latDeg < 0) northing += 10000000.0;
}

TEST(ProjectionUTM, CentralMeridianAndEquator) {
  double lon = 0, lat = 0;
  // Easting 500000 is the false easting, so points with it lie on the central meridian, and their
  // longitude must come out exactly.
  ProjectionUTM::projectToLonLat(33, true, 500000, 0, lon, lat);
  EXPECT_DOUBLE_EQ(lon, 15.0);
  EXPECT_NEAR(lat, 0.0, 1e-12);
  ProjectionUTM::projectToLonLat(33, true, 500000, 5800000, lon, lat);
  EXPECT_DOUBLE_EQ(lon, 15.0);
  // A northing of 6,000,000 in the southern hemisphere lies 4,000 km south of the equator, so the
  // latitude must be negative.
  ProjectionUTM::projectToLonLat(1, false, 500000, 6000000, lon, lat);
  EXPECT_DOUBLE_EQ(lon, -177.0);
  EXPECT_LT(lat, 0.0);
  // A zone below 1 falls back to the meridian 3 E.
  ProjectionUTM::projectToLonLat(0, true, 500000, 1000000, lon, lat);
  EXPECT_DOUBLE_EQ(lon, 3.0);
}

TEST(ProjectionUTM, InvertsTheForwardProjectionInBothHemispheres) {
  struct P {
    double lon, lat;
    int zone;
  };
  const P points[] = {{13.377722, 52.516272, 33},  {151.2153, -33.8568, 56}, {-70.6693, -33.4489, 19},
                      {-122.4194, 37.7749, 10},    {8.3, 47.9, 32},           {27.9, 69.6, 35},
                      {-58.38, -34.60, 21},        {9.05, 1.2, 32}};
  for (const P& p : points) {
    double e = 0, n = 0;
    forwardUtm(p.lon, p.lat, p.zone, e, n);
    double lon = 0, lat = 0;
    // The hemisphere comes from the sign of the latitude, which matches the case where forwardUtm
    // added the false northing.
    ProjectionUTM::projectToLonLat(p.zone, p.lat >= 0, e, n, lon, lat);
    // 1e-6 degrees of latitude is about 0.1 m on the ground.
    EXPECT_NEAR(lon, p.lon, 1e-6) << p.lon << "," << p.lat;
    EXPECT_NEAR(lat, p.lat, 1e-6) << p.lon << "," << p.lat;
  }
}

}  // namespace
