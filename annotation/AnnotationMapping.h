#pragma once
#include <QJsonObject>
#include <QString>

#include <map>
#include <string>
#include <vector>

class IBurstSpaceAnnotations;

// What a segmentation node (its initial category) is called now.
struct AnnotationEdit {
  std::string initial_category;
  std::string initial_layer;
  std::string current_category;
  std::string current_layer;
};

// The category rename map: per initial category name (as the segmentation
// named its node) the current category and layer, so renames made in the
// burst view can be stored with the trained model and re-applied to the next
// prediction. Keyed by category name alone. Records are only added or updated.
class AnnotationMapping {
 public:
  static const char* const JSON_VERSION_KEY;  // "annotation-map-version"
  static const char* const JSON_MAPPING_KEY;  // "annotation-map"

  AnnotationMapping();

  // The initial category recorded for a current name, or the empty text.
  std::string get_initial_category(std::string const& currentCategory) const;
  bool has_mapping(std::string const& currentCategory) const;
  // current_layer of the record whose initial category is `name`, or empty.
  std::string get_current_layer(std::string const& name) const;
  // std::logic_error "failed to retrieve edits: no such category" when absent.
  AnnotationEdit& get_edits(std::string const& initialCategory);

  void new_category(std::string const& category, std::string const& layer);
  // Records one observed pair of names. std::logic_error for an empty name
  // ("empty initial category", "empty current category", "empty initial layer",
  // "empty current layer", checked in that order) and when the current name is
  // already recorded for another initial category ("inconsistent initial
  // categories") or another layer ("inconsistent current layers").
  void add(std::string const& initialCategory, std::string const& initialLayer,
           std::string const& currentCategory, std::string const& currentLayer);
  // Adds the names of the set's annotations that carry initial names.
  void load_from(IBurstSpaceAnnotations const* annotations);

  std::vector<std::string> initial_categories() const;
  std::string to_string() const;

  // Inserts the two map keys into a (model file's) object, replacing them.
  void to_json(QJsonObject& object) const;
  // Removes the two map keys from the object.
  static void clear_previous_versions(QJsonObject& object);
  // Adds the records of the object's map. False for a missing or wrong version,
  // a missing list or a non-object element (records before it stay); the
  // errors of add() pass to the caller.
  bool from_json(QJsonObject const& object);
  // from_json on the file's top-level object; false when it cannot be read.
  bool load_json(std::string const& path);

 private:
  std::map<std::string, AnnotationEdit> edits_;
  std::map<std::string, std::string> initialByCurrent_;
};
