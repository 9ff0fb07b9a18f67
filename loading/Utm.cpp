/*
 * Parses a UTM zone text into a zone number, a hemisphere and a display name. It also converts
 * easting and northing in a zone to longitude and latitude in degrees by the inverse Transverse
 * Mercator series. projectToLonLat takes the zone and hemisphere as plain values, as a ZoneUTM
 * holds them.
 */
#include "loading/Utm.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "loading/GpsFixReader.h"

ZoneUTM ZoneUTM::as_utm_zone(const std::string& text, bool mgrs) { return as_utm_zone(text, mgrs, std::cerr); }

ZoneUTM ZoneUTM::as_utm_zone(const std::string& text, bool mgrs, std::ostream& log) {
  // Checked first because text.back() on an empty string is undefined.
  if (text.empty()) throw std::invalid_argument("stoi");
  const char letter = text.back();
  ZoneUTM z;
  // Everything before the last character is the number: "33U" gives zone 33 and letter 'U'.
  z.zone = GpsFixRules::stoi(std::string_view(text).substr(0, text.size() - 1));
  if (mgrs) {
    if (letter >= 'A' && letter <= 'M') {
      z.north = false;
    } else if (letter >= 'N' && letter <= 'Z') {
      z.north = true;
    } else {
      log << "Unknown hemisphere assignment for UTM" << std::endl;
      z.north = true;
    }
  } else {
    if (letter == 'N') {
      z.north = true;
    } else if (letter == 'S') {
      z.north = false;
    } else {
      log << "Unexpected assignment for non-mgrs, should be N/S, was: " << letter << std::endl;
      z.north = true;
    }
  }
  char buf[64];
  // %02d pads the zone: "5N" gives the name "UTM05N"; 64 bytes hold any int zone.
  std::snprintf(buf, sizeof buf, "UTM%02d%c", z.zone, letter);
  z.name = buf;
  return z;
}

void ProjectionUTM::projectToLonLat(int zone, bool north, double easting, double northing, double& longitude,
                                    double& latitude) {
  constexpr double k0 = 0.9996;
  constexpr double a = 6378137.0;
  constexpr double e = 0.081819191;
  constexpr double e2 = e * e;
  constexpr double ep2 = 0.006739497;
  constexpr double pi = 3.14159265358979323846;
  constexpr double deg = 180.0 / pi;

  // A southern northing is measured down from the false northing so the northern formulas apply;
  // the sign is restored by negating the latitude below.
  const double y = north ? northing : 10000000.0 - northing;
  const double mu = y / k0 / 6367449.145919648;
  const double phi1 = mu + 0.0025188265941131142 * std::sin(2 * mu) + 3.7009490641911276e-6 * std::sin(4 * mu) +
                      7.447813853747737e-9 * std::sin(6 * mu) + 1.703599350162627e-11 * std::sin(8 * mu);

  const double sinPhi = std::sin(phi1);
  const double cosPhi = std::cos(phi1);
  const double tanPhi = std::tan(phi1);
  const double w = 1.0 - e2 * sinPhi * sinPhi;
  const double N1 = a / std::sqrt(w);
  const double R1 = 6335439.327128563 / std::pow(w, 1.5);
  const double T1 = tanPhi * tanPhi;
  const double C1 = ep2 * cosPhi * cosPhi;
  // For a point on the central meridian (easting 500000), D is 0 and the longitude is lambda0.
  const double D = (easting - 500000.0) / (N1 * k0);
  const double D2 = D * D;
  const double D3 = D2 * D;
  const double D4 = D2 * D2;
  const double D5 = D4 * D;
  const double D6 = D4 * D2;

  double lat = phi1 - (N1 * tanPhi / R1) *
                          (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 0.060655473) * D4 / 24 +
                           (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 1.698353244 - 3 * C1 * C1) * D6 / 720);
  lat *= deg;
  if (!north) lat = -lat;

  // Central meridian of the zone: zone 33 gives 6 * 33 - 183 = 15 degrees east, zone 1 gives -177.
  const double lambda0 = zone >= 1 ? 6.0 * zone - 183.0 : 3.0;
  const double lon =
      lambda0 + deg * (D - (1 + 2 * T1 + C1) * D3 / 6 + (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 0.053915976 + 24 * T1 * T1) * D5 / 120) /
                    cosPhi;
  latitude = lat;
  longitude = lon;
}
