#pragma once
#include "annotation/AnnotationCategory.h"

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <string>
#include <vector>

class IBurstSpaceAnnotations;

// The process-wide registry of annotation categories: every known category in
// registration order (its position is its index), the layer names in order of
// first use, and one colour per index. The burst view builds its buttons and
// rows from it, the map and reports colour by it.
//
// Colours belong to positions, not names: clear() forgets the categories and
// layers but keeps the colours, so registering the same categories again in the
// same order gives them the same colours.
//
// All operations take one lock, so a job thread may register categories while
// the GUI thread reads. Lists are therefore handed out as copies.
class AnnotationCategories {
 public:
  AnnotationCategories() = delete;

  // Index of the category, registering it (and its layer) when new; a new
  // category gets nextColor().
  static int findOrCreateCategoryName(AnnotationCategory const& category);
  // Index of the category or -1.
  static int findCategoryName(AnnotationCategory const& category);
  // Index of the category's layer in the layer list or -1.
  static int findLayerNoByCategoryName(AnnotationCategory category);

  static std::vector<AnnotationCategory> getAllCategories();
  // Ascending by "layer | category", byte-wise (upper case before lower case).
  static std::vector<AnnotationCategory> getAllCategoriesSortedByDisplayText();

  static int getNumLayers();
  // index in 0 .. getNumLayers() - 1; std::out_of_range otherwise.
  static std::string getLayerName(int index);
  static std::vector<std::string> getAllLayers();

  // Colour of a registered category; for an unknown one a warning on standard
  // error and opaque black.
  static QColor getColorByCategoryName(AnnotationCategory const& category);
  // Replaces the colour of a registered category; an unknown one only warns.
  static void setColorByCategoryName(AnnotationCategory const& category, QColor const& color);
  // The inverse of the category colour, opaque: readable on top of it.
  static QColor getTextColorByCategoryName(AnnotationCategory const& category);

  // Trimmed of blanks the name is not empty and holds neither ',' nor '"'
  // (the annotation CSV writes names unescaped between double quotes).
  static bool isValidCategoryName(std::string const& name);

  // Renames a registered category in place (it keeps its index and colour);
  // adds the new layer, drops the old one when no category uses it any more.
  // Does nothing for an unknown category. Callers refuse renames onto an
  // existing category before calling.
  static void changeLayerName(AnnotationCategory const& from, std::string const& newLayer,
                              std::string const& newCategory);

  // Forgets all categories and layers; colours stay with their positions.
  static void clear();
  // Empties the registry and registers the category of every annotation of the sets, in set
  // order; a category that was registered before keeps its colour.
  static void refillFrom(std::vector<const IBurstSpaceAnnotations*> const& sets);

  // Tests only: back to the state of a fresh process, colours included.
  static void resetForTesting();

  // The colour the next new category gets: palette entry (number of colours
  // held) modulo the palette size.
  static QColor nextColor();

  // The category file: {"version": "1", "annotation-categories": [{"layer",
  // "category", "color"}, ...]} in registration order.
  static void toJson(QJsonObject& object);
  // Merges a category file's object into the registry (no clear first): known
  // categories get the file's colour, new ones are appended. A missing or wrong
  // version or a missing list logs a warning, changes nothing and returns false
  // (the warning in *error when given).
  static bool fromJson(QJsonObject const& object, QString* error = nullptr);

  // Writes the category file through a temporary file renamed over `path`.
  // Returns false, with the reason in *error when given, when it cannot write.
  static bool saveToFile(QString const& path, QString* error = nullptr);
  // Reads a category file and merges it with fromJson. Returns false, with the
  // reason in *error when given, when the file cannot be read or is no valid
  // category file (cut off, not JSON, wrong version); nothing changes then.
  static bool loadFromFile(QString const& path, QString* error = nullptr);
};
