/*
 * Out-of-line destructors for the shape interfaces, a ring's point append that widens its bounds,
 * and checked access to and appending of attribute rows.
 */
#include "geodata/ShapeFile.h"

#include <algorithm>

ShapeFile::IShape::~IShape() = default;
ShapeFile::IPart::~IPart() = default;

void ShapeFile::Ring::add(const Vector4& p) {
  points.push_back(p);
  // Starting from DBL_MAX, the first point sets all four bounds.
  minX = std::min(minX, p.x);
  minY = std::min(minY, p.y);
  maxX = std::max(maxX, p.x);
  maxY = std::max(maxY, p.y);
}

const std::string* ShapeFile::fieldValue(size_t shapeIndex, size_t fieldIndex) const {
  if (shapeIndex >= rows.size() || fieldIndex >= rows[shapeIndex].size()) return nullptr;
  return &rows[shapeIndex][fieldIndex];
}

std::vector<std::string>& ShapeFile::addRow() {
  rows.emplace_back();
  // Reserving one slot per field avoids regrowth as values are pushed.
  rows.back().reserve(fieldInfos.size());
  return rows.back();
}
