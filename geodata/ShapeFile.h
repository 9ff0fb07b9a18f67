#pragma once
// A loaded shapefile (or location CSV): attribute fields, attribute values as text, and point and
// polygon shapes in longitude and latitude. Values are held row by row: shape i has row i.
#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct Vector4 {
  double x = 0, y = 0, z = 0, w = 0;
};

class UnsupportedShapeType : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ShapeFile {
 public:
  struct FieldInfo {
    int index = 0;
    std::string type;  // "string", "integer" or "double"
    std::string name;
  };

  struct IShape {
    virtual ~IShape();
  };
  struct IPart {
    virtual ~IPart();
  };

  struct Point : IShape {
    int coordinateType = 0;  // 0 XY, 1 XYZ, 2 XYZM
    double x = 0, y = 0, z = 0, m = 0;
  };

  struct Ring : IPart {
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    int coordinateType = 0;
    // The closing vertex that repeats the first stays.
    std::vector<Vector4> points;
    // The classification: 1 outer, 2 inner (0 before it ran, or for a ring too short to test).
    int type_ = 0;
    // How many of the polygon's other rings contain this one.
    int countInner = 0;
    // For an outer ring: its holes, the rings it holds directly.
    std::vector<Ring*> children;

    void add(const Vector4& p);
  };

  struct Polygon : IShape {
    std::vector<std::unique_ptr<IPart>> parts;
  };

  // The text of a value, or null when none is stored.
  const std::string* fieldValue(size_t shapeIndex, size_t fieldIndex) const;
  // Makes room for the values of one more shape's row.
  std::vector<std::string>& addRow();

  std::vector<FieldInfo> fieldInfos;
  // rows[shape][field]; a row may be shorter than the fields.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::unique_ptr<IShape>> shapes;
};
