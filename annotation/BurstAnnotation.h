#pragma once
#include "annotation/AnnotationCategory.h"

#include <cstdint>
#include <string>

// One annotated interval of a grouping's sensor time line.
class BurstAnnotation {
 public:
  // What start and end point at.
  enum AnnotationGranularity : int32_t {
    // start: start time of the first annotated burst, end: start time of the
    // last annotated burst (equal for a single burst).
    GRANULARITY_BURST = 0,
    // Exact times of the first and last annotated sample.
    GRANULARITY_SAMPLE = 1,
    // Free times; every sample between them is covered.
    GRANULARITY_TIMESTAMP = 2,
  };

  BurstAnnotation(std::string layer_, std::string category_, int64_t start_, int64_t end_,
                  AnnotationGranularity granularity_)
      : granularity(granularity_),
        layer(std::move(layer_)),
        category(std::move(category_)),
        start(start_),
        end(end_) {}
  BurstAnnotation(const BurstAnnotation&) = default;
  BurstAnnotation& operator=(const BurstAnnotation&) = default;
  BurstAnnotation(BurstAnnotation&&) = default;
  BurstAnnotation& operator=(BurstAnnotation&&) = default;

  AnnotationCategory getCategory() const { return AnnotationCategory(layer, category); }

  AnnotationGranularity granularity;
  std::string layer;
  std::string category;
  // The names a segmentation node had when it produced this annotation; empty for
  // every other producer. Renames leave them alone, so the rename map can tell
  // which node an annotation came from.
  std::string initialLayer;
  std::string initialCategory;
  int64_t start;  // ms since 1970-01-01 UTC
  int64_t end;    // ms since 1970-01-01 UTC
};
