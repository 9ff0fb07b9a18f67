/*
 * Keeps the category rename map in two maps: edits_, one record per initial category with its
 * current names, and initialByCurrent_, from every name seen as current, including each initial
 * name itself, back to its initial category. add is the one path that records; load_from feeds it
 * from an annotation set's initial and current names, from_json from a model file's object, and
 * to_json writes the records back. Both maps grow through emplace and are never erased, so a name
 * keeps the first initial category recorded for it, while a record's current names change with
 * each add.
 */
#include "annotation/AnnotationMapping.h"

#include "annotation/IBurstSpaceAnnotations.h"
#include "annotation/JsonFile.h"

#include <QJsonArray>

#include <iostream>
#include <stdexcept>

// Written by to_json and removed by clear_previous_versions.
const char* const AnnotationMapping::JSON_VERSION_KEY = "annotation-map-version";
const char* const AnnotationMapping::JSON_MAPPING_KEY = "annotation-map";

AnnotationMapping::AnnotationMapping() { std::cerr << "AnnotationMapping::AnnotationMapping" << std::endl; }

std::string AnnotationMapping::get_initial_category(std::string const& currentCategory) const {
  const auto it = initialByCurrent_.find(currentCategory);
  // The empty text stands for absent, which has_mapping relies on; add refuses empty names, so no
  // record maps to it.
  return it == initialByCurrent_.end() ? std::string() : it->second;
}

bool AnnotationMapping::has_mapping(std::string const& currentCategory) const {
  return !get_initial_category(currentCategory).empty();
}

// Searches edits_, whose keys are initial categories, so a layer is found only for a name that is
// itself an initial category.
std::string AnnotationMapping::get_current_layer(std::string const& name) const {
  const auto it = edits_.find(name);
  return it == edits_.end() ? std::string() : it->second.current_layer;
}

AnnotationEdit& AnnotationMapping::get_edits(std::string const& initialCategory) {
  const auto it = edits_.find(initialCategory);
  if (it == edits_.end()) throw std::logic_error("failed to retrieve edits: no such category");
  return it->second;
}

void AnnotationMapping::new_category(std::string const& category, std::string const& layer) {
  std::cerr << "AnnotationMapping::new_category" << std::endl;
  std::cerr << "cat: " << category << std::endl;
  // emplace leaves an existing record untouched; the initial name is also entered as its own
  // current name, so has_mapping recognises it.
  edits_.emplace(category, AnnotationEdit{category, layer, category, layer});
  initialByCurrent_.emplace(category, category);
}

void AnnotationMapping::add(std::string const& initialCategory, std::string const& initialLayer,
                            std::string const& currentCategory, std::string const& currentLayer) {
  if (initialCategory.empty()) throw std::logic_error("empty initial category");
  if (currentCategory.empty()) throw std::logic_error("empty current category");
  if (initialLayer.empty()) throw std::logic_error("empty initial layer");
  if (currentLayer.empty()) throw std::logic_error("empty current layer");

  // Example: on an empty map, add("seg1", "L1", "walk", "L2") creates the record seg1 = (seg1,
  // L1), then sets its current names to walk, L2 and maps walk and seg1 to seg1; repeating the
  // call passes both checks.
  if (has_mapping(currentCategory)) {
    const std::string recorded = get_initial_category(currentCategory);
    if (recorded != initialCategory) {
      std::cerr << recorded << "!=" << initialCategory << std::endl << to_string();
      throw std::logic_error("inconsistent initial categories");
    }
    const std::string layer = get_current_layer(currentCategory);
    if (!layer.empty() && layer != currentLayer) {
      std::cerr << layer << "!=" << currentLayer << std::endl << to_string();
      throw std::logic_error("inconsistent current layers");
    }
  } else {
    // When the initial category already has a record under another current name, this changes
    // nothing: after the example, add("seg1", "L1", "run", "L3") moves the record to run, L3 and
    // maps run to seg1, while walk still maps to seg1.
    new_category(initialCategory, initialLayer);
  }
  // Found in both branches: initialByCurrent_ only ever points to initial categories that have a
  // record.
  AnnotationEdit& edit = edits_.at(initialCategory);
  edit.current_category = currentCategory;
  edit.current_layer = currentLayer;
  initialByCurrent_.emplace(currentCategory, initialCategory);
}

