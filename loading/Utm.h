#pragma once
// UTM zones and the inverse UTM projection on WGS84, for positions given as easting and
// northing in input files.
#include <iosfwd>
#include <string>

// A UTM zone as read from a zone text such as "33U": zone number and hemisphere.
struct ZoneUTM {
  std::string name;  // "UTM%02d%c" of zone number and letter
  int zone = 0;
  bool north = true;

  // The letter is the last character, the zone number the rest (base 10, std::stoi rules:
  // std::invalid_argument for an empty text or a number that is missing).
  // mgrs true: latitude bands "A" to "M" are south, "N" to "Z" north; mgrs false: "N"
  // north, "S" south. Any other letter is north, with a warning on `log`.
  static ZoneUTM as_utm_zone(const std::string& text, bool mgrs, std::ostream& log);
  static ZoneUTM as_utm_zone(const std::string& text, bool mgrs);  // warnings to standard error
};

class ProjectionUTM {
 public:
  // Inverse Transverse Mercator (Snyder's series) on WGS84: easting and northing in metres
  // (false easting 500000, false northing 10000000 in the south) to degrees.
  static void projectToLonLat(int zone, bool north, double easting, double northing, double& longitude,
                              double& latitude);
};
