/*
 * Gives an annotation category its trace text and a stream operator that prints the same text.
 */
#include "annotation/AnnotationCategory.h"

std::string AnnotationCategory::toString() const {
  return "[AnnotationCategory, layer=" + layer + ", category=" + category + "]";
}

std::ostream& operator<<(std::ostream& os, const AnnotationCategory& c) { return os << c.toString(); }
