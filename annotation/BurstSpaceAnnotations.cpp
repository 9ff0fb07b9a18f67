/*
 * Keeps an owned vector of annotations together with a version counter and a needs-saving flag;
 * every method here that changes the vector ends in changed(), which raises both. Annotations are
 * handed out as pointers into the vector and found again by address, so any add or remove can
 * invalidate pointers taken earlier. The builder at the end merges consecutive annotations with
 * the same names and granularity into one before storing them.
 */
#include "annotation/BurstSpaceAnnotations.h"

#include <iostream>
#include <stdexcept>

BurstSpaceAnnotations::BurstSpaceAnnotations(std::vector<BurstAnnotation> annotations)
    : identity_(U_CreateIdentity()), annotations_(std::move(annotations)) {
  std::cerr << "BurstSpaceAnnotations" << std::endl;
}

BurstSpaceAnnotations::~BurstSpaceAnnotations() { std::cerr << "~BurstSpaceAnnotations" << std::endl; }

std::unique_ptr<BurstSpaceAnnotations> BurstSpaceAnnotations::createEmpty() {
  return std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>());
}

// The counter grows by the number of edits, not by one per call; clearNeedsSaving resets only the
// flag, never the count.
void BurstSpaceAnnotations::changed(uint64_t steps) {
  versionCount_ += steps;
  needsSaving_ = true;
}

// Matches by address, not by content, so an equal copy held elsewhere is not found and throws.
size_t BurstSpaceAnnotations::indexOf(BurstAnnotation const* annotation) const {
  for (size_t i = 0; i < annotations_.size(); ++i)
    if (&annotations_[i] == annotation) return i;
  throw std::logic_error("annotation not found");
}

void BurstSpaceAnnotations::clearNeedsSaving() { needsSaving_ = false; }

bool BurstSpaceAnnotations::getNeedsSaving() const { return needsSaving_; }

uint64_t BurstSpaceAnnotations::getVersionCount() const { return versionCount_; }

int BurstSpaceAnnotations::getNumAnnotations() const { return static_cast<int>(annotations_.size()); }

// No range check: index must lie in [0, getNumAnnotations()).
BurstAnnotation const* BurstSpaceAnnotations::getAnnotation(int index) const {
  return &annotations_[static_cast<size_t>(index)];
}

void BurstSpaceAnnotations::addAnnotation(BurstAnnotation const& annotation) {
  // Copy first: the argument may point into this set, which push_back may move.
  BurstAnnotation copy(annotation);
  annotations_.push_back(std::move(copy));
  changed();
}

void BurstSpaceAnnotations::removeAnnotation(BurstAnnotation const* annotation) {
  const size_t i = indexOf(annotation);
  annotations_.erase(annotations_.begin() + static_cast<std::ptrdiff_t>(i));
  changed();
}

void BurstSpaceAnnotations::updateAnnotation(BurstAnnotation const* annotation,
                                             AnnotationCategory const& category) {
  const size_t i = indexOf(annotation);
  const AnnotationCategory c = category;  // the argument may alias the annotation's names
  annotations_[i].layer = c.layer;
  annotations_[i].category = c.category;
  changed();
}

void BurstSpaceAnnotations::changeAnnotationCategoryLayer(AnnotationCategory const& from,
                                                          std::string const& newLayer,
                                                          std::string const& newCategory) {
  // Both name pairs are copied before the loop. from may refer to the names of an annotation in
  // this set, which the first match would overwrite, and later matches would then be missed.
  const AnnotationCategory oldNames = from;
  const AnnotationCategory newNames(newLayer, newCategory);
  uint64_t count = 0;
  for (auto& a : annotations_) {
    if (a.layer == oldNames.layer && a.category == oldNames.category) {
      a.layer = newNames.layer;
      a.category = newNames.category;
      ++count;
    }
  }
  // Example: three matching annotations raise the version by 3; no match leaves the version and
  // the flag untouched.
  if (count > 0) changed(count);
}

namespace {
template <typename Remove>
bool removeIf(std::vector<BurstAnnotation>& annotations, Remove remove) {
  // Builds a new vector of the kept annotations in their order and moves it in only when at least
  // one was dropped, so callers bump the version only on a real change.
  std::vector<BurstAnnotation> kept;
  kept.reserve(annotations.size());
  for (auto& a : annotations)
    if (!remove(a)) kept.push_back(a);
  if (kept.size() == annotations.size()) return false;
  annotations = std::move(kept);
  return true;
}
}  // namespace

void BurstSpaceAnnotations::removeAllByCategoryPrefix(std::string const& prefix) {
  const std::string p = prefix;
  // Matches on the category alone, across all layers. An empty prefix removes everything, and a
  // category shorter than the prefix never matches.
  if (removeIf(annotations_, [&](const BurstAnnotation& a) { return a.category.compare(0, p.size(), p) == 0; }))
    changed();
}

void BurstSpaceAnnotations::removeAllByCategory(AnnotationCategory const& category) {
  const AnnotationCategory c = category;
  if (removeIf(annotations_, [&](const BurstAnnotation& a) { return a.layer == c.layer && a.category == c.category; }))
    changed();
}

void BurstSpaceAnnotations::copyFrom(IBurstSpaceAnnotations const& other) {
  // The count is taken once and each annotation copied before it is added, so
  // copying a set into itself doubles it instead of reading freed memory.
  const int n = other.getNumAnnotations();
  // Each add calls changed(), so the version rises by n.
  for (int i = 0; i < n; ++i) {
    BurstAnnotation copy(*other.getAnnotation(i));
    addAnnotation(copy);
  }
}

void BurstSpaceAnnotations::removeAll() {
  // An empty set stays as it is and is not marked as needing saving.
  if (annotations_.empty()) return;
  annotations_.clear();
  changed();
}

Identity const& BurstSpaceAnnotations::getIdentity() const { return identity_; }

// Stores the run collected so far; a pending run is not in annotations_ until this runs.
void BurstSpaceAnnotationsBuilder::finishPending() {
  if (!pending_) return;
  annotations_.emplace_back(pendingLayer_, pendingCategory_, pendingStart_, pendingEnd_, pendingGranularity_);
  pending_ = false;
}

void BurstSpaceAnnotationsBuilder::add(BurstAnnotation annotation) {
  // Example: A[0,10], then A[10,20], then B[20,30] give A[0,20] and a pending B[20,30]. A merged
  // run keeps its first start and takes the end of the last one added, whatever gap lies between
  // them.
  if (pending_ && pendingLayer_ == annotation.layer && pendingCategory_ == annotation.category &&
      pendingGranularity_ == annotation.granularity) {
    pendingEnd_ = annotation.end;
    return;
  }
  finishPending();
  pending_ = true;
  pendingGranularity_ = annotation.granularity;
  // The names are moved out of the by-value parameter, which is not used afterwards.
  pendingLayer_ = std::move(annotation.layer);
  pendingCategory_ = std::move(annotation.category);
  pendingStart_ = annotation.start;
  pendingEnd_ = annotation.end;
}
