/*
 * Keeps one process-wide registry of annotation categories behind a single mutex, built on first
 * use. Each public static method takes the lock and then calls a helper whose name ends in Locked;
 * these helpers expect the lock to be held already and must not take it again. refillFrom combines
 * several public calls, so it takes the lock once per call. The helpers keep the category list,
 * the name index and the layer list in step. The colour list is indexed by category position and
 * only ever grows, except in resetForTesting.
 */
#include "annotation/AnnotationCategories.h"

#include "annotation/IBurstSpaceAnnotations.h"
#include "annotation/JsonFile.h"
#include "model/CategoryPalette.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <unordered_map>

namespace {

// Position i of categoryNames_ is the category's index, and categoryColors_[i] is its colour. The
// colour list is never shorter than the category list, because every new category appends one
// colour.
struct Registry {
  std::mutex mutex;
  std::vector<AnnotationCategory> categoryNames_;
  std::vector<QColor> categoryColors_;
  std::vector<std::string> layerNames_;
  // Position of each registered category, so look-ups while colouring large
  // studies do not scan the list. Key: layer, '\0', category.
  std::unordered_map<std::string, int> indexByName_;
};

// Layer and category are joined with a NUL byte, so layer "ab" with category "c" and layer "a"
// with category "bc" give different keys. Plain concatenation would give "abc" for both.
std::string key(const AnnotationCategory& c) {
  std::string k;
  k.reserve(c.layer.size() + 1 + c.category.size());
  k.append(c.layer).push_back('\0');
  k.append(c.category);
  return k;
}

// Built on first use, so categories may be registered during static
// initialisation of other files.
Registry& registry() {
  // C++11 constructs a function-local static exactly once, even when several threads make the
  // first call at the same time.
  static Registry r;
  return r;
}

// Looks the key up in the hash index instead of scanning categoryNames_. Returns -1 for an unknown
// category.
int findCategoryLocked(const Registry& r, const AnnotationCategory& c) {
  const auto it = r.indexByName_.find(key(c));
  return it == r.indexByName_.end() ? -1 : it->second;
}

// Scans the list from the start, so a layer's number is its position in first-use order. When
// changeLayerName erases a layer, every later layer's number drops by one.
int findLayerLocked(const Registry& r, const std::string& layer) {
  for (size_t i = 0; i < r.layerNames_.size(); ++i)
    if (r.layerNames_[i] == layer) return static_cast<int>(i);
  return -1;
}

QColor nextColorLocked(const Registry& r) {
  qDebug() << "AnnotationCategories::nextColor";
  // Cycles by the number of colours held, not by the number of categories. With 3 colours held,
  // the next colour is palette entry 3 modulo kNumColors. clear() keeps the colours, so this count
  // keeps growing across clears.
  return CategoryPalette::colorAt(static_cast<int>(r.categoryColors_.size() % CategoryPalette::kNumColors));
}

// The layer check also runs for categories that are already known, so a known category's layer is
// added again if it is missing from the layer list. nextColorLocked must read the colour count
// before the push.
int findOrCreateLocked(Registry& r, const AnnotationCategory& c) {
  int index = findCategoryLocked(r, c);
  const bool isNew = index < 0;
  if (isNew) {
    r.categoryNames_.push_back(c);
    index = static_cast<int>(r.categoryNames_.size()) - 1;
    r.indexByName_.emplace(key(c), index);
  }
  if (findLayerLocked(r, c.layer) < 0) {
    std::cerr << "new layer: " << c.layer << std::endl;
    r.layerNames_.push_back(c.layer);
  }
  if (isNew) {
    qDebug() << "new annotation color";
    // The new colour goes to the end of the colour list. Look-ups read the colour at the
    // category's own position, and after a clear() that slot still holds the colour an earlier
    // category had there.
    r.categoryColors_.push_back(nextColorLocked(r));
  }
  return index;
}

void warnNotFound(const AnnotationCategory& c) {
  std::cerr << "warning: annotation category not found: " << c.toString() << std::endl;
}

// Returns false instead of warning, so each caller decides what to do. fromJson ignores the result
// because it has just registered the category.
bool setColorLocked(Registry& r, const AnnotationCategory& c, const QColor& color) {
  const int index = findCategoryLocked(r, c);
  if (index < 0) return false;
  r.categoryColors_[static_cast<size_t>(index)] = color;
  return true;
}

}  // namespace

