#pragma once
#include "annotation/AnnotationCategory.h"
#include "annotation/BurstAnnotation.h"
#include "model/Identity.h"

#include <cstdint>
#include <string>

// The annotation set of one grouping. Every change raises the version count
// (observers compare it with the value they last saw) and sets the needs-saving
// flag, which only clearNeedsSaving clears. Used by one thread at a time.
class IBurstSpaceAnnotations {
 public:
  virtual ~IBurstSpaceAnnotations();

  virtual void clearNeedsSaving() = 0;
  virtual bool getNeedsSaving() const = 0;
  virtual uint64_t getVersionCount() const = 0;
  virtual int getNumAnnotations() const = 0;
  // index in 0 .. getNumAnnotations() - 1. The pointer stays valid until the next
  // change of the set.
  virtual BurstAnnotation const* getAnnotation(int index) const = 0;
  virtual void addAnnotation(BurstAnnotation const& annotation) = 0;
  // The annotation is found by address; std::logic_error "annotation not found"
  // when it is not an element of this set.
  virtual void removeAnnotation(BurstAnnotation const* annotation) = 0;
  // Sets layer and category of the annotation found by address; times,
  // granularity and initial names stay. Same error as removeAnnotation.
  virtual void updateAnnotation(BurstAnnotation const* annotation, AnnotationCategory const& category) = 0;
  // Renames every annotation of category `from`.
  virtual void changeAnnotationCategoryLayer(AnnotationCategory const& from, std::string const& newLayer,
                                             std::string const& newCategory) = 0;
  // Removes every annotation whose category name begins with prefix, in any layer.
  virtual void removeAllByCategoryPrefix(std::string const& prefix) = 0;
  virtual void removeAllByCategory(AnnotationCategory const& category) = 0;
  // Appends copies of the other set's annotations; this set keeps its identity.
  // The other set must not be this one.
  virtual void copyFrom(IBurstSpaceAnnotations const& other) = 0;
  virtual void removeAll() = 0;
  virtual Identity const& getIdentity() const = 0;
};
