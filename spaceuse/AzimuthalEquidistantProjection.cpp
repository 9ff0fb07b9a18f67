/*
 * Implements the spherical azimuthal equidistant projection around (lon0, lat0) with the given
 * radius, plus plain degree/metre conversions for the web-Mercator plane. forward gives each point
 * its great-circle distance from the centre as its distance from the origin, and inverse undoes
 * it.
 */
#include "spaceuse/AzimuthalEquidistantProjection.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDeg = M_PI / 180.0;
constexpr double kHalfCircumference = 20037508.34;
}  // namespace

void AzimuthalEquidistantProjection::forward(double lon, double lat, double& x, double& y) const {
  const double phi0 = lat0 * kDeg, phi = lat * kDeg, dl = (lon - lon0) * kDeg;
  const double sp0 = std::sin(phi0), cp0 = std::cos(phi0), sp = std::sin(phi), cp = std::cos(phi);
  const double cdl = std::cos(dl);
  // Rounding takes the cosine a hair above 1 at and beside the centre; acos would give NaN.
  const double cosc = std::clamp(sp0 * sp + cp0 * cp * cdl, -1.0, 1.0);
  const double c = std::acos(cosc);
  // At the centre c is 0 and c/sin c would be 0/0, so k = 0 puts the point at the origin. Example:
  // at 90° of arc, k = π/2, so the point lies radius·π/2 from the origin, its distance along the
  // sphere.
  const double k = c == 0 ? 0 : c / std::sin(c);
  x = radius * k * cp * std::sin(dl);
  y = radius * k * (cp0 * sp - sp0 * cp * cdl);
}

void AzimuthalEquidistantProjection::inverse(double x, double y, double& lon, double& lat) const {
  const double xi = x / radius, eta = y / radius;
  const double c = std::sqrt(xi * xi + eta * eta);
  const double phi0 = lat0 * kDeg;
  const double sc = std::sin(c), cc = std::cos(c);
  lat = std::asin(cc * std::sin(phi0) + eta * sc * std::cos(phi0) / c) / kDeg;
  lon = lon0 + std::atan2(xi * sc, c * std::cos(phi0) * cc - eta * std::sin(phi0) * sc) / kDeg;
}

namespace WebMercator {
// Longitude 180 maps to the half circumference and 0 to 0.
double xFromLon(double lon) { return kHalfCircumference * lon / 180.0; }
double yFromLat(double lat) {
  // Latitude 0 gives log(tan 45°) = 0, so y = 0; north is positive.
  return std::log(std::tan((90.0 + lat) * M_PI / 360.0)) / 0.017453292519943295 * kHalfCircumference / 180.0;
}
double lonFromX(double x) { return x * 180.0 / kHalfCircumference; }
double latFromY(double y) { return (360.0 / M_PI) * std::atan(std::exp(y * M_PI / kHalfCircumference)) - 90.0; }
}  // namespace WebMercator