void AnnotationMapping::load_from(IBurstSpaceAnnotations const* annotations) {
  const int n = annotations->getNumAnnotations();
  for (int i = 0; i < n; ++i) {
    const BurstAnnotation* a = annotations->getAnnotation(i);
    // Annotations without both initial names carry nothing to map and are skipped.
    if (a->initialCategory.empty() || a->initialLayer.empty()) continue;
    if (!has_mapping(a->category)) {
      add(a->initialCategory, a->initialLayer, a->category, a->layer);
    } else {
      // Unlike add, a conflict here only warns and loading continues; the message prints the
      // annotation's current category beside the recorded initial one.
      const std::string recorded = get_initial_category(a->category);
      if (recorded != a->initialCategory)
        std::cerr << "Warning: initial category mismatch: '" << recorded << "' vs '" << a->category << "'"
                  << std::endl;
    }
  }
}

std::vector<std::string> AnnotationMapping::initial_categories() const {
  std::vector<std::string> keys;
  keys.reserve(edits_.size());
  for (const auto& e : edits_) keys.push_back(e.first);
  return keys;
}

std::string AnnotationMapping::to_string() const {
  std::string s = "AnnotationMapping\n";
  for (const auto& e : edits_)
    s += e.first + ": (" + e.second.current_category + "," + e.second.current_layer + ")\n";
  for (const auto& r : initialByCurrent_) s += r.first + "->" + r.second + "\n";
  return s;
}

void AnnotationMapping::to_json(QJsonObject& object) const {
  QJsonArray list;
  for (const auto& e : edits_) {
    QJsonObject entry;
    entry.insert("initial-category", QString::fromStdString(e.second.initial_category));
    entry.insert("initial-layer", QString::fromStdString(e.second.initial_layer));
    entry.insert("current-category", QString::fromStdString(e.second.current_category));
    entry.insert("current-layer", QString::fromStdString(e.second.current_layer));
    list.append(entry);
  }
  // Written as the string "1", the only version from_json accepts.
  object.insert(JSON_VERSION_KEY, QStringLiteral("1"));
  object.insert(JSON_MAPPING_KEY, list);
}

void AnnotationMapping::clear_previous_versions(QJsonObject& object) {
  if (object.contains(JSON_VERSION_KEY)) {
    object.remove(JSON_VERSION_KEY);
    std::cerr << "previous version removed" << std::endl;
  }
  if (object.contains(JSON_MAPPING_KEY)) {
    object.remove(JSON_MAPPING_KEY);
    std::cerr << "previous mapping removed" << std::endl;
  }
}

bool AnnotationMapping::from_json(QJsonObject const& object) {
  // A missing key returns false without a message, unlike the other failures.
  if (!object.contains(JSON_VERSION_KEY)) return false;
  const QJsonValue version = object.value(JSON_VERSION_KEY);
  if (!version.isString() || version.toString() != QLatin1String("1")) {
    std::cerr << "invalid json content or unknown version" << std::endl;
    return false;
  }
  const QJsonValue list = object.value(JSON_MAPPING_KEY);
  if (!list.isArray()) {
    std::cerr << "no valid json categories found" << std::endl;
    return false;
  }
  // An element missing a field gives an empty name and add throws; records added before the
  // failing element stay.
  for (const QJsonValue& element : list.toArray()) {
    if (!element.isObject()) {
      std::cerr << "edit is not a proper json object" << std::endl;
      return false;
    }
    const QJsonObject entry = element.toObject();
    add(entry.value("initial-category").toString().toStdString(),
        entry.value("initial-layer").toString().toStdString(),
        entry.value("current-category").toString().toStdString(),
        entry.value("current-layer").toString().toStdString());
  }
  std::cerr << "read json:" << std::endl << to_string();
  return true;
}

bool AnnotationMapping::load_json(std::string const& path) {
  QJsonObject object;
  // The object is left untouched by from_json when the file cannot be read.
  if (!JsonFile::readObject(QString::fromStdString(path), object)) return false;
  return from_json(object);
}