int AnnotationCategories::findOrCreateCategoryName(AnnotationCategory const& category) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return findOrCreateLocked(r, category);
}

int AnnotationCategories::findCategoryName(AnnotationCategory const& category) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return findCategoryLocked(r, category);
}

int AnnotationCategories::findLayerNoByCategoryName(AnnotationCategory category) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return findLayerLocked(r, category.layer);
}

std::vector<AnnotationCategory> AnnotationCategories::getAllCategories() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.categoryNames_;
}

std::vector<AnnotationCategory> AnnotationCategories::getAllCategoriesSortedByDisplayText() {
  std::vector<AnnotationCategory> sorted = getAllCategories();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AnnotationCategory& a, const AnnotationCategory& b) { return a < b; });
  return sorted;
}

int AnnotationCategories::getNumLayers() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return static_cast<int>(r.layerNames_.size());
}

std::string AnnotationCategories::getLayerName(int index) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (index < 0 || static_cast<size_t>(index) >= r.layerNames_.size())
    throw std::out_of_range("layer index out of range");
  return r.layerNames_[static_cast<size_t>(index)];
}

std::vector<std::string> AnnotationCategories::getAllLayers() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.layerNames_;
}

QColor AnnotationCategories::getColorByCategoryName(AnnotationCategory const& category) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const int index = findCategoryLocked(r, category);
  if (index < 0) {
    warnNotFound(category);
    // An unknown category still gets a colour that can be drawn; this black is not stored
    // anywhere.
    return QColor(0, 0, 0, 255);
  }
  return r.categoryColors_[static_cast<size_t>(index)];
}

void AnnotationCategories::setColorByCategoryName(AnnotationCategory const& category, QColor const& color) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!setColorLocked(r, category, color)) warnNotFound(category);
}

QColor AnnotationCategories::getTextColorByCategoryName(AnnotationCategory const& category) {
  const QColor c = getColorByCategoryName(category);
  // Inverts each channel and forces alpha to 255, whatever the stored alpha is. For example, (200,
  // 50, 0) gives (55, 205, 255).
  return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue(), 255);
}

bool AnnotationCategories::isValidCategoryName(std::string const& name) {
  static const char* const kBlanks = " \t\n\v\f\r";
  const size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string::npos) return false;
  const size_t last = name.find_last_not_of(kBlanks);
  // Trimming is only for the check; the caller's text is left as it is. "  a,b " trims to "a,b"
  // and fails on the comma, an all-blank name fails at the npos test above, and " x " passes.
  const std::string trimmed = name.substr(first, last - first + 1);
  return trimmed.find_first_of(",\"") == std::string::npos;
}

void AnnotationCategories::changeLayerName(AnnotationCategory const& from, std::string const& newLayer,
                                           std::string const& newCategory) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const AnnotationCategory oldNames = from;  // the argument may be an entry we overwrite
  const int index = findCategoryLocked(r, oldNames);
  if (index < 0) return;
  const AnnotationCategory newNames(newLayer, newCategory);
  // The entry is overwritten in place, so its position, and with it its colour, stays the same.
  r.categoryNames_[static_cast<size_t>(index)] = newNames;
  // Rebuilt rather than patched: a rename onto names already registered leaves
  // two entries, and look-ups must keep finding the first.
  r.indexByName_.clear();
  for (size_t i = 0; i < r.categoryNames_.size(); ++i)
    r.indexByName_.emplace(key(r.categoryNames_[i]), static_cast<int>(i));
  if (findLayerLocked(r, newLayer) < 0) r.layerNames_.push_back(newLayer);
  // This is checked after the rename, so the renamed entry no longer counts for the old layer. If
  // the old and new layers are the same, the entry still counts and the layer stays.
  const bool oldLayerUsed =
      std::any_of(r.categoryNames_.begin(), r.categoryNames_.end(),
                  [&](const AnnotationCategory& c) { return c.layer == oldNames.layer; });
  if (!oldLayerUsed) {
    const int layerIndex = findLayerLocked(r, oldNames.layer);
    // Erasing a layer shifts the numbers of all later layers down by one.
    if (layerIndex >= 0) r.layerNames_.erase(r.layerNames_.begin() + layerIndex);
  }
}

