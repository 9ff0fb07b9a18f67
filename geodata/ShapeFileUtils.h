#pragma once
#include <functional>
#include <memory>

#include "geodata/GeometryBuilder.h"
#include "geodata/ShapeFile.h"

class ShapeFileUtils {
 public:
  // One folder with the attribute fields; one placemark per shape with its values; each polygon
  // shape's rings sorted into outer rings and their holes by containment. Writes the
  // classification into the file's rings, so it runs once per file.
  // `progress`, when given, is told every few thousand shapes how far the conversion is, in
  // thousandths; it may throw to stop it.
  static std::unique_ptr<GeometryBuilder::GeometryFile> CreateGeometryFile(
      ShapeFile* file, const std::function<void(int permille)>& progress = {});

  // Classifies the rings of one polygon: a ring inside an even number of the others is an outer
  // ring, any other a hole of the ring that holds it directly. Rings of fewer than two points take
  // no part. Returns the outer rings in part order.
  static std::vector<ShapeFile::Ring*> classifyRings(ShapeFile::Polygon& polygon);
};
