#pragma once
// Reads a location CSV file (comma-separated; a header naming "Feature", "Name", "Longitude" and
// "Latitude" among any others) into a ShapeFile of points, every column a text attribute.
#include <map>
#include <memory>
#include <string>

#include "geodata/ShapeFile.h"

class CsvLocationLoader {
 public:
  // Throws std::logic_error for a file that cannot be opened or a missing column,
  // std::out_of_range for a short row, std::invalid_argument / std::out_of_range "stod" for a
  // coordinate that is no number.
  std::unique_ptr<ShapeFile> load(const std::string& path);
  // The column of a header name; std::logic_error "column <name> not defined" when there is none.
  int pos_header(const std::string& name) const;

 private:
  const std::string featureHeader_ = "Feature";
  const std::string nameHeader_ = "Name";
  const std::string longitudeHeader_ = "Longitude";
  const std::string latitudeHeader_ = "Latitude";
  const std::string stringType_ = "string";
  const std::string doubleType_ = "double";
  const char separator_ = ',';
  std::map<std::string, int> headerColumns_;
};