void AnnotationCategories::clear() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.categoryNames_.clear();
  r.indexByName_.clear();
  r.layerNames_.clear();
}

void AnnotationCategories::refillFrom(std::vector<const IBurstSpaceAnnotations*> const& sets) {
  // Colours are saved by name before clear(), because categories are registered again in the sets'
  // order and would otherwise take the colour at their new position. Example: A has red at 0 and B
  // has blue at 1; if the sets hold only B, B becomes index 0 and reads red until the loop below
  // sets it back to blue.
  std::vector<std::pair<AnnotationCategory, QColor>> before;
  for (const AnnotationCategory& c : getAllCategories()) before.emplace_back(c, getColorByCategoryName(c));
  clear();
  for (const IBurstSpaceAnnotations* set : sets)
    for (int i = 0; i < set->getNumAnnotations(); ++i) {
      const BurstAnnotation* a = set->getAnnotation(i);
      findOrCreateCategoryName(AnnotationCategory(a->layer, a->category));
    }
  for (const auto& [c, color] : before)
    if (findCategoryName(c) >= 0) setColorByCategoryName(c, color);
}

void AnnotationCategories::resetForTesting() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.categoryNames_.clear();
  r.indexByName_.clear();
  r.layerNames_.clear();
  // With the colours gone too, the next new category starts again at palette entry 0.
  r.categoryColors_.clear();
}

QColor AnnotationCategories::nextColor() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return nextColorLocked(r);
}

// Entries are written in position order, so importing the file into an empty registry rebuilds the
// same order. HexRgb writes "#rrggbb", so alpha is not saved.
void AnnotationCategories::toJson(QJsonObject& object) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  QJsonArray categories;
  for (size_t i = 0; i < r.categoryNames_.size(); ++i) {
    QJsonObject entry;
    entry.insert("layer", QString::fromStdString(r.categoryNames_[i].layer));
    entry.insert("category", QString::fromStdString(r.categoryNames_[i].category));
    entry.insert("color", r.categoryColors_[i].name(QColor::HexRgb));
    categories.append(entry);
  }
  object.insert("version", QStringLiteral("1"));
  object.insert("annotation-categories", categories);
}

bool AnnotationCategories::fromJson(QJsonObject const& object, QString* error) {
  // Logs the reason, copies it to *error when a pointer is given, and returns false so each check
  // can return it directly.
  const auto refuse = [error](const char* reason) {
    qWarning() << reason;
    if (error) *error = QString::fromLatin1(reason);
    return false;
  };
  // All format checks run before the lock is taken and before anything changes, so a refused
  // object leaves the registry exactly as it was.
  if (!object.contains("version")) return refuse("unversioned json file");
  const QJsonValue version = object.value("version");
  if (!version.isString() || version.toString() != QLatin1String("1"))
    return refuse("no valid json content or unknown version");
  const QJsonValue list = object.value("annotation-categories");
  if (!list.isArray()) return refuse("could not find a valid json categories");
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // An element that is not an object only logs a warning; the import continues and still returns
  // true.
  for (const QJsonValue& element : list.toArray()) {
    if (!element.isObject()) {
      qWarning() << "no proper category definition";
      continue;
    }
    const QJsonObject entry = element.toObject();
    const AnnotationCategory category(entry.value("layer").toString().toStdString(),
                                      entry.value("category").toString().toStdString());
    // A new category first takes the next palette colour and then gets the file's colour. The
    // palette has still moved on by one entry.
    findOrCreateLocked(r, category);
    setColorLocked(r, category, QColor(entry.value("color").toString()));
  }
  return true;
}

bool AnnotationCategories::saveToFile(QString const& path, QString* error) {
  QJsonObject object;
  toJson(object);
  return JsonFile::writeObject(path, object, error);
}

bool AnnotationCategories::loadFromFile(QString const& path, QString* error) {
  QJsonObject object;
  QString reason;
  // Because of short-circuiting, fromJson runs only on a file that was read as a JSON object. Both
  // steps write their reason into the same string.
  if (!JsonFile::readStrictObject(path, object, &reason) || !fromJson(object, &reason)) {
    qWarning().noquote() << "Category file" << path << "not imported:" << reason;
    if (error) *error = reason;
    return false;
  }
  return true;
}
