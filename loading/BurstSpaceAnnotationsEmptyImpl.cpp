/*
 * Implements the annotation set that holds nothing: every query reports no annotations, version 0
 * and nothing to save, and every change returns without effect. The only state is the identity
 * made once in the constructor, so callers can still tell this instance apart from others.
 */
#include "loading/BurstSpaceAnnotationsEmptyImpl.h"

#include <iostream>
#include <stdexcept>

// The identity is created once here and never replaced, so getIdentity returns the same reference
// for the object's whole lifetime.
BurstSpaceAnnotationsEmptyImpl::BurstSpaceAnnotationsEmptyImpl() : identity_(U_CreateIdentity()) {}
BurstSpaceAnnotationsEmptyImpl::~BurstSpaceAnnotationsEmptyImpl() = default;

void BurstSpaceAnnotationsEmptyImpl::clearNeedsSaving() {}
bool BurstSpaceAnnotationsEmptyImpl::getNeedsSaving() const { return false; }
uint64_t BurstSpaceAnnotationsEmptyImpl::getVersionCount() const { return 0; }
int BurstSpaceAnnotationsEmptyImpl::getNumAnnotations() const { return 0; }

// With getNumAnnotations at 0, no index is ever in range, so every call throws rather than
// returning a pointer.
BurstAnnotation const* BurstSpaceAnnotationsEmptyImpl::getAnnotation(int) const {
  throw std::out_of_range("not implemented");
}

// Unlike the other mutators, this one reports the dropped annotation on standard error, so a lost
// label shows up in the log.
void BurstSpaceAnnotationsEmptyImpl::addAnnotation(BurstAnnotation const&) {
  std::cerr << "BurstSpaceAnnotationsEmptyImpl::addAnnotation: do nothing!" << std::endl;
}

void BurstSpaceAnnotationsEmptyImpl::removeAnnotation(BurstAnnotation const*) {}
void BurstSpaceAnnotationsEmptyImpl::updateAnnotation(BurstAnnotation const*, AnnotationCategory const&) {}
void BurstSpaceAnnotationsEmptyImpl::changeAnnotationCategoryLayer(AnnotationCategory const&, std::string const&,
                                                                   std::string const&) {}
void BurstSpaceAnnotationsEmptyImpl::removeAllByCategoryPrefix(std::string const&) {}
void BurstSpaceAnnotationsEmptyImpl::removeAllByCategory(AnnotationCategory const&) {}
void BurstSpaceAnnotationsEmptyImpl::copyFrom(IBurstSpaceAnnotations const&) {}
void BurstSpaceAnnotationsEmptyImpl::removeAll() {}
Identity const& BurstSpaceAnnotationsEmptyImpl::getIdentity() const { return identity_; }
