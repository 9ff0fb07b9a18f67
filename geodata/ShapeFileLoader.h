#pragma once
// Loads shapefiles (".shp" with ".shx", ".dbf" and ".prj" beside it) with shapelib, and their
// projection files.
#include <functional>
#include <memory>
#include <string>

#include "geodata/ProjectionFile.h"
#include "geodata/ShapeFile.h"

class ShapeFileLoader {
 public:
  // Told every few thousand records how far the read is, in thousandths; it may throw to
  // stop the read (nothing is returned then).
  using Progress = std::function<void(int permille)>;

  // Throws UnsupportedShapeType or std::logic_error naming the problem.
  static std::unique_ptr<ShapeFile> load(const std::string& path, const Progress& progress = {});
  // The identity when the file is geographic or cannot be parsed; throws std::logic_error
  // "unsupported projection: <name>" for a projected system that names no UTM zone.
  static std::unique_ptr<ProjectionFile> loadPRJ(const std::string& path);
};
