#pragma once
#include "annotation/IBurstSpaceAnnotations.h"

#include <memory>
#include <vector>

// The annotation set of one grouping: annotations in insertion order (never
// sorted), an identity drawn at construction, a version count and a
// needs-saving flag. No locking: one thread at a time uses a set.
class BurstSpaceAnnotations : public IBurstSpaceAnnotations {
 public:
  // Copies the annotations in order; new identity, version 0, not needing saving.
  explicit BurstSpaceAnnotations(std::vector<BurstAnnotation> annotations);
  ~BurstSpaceAnnotations() override;

  BurstSpaceAnnotations(const BurstSpaceAnnotations&) = delete;
  BurstSpaceAnnotations& operator=(const BurstSpaceAnnotations&) = delete;

  // An empty set with a new identity.
  static std::unique_ptr<BurstSpaceAnnotations> createEmpty();

  void clearNeedsSaving() override;
  bool getNeedsSaving() const override;
  uint64_t getVersionCount() const override;
  int getNumAnnotations() const override;
  BurstAnnotation const* getAnnotation(int index) const override;
  void addAnnotation(BurstAnnotation const& annotation) override;
  void removeAnnotation(BurstAnnotation const* annotation) override;
  void updateAnnotation(BurstAnnotation const* annotation, AnnotationCategory const& category) override;
  void changeAnnotationCategoryLayer(AnnotationCategory const& from, std::string const& newLayer,
                                     std::string const& newCategory) override;
  void removeAllByCategoryPrefix(std::string const& prefix) override;
  void removeAllByCategory(AnnotationCategory const& category) override;
  void copyFrom(IBurstSpaceAnnotations const& other) override;
  void removeAll() override;
  Identity const& getIdentity() const override;

 private:
  void changed(uint64_t steps = 1);
  size_t indexOf(BurstAnnotation const* annotation) const;  // throws when absent

  Identity identity_;
  std::vector<BurstAnnotation> annotations_;
  bool needsSaving_ = false;
  uint64_t versionCount_ = 0;
};

// Turns a stream of per-burst labels into intervals: consecutive annotations
// with equal layer, category and granularity merge into one from the first
// start to the last end. The fields are public because loaders close a pending
// run themselves (an unlabelled burst, the end of the input).
struct BurstSpaceAnnotationsBuilder {
  void add(BurstAnnotation annotation);
  // Moves a pending annotation into the finished list and clears the pending
  // state; does nothing when none is pending.
  void finishPending();

  bool pending_ = false;
  BurstAnnotation::AnnotationGranularity pendingGranularity_ = BurstAnnotation::GRANULARITY_BURST;
  std::string pendingLayer_;
  std::string pendingCategory_;
  int64_t pendingStart_ = 0;
  int64_t pendingEnd_ = 0;
  std::vector<BurstAnnotation> annotations_;  // finished intervals, in order
};
