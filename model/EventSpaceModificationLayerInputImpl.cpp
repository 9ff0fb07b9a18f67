/*
 * Bottom layer of the stack, answering every query from the event space. Longitude, latitude and
 * timestamp values are read straight from the space's arrays. Everything else goes through access,
 * which keeps up to eight EventSpaceAttributeAccess objects keyed by attribute and by the space's
 * auxiliary version. A slot change therefore makes old entries miss instead of reading through
 * outdated slot indexes.
 */
#include "model/EventSpaceModificationLayerInputImpl.h"

#include <iostream>

#include "model/Attribute.h"
#include "model/vocabulary.h"

EventSpaceModificationLayerInputImpl::EventSpaceModificationLayerInputImpl(EventSpace* eventSpace)
    : eventSpace_(eventSpace), cacheToken_(EventSpaceModificationLayerCacheToken::make()) {
  std::cerr << "EventSpaceModificationLayerInputImpl: eventSpace=" << static_cast<const void*>(eventSpace)
            << ", initial cache token: " << cacheToken_ << std::endl;
}

const std::string& EventSpaceModificationLayerInputImpl::getName() const {
  static const std::string name("Input");
  return name;
}

int EventSpaceModificationLayerInputImpl::getNumEvents() { return eventSpace_->getNumEvents(); }

const EventSpaceAttributeAccess& EventSpaceModificationLayerInputImpl::access(const Attribute* attribute) {
  const uint64_t version = eventSpace_->getAuxiliaryVersion();
  for (CachedAccess& c : cache_) {
    // An entry matches only for the same attribute and the current version; entries never filled
    // have no access and never match.
    if (c.attribute == attribute && c.version == version && c.access) return *c.access;
  }
  // On a miss the entries are overwritten in turn, whether or not they were used recently, so a
  // reference handed out earlier stays valid only until later misses wrap round to its entry.
  CachedAccess& c = cache_[nextSlot_];
  nextSlot_ = (nextSlot_ + 1) % cache_.size();
  c.attribute = attribute;
  c.version = version;
  // emplace destroys any previous access in the entry before building the new one.
  c.access.emplace(eventSpace_, attribute);
  return *c.access;
}

double EventSpaceModificationLayerInputImpl::getDoubleAttributeValue(const DoubleAttribute* attribute, int event) {
  // The fixes' own coordinates are the hot path of every track paint.
  if (attribute == &vocabulary::longitude) return eventSpace_->getEvents()[size_t(event)]->longitude;
  if (attribute == &vocabulary::latitude) return eventSpace_->getEvents()[size_t(event)]->latitude;
  return access(attribute).getDoubleAttributeValue(event);
}

int64_t EventSpaceModificationLayerInputImpl::getTimestampAttributeValue(const TimestampAttribute* attribute,
                                                                         int event) {
  // Skips the cache search for the space's own timestamps, which are read for every event.
  if (attribute == &vocabulary::timestamp) return eventSpace_->getTimestamps()[size_t(event)];
  return access(attribute).getTimestampAttributeValue(event);
}

int64_t EventSpaceModificationLayerInputImpl::getInt64AttributeValue(const Int64Attribute* attribute, int event) {
  // Int64 reads share the access's timestamp path, so doubles are truncated and saturated.
  return access(attribute).getInt64AttributeValue(event);
}

bool EventSpaceModificationLayerInputImpl::isAttributeAvailable(const Attribute* attribute) {
  return access(attribute).isAttributeAvailable();
}

int64_t EventSpaceModificationLayerInputImpl::getInt64AttributeMin(const Int64Attribute* attribute) {
  return access(attribute).getInt64AttributeMin();
}

int64_t EventSpaceModificationLayerInputImpl::getInt64AttributeMax(const Int64Attribute* attribute) {
  return access(attribute).getInt64AttributeMax();
}

double EventSpaceModificationLayerInputImpl::getDoubleAttributeMin(const DoubleAttribute* attribute) {
  return access(attribute).getDoubleAttributeMin();
}

double EventSpaceModificationLayerInputImpl::getDoubleAttributeMax(const DoubleAttribute* attribute) {
  return access(attribute).getDoubleAttributeMax();
}

int64_t EventSpaceModificationLayerInputImpl::getTimestampAttributeMin(const TimestampAttribute* attribute) {
  return access(attribute).getTimestampAttributeMin();
}

int64_t EventSpaceModificationLayerInputImpl::getTimestampAttributeMax(const TimestampAttribute* attribute) {
  return access(attribute).getTimestampAttributeMax();
}
