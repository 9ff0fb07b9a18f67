#pragma once
// Reads a GeoJSON feature collection of points: every feature a "Feature" with a "Point" of
// exactly three coordinates. Properties become text fields (the union of all names, byte-wise
// ascending); a numeric "time" property is also the placemark's time in ms since 1970.
#include <memory>
#include <stdexcept>
#include <string>

#include "geodata/GeometryBuilder.h"

class UnhandledGeoJsonTag : public std::logic_error {
 public:
  // what() is the context, ":" and the detail.
  UnhandledGeoJsonTag(const std::string& context, const std::string& detail);
};

// The file cannot be opened or is not JSON; the text names the file and the reason.
class GeoJsonReadError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class GeoJsonReader {
 public:
  std::unique_ptr<GeometryBuilder::GeometryFile> read(const std::string& path);
};
