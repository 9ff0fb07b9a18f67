#pragma once
#include <ostream>
#include <string>

// The full name of an annotation category: the same category name in two layers
// names two different categories.
struct AnnotationCategory {
  std::string layer;
  std::string category;

  AnnotationCategory() = default;
  AnnotationCategory(std::string layer_, std::string category_)
      : layer(std::move(layer_)), category(std::move(category_)) {}

  // "layer | category", the form the dialogs, the burst view and legends show.
  std::string displayText() const { return layer + " | " + category; }

  // "[AnnotationCategory, layer=<layer>, category=<category>]" for traces.
  std::string toString() const;

  bool operator==(const AnnotationCategory& o) const {
    return layer == o.layer && category == o.category;
  }
  bool operator!=(const AnnotationCategory& o) const { return !(*this == o); }
  // Orders by display text, byte-wise (upper case before lower case).
  bool operator<(const AnnotationCategory& o) const { return displayText() < o.displayText(); }
};

std::ostream& operator<<(std::ostream& os, const AnnotationCategory& c);
