#pragma once
#include "annotation/IBurstSpaceAnnotations.h"

// The annotation set handed out for a grouping without one: always empty, never needs
// saving, ignores every change. One process-wide instance exists (see mbstudy.h).
class BurstSpaceAnnotationsEmptyImpl : public IBurstSpaceAnnotations {
 public:
  BurstSpaceAnnotationsEmptyImpl();
  ~BurstSpaceAnnotationsEmptyImpl() override;
  BurstSpaceAnnotationsEmptyImpl(const BurstSpaceAnnotationsEmptyImpl&) = delete;
  BurstSpaceAnnotationsEmptyImpl& operator=(const BurstSpaceAnnotationsEmptyImpl&) = delete;

  void clearNeedsSaving() override;
  bool getNeedsSaving() const override;
  uint64_t getVersionCount() const override;
  int getNumAnnotations() const override;
  // std::out_of_range "not implemented" for every index.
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
  Identity identity_;
};
