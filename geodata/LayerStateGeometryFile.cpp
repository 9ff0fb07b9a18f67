/*
 * Holds per-geometry display state for one geometry file: a type label, colour, name, placemark
 * name, a tree-colouring flag and a highlighting flag, kept in vectors indexed by a geometry's
 * position across all folders and placemarks in file order. attachTo fills these vectors and the
 * per-field sets of distinct values, so it must run before the other methods.
 * highlightByFieldValue and colorByField walk the same order through forEachPlacemark, so their
 * index matches the one attachTo appended. Colour schemes are kept per field, and index arguments
 * are not range-checked.
 */
#include "geodata/LayerStateGeometryFile.h"

#include <algorithm>
#include <iostream>

namespace {
// A placemark with fewer values than its folder has fields reads the missing ones as empty.
const std::string& valueOf(const GeometryBuilder::Placemark& p, int field) {
  static const std::string empty;
  // A negative field also reads as empty; with three fields and two values, field 2 gives the
  // empty string.
  return field >= 0 && size_t(field) < p.fieldValues.size() ? p.fieldValues[size_t(field)] : empty;
}

template <class F>
void forEachPlacemark(const GeometryBuilder::GeometryFile* file, F&& f) {
  if (!file) return;
  // g is the index of the placemark's first geometry: a placemark with two geometries gets 0, and
  // the next one gets 2.
  size_t g = 0;
  for (const auto& folder : file->folders)
    for (const auto& placemark : folder->placemarks) {
      f(*placemark, g);
      g += placemark->geometries.size();
    }
}
}  // namespace

void LayerStateGeometryFile::attachTo(const GeometryBuilder::GeometryFile* file) {
  std::cerr << "LayerStateGeometryFile::attachTo: " << static_cast<const void*>(file) << std::endl;
  geometryFile_ = file;
  if (!file) return;
  // Starts from any sets already present and grows to the largest field count of any folder.
  size_t fieldCount = fieldValueSets_.size();
  for (const auto& folder : file->folders) {
    // Names are appended folder after folder, while value sets go by field position: folders with
    // 2 and 3 fields give 5 names and 3 sets, and field 1 of both folders shares set 1.
    for (const auto& f : folder->fieldInfos) fieldNames_.push_back(f.name);
    fieldCount = std::max(fieldCount, folder->fieldInfos.size());
  }
  // One set per field even when no placemark has a value, so colouring a field reads nothing
  // beyond the list.
  fieldValueSets_.resize(fieldCount);
  for (const auto& folder : file->folders) {
    for (const auto& placemark : folder->placemarks) {
      for (size_t k = 0; k < folder->fieldInfos.size(); ++k) fieldValueSets_[k].insert(valueOf(*placemark, int(k)));
      for (const auto& geometry : placemark->geometries) {
        // Types are tried in the order polygon, line string, point; any other geometry is labelled
        // with an empty string.
        const char* type = dynamic_cast<const GeometryBuilder::Polygon*>(geometry.get())      ? "Polygon"
                           : dynamic_cast<const GeometryBuilder::LineString*>(geometry.get()) ? "Line String"
                           : dynamic_cast<const GeometryBuilder::Point*>(geometry.get())      ? "Point"
                                                                                              : "";
        shapeTypes_.push_back(type);
        // Each geometry starts opaque black, with the placemark's name as its shape name until
        // colorByField replaces it.
        shapeColors_.push_back(QColor(0, 0, 0, 255));
        shapeNames_.push_back(placemark->name);
        placemarkNames_.push_back(placemark->name);
        treeColoring_.push_back(false);
        highlighting_.push_back(false);
      }
    }
  }
}

// The index is not checked against the number of geometries; the same holds for the flag accessors
// below.
void LayerStateGeometryFile::setShapeColor(int index, const QColor& color) { shapeColors_[size_t(index)] = color; }

void LayerStateGeometryFile::resetColors(const QColor& color) {
  // Field colour schemes are kept, so getColor still answers after a reset.
  for (QColor& c : shapeColors_) c = color;
  treeColoring_.assign(treeColoring_.size(), false);
  highlighting_.assign(highlighting_.size(), false);
}

void LayerStateGeometryFile::setTreeColoringActive(int index) { treeColoring_[size_t(index)] = true; }
bool LayerStateGeometryFile::isTreeColoringActive(int index) const { return treeColoring_[size_t(index)]; }
bool LayerStateGeometryFile::isHighlightingActive(int index) const { return highlighting_[size_t(index)]; }

void LayerStateGeometryFile::highlightByFieldValue(int field, std::string value) {
  forEachPlacemark(geometryFile_, [&](const GeometryBuilder::Placemark& p, size_t g) {
    const bool match = valueOf(p, field) == value;
    // Every geometry is set to match or cleared, so each call replaces the previous highlighting
    // instead of adding to it.
    for (size_t i = 0; i < p.geometries.size(); ++i) highlighting_[g + i] = match;
  });
}

void LayerStateGeometryFile::colorByField(int field, CategoryColors::Scheme scheme) {
  std::cerr << "LayerStateGeometryFile::colorByField" << std::endl;
  CategoryColors colors(scheme);
  // Only prints each distinct value of the field with its colour to the error stream; it changes
  // nothing.
  if (field >= 0 && size_t(field) < fieldValueSets_.size()) {
    int position = 0;
    for (const std::string& value : fieldValueSets_[size_t(field)])
      std::cerr << position++ << ", " << colors.getColor(value).rgba() << std::endl;
  }
  // Replaces any earlier scheme for the field; an out-of-range field is stored too and colours
  // every geometry by the empty value.
  CategoryColors& stored = fieldColors_.insert_or_assign(field, colors).first->second;
  forEachPlacemark(geometryFile_, [&](const GeometryBuilder::Placemark& p, size_t g) {
    const std::string& value = valueOf(p, field);
    const QColor color = stored.getColor(value);
    for (size_t i = 0; i < p.geometries.size(); ++i) {
      shapeColors_[g + i] = color;
      // The shape name becomes the field value, and the tree-colouring flag marks the geometry as
      // coloured by this field.
      shapeNames_[g + i] = value;
      treeColoring_[g + i] = true;
    }
  });
}

QColor LayerStateGeometryFile::getColor(int field, const std::string& value, const QColor& defaultColor) {
  const auto it = fieldColors_.find(field);
  // A field never passed to colorByField gets the default colour.
  return it == fieldColors_.end() ? defaultColor : it->second.getColor(value);
}
