#pragma once
// The process-wide table of the program's logical input fields by unified name, with each
// field's id and category; user interfaces group the fields by category from it.
#include <map>
#include <stdexcept>
#include <string>

#include "tabular/SynonymManager.h"

// A lookup of a name that the vocabulary does not know.
class FieldVocabularyException : private std::logic_error {
 public:
  explicit FieldVocabularyException(const std::string& what);
  ~FieldVocabularyException() override;
  using std::logic_error::what;
};

class FieldVocabulary {
 public:
  // Built during static initialisation and never changed afterwards, so any thread may read it.
  static const std::map<std::string, FieldDefinition> field_by_unified_name_;

  // The definition of a unified name; writes "'<name>' not defined in vocabulary" to standard
  // error and throws FieldVocabularyException with that text when the name is unknown.
  static FieldDefinition lookup(const std::string& unifiedName);
  // Whether the vocabulary knows the name (an absent name is an expected answer here).
  static bool contains(const std::string& unifiedName);

  // The display text of a category ("Timestamp"); empty for a number outside 0..22.
  static std::string categoryDisplayName(FieldDefinition::Field_Category category);
};
