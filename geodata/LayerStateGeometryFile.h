#pragma once
// The look of one geometry overlay as the user set it: per geometry (numbered in file order:
// folders, placemarks, geometries) a colour, a label, a tree-colouring and a highlighting bit;
// the distinct values of every field; the category colours of fields coloured by value.
#include <QColor>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "geodata/CategoryColors.h"
#include "geodata/GeometryBuilder.h"

class LayerStateGeometryFile {
 public:
  void attachTo(const GeometryBuilder::GeometryFile* file);
  void setShapeColor(int index, const QColor& color);
  void resetColors(const QColor& color);
  void setTreeColoringActive(int index);
  bool isTreeColoringActive(int index) const;
  bool isHighlightingActive(int index) const;
  void highlightByFieldValue(int field, std::string value);
  void colorByField(int field, CategoryColors::Scheme scheme);
  QColor getColor(int field, const std::string& value, const QColor& defaultColor);

  const GeometryBuilder::GeometryFile* geometryFile_ = nullptr;
  std::vector<std::string> fieldNames_;
  std::vector<std::set<std::string>> fieldValueSets_;
  std::map<int, CategoryColors> fieldColors_;
  std::vector<std::string> shapeTypes_;
  std::vector<QColor> shapeColors_;
  // Per geometry: its label (the placemark's name, or the coloured field's value after
  // colorByField).
  std::vector<std::string> shapeNames_;
  // Per geometry: its placemark's name, never changed by a colouring; the shape rows and the
  // colouring by name key on it.
  std::vector<std::string> placemarkNames_;
  std::vector<bool> treeColoring_;
  std::vector<bool> highlighting_;
};
