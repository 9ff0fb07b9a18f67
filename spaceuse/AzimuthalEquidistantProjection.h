#pragma once
// The spherical azimuthal equidistant projection in which every space-use raster is computed,
// and the web-Mercator conversions that bring rasters onto the map.

struct AzimuthalEquidistantProjection {
  double lon0 = 0;  // centre, degrees
  double lat0 = 0;
  double radius = 6370997.0;

  // Degrees to metres east (x) and north (y) of the centre.
  void forward(double lon, double lat, double& x, double& y) const;
  // Metres to degrees; the centre itself has no defined latitude (NaN).
  void inverse(double x, double y, double& lon, double& lat) const;
};

namespace WebMercator {
double xFromLon(double lon);
double yFromLat(double lat);
double lonFromX(double x);
double latFromY(double y);
}  // namespace WebMercator
