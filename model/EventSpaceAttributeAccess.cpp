/*
 * Reads one attribute of an event space, chosen once at construction. The constructor sorts the
 * attribute into timestamp, longitude, latitude or other by identity, and looks up its auxiliary
 * slot. Each getter then switches on that kind. Built-in kinds read the space's timestamps, events
 * and bounding box. Other attributes read the slot's value, minimum, maximum and property tables,
 * and a missing slot throws std::logic_error.
 */
#include "model/EventSpaceAttributeAccess.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "model/Attribute.h"
#include "model/vocabulary.h"

EventSpaceAttributeAccess::EventSpaceAttributeAccess(const EventSpace* eventSpace, const Attribute* attribute)
    : kind_(kOther), slot_(-1), eventSpace_(eventSpace), attribute_(attribute) {
  if (attribute == static_cast<const Attribute*>(&vocabulary::timestamp))
    kind_ = kTimestamp;
  else if (attribute == static_cast<const Attribute*>(&vocabulary::longitude))
    kind_ = kLongitude;
  else if (attribute == static_cast<const Attribute*>(&vocabulary::latitude))
    kind_ = kLatitude;
  // Looked up for the built-in kinds too, since getAttributeProperty uses the slot for any kind; a
  // negative value makes checkedSlot throw.
  slot_ = eventSpace->findAuxiliaryIndex(attribute);
}

void EventSpaceAttributeAccess::throwOutOfRange() { throw std::logic_error("attribute index out of range"); }

int64_t EventSpaceAttributeAccess::toInt64(double v) {
  if (std::isnan(v)) return 0;
  // The literal rounds to 2^63, the first double past the int64 range, so 1e19 saturates to the
  // maximum, while -3.7 falls through and truncates to -3.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}

double EventSpaceAttributeAccess::getDoubleAttributeMin() const {
  switch (kind_) {
    case kTimestamp: return double(eventSpace_->getFirstTimestamp());
    case kLongitude: return eventSpace_->getBoundingBox().xmin;
    case kLatitude: return eventSpace_->getBoundingBox().ymin;
    default: return eventSpace_->getAuxiliaryMin()[checkedSlot()];
  }
}

double EventSpaceAttributeAccess::getDoubleAttributeMax() const {
  switch (kind_) {
    case kTimestamp: return double(eventSpace_->getLastTimestamp());
    case kLongitude: return eventSpace_->getBoundingBox().xmax;
    case kLatitude: return eventSpace_->getBoundingBox().ymax;
    default: return eventSpace_->getAuxiliaryMax()[checkedSlot()];
  }
}

int64_t EventSpaceAttributeAccess::getTimestampAttributeMin() const {
  // Timestamps skip the round trip through double, which would lose precision for values beyond
  // 2^53.
  if (kind_ == kTimestamp) return eventSpace_->getFirstTimestamp();
  return toInt64(getDoubleAttributeMin());
}

int64_t EventSpaceAttributeAccess::getTimestampAttributeMax() const {
  if (kind_ == kTimestamp) return eventSpace_->getLastTimestamp();
  return toInt64(getDoubleAttributeMax());
}

const std::string& EventSpaceAttributeAccess::getAttributeProperty(const std::string& key) const {
  // Static, so the returned reference stays valid after the call.
  static const std::string empty;
  const EventSpace::AuxProperties& props = eventSpace_->getAuxiliaryProperties()[checkedSlot()];
  const auto it = props.find(key);
  return it == props.end() ? empty : it->second;
}
