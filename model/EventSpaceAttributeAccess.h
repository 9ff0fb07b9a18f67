#pragma once
#include <cstdint>
#include <string>

#include "model/EventSpace.h"

class Attribute;

// Typed read access to one attribute of an event space: the fixes' own timestamp,
// longitude and latitude, or an auxiliary slot. A plain value; must not outlive the
// space, and must be made again after the space's slots change.
class EventSpaceAttributeAccess {
 public:
  // Never throws; an attribute without a slot only fails when a getter needs the slot.
  EventSpaceAttributeAccess(const EventSpace* eventSpace, const Attribute* attribute);

  bool isAttributeAvailable() const { return kind_ > 0 || slot_ >= 0; }

  double getDoubleAttributeMin() const;
  double getDoubleAttributeMax() const;
  double getDoubleAttributeValue(int event) const {
    switch (kind_) {
      case kTimestamp: return double(eventSpace_->getTimestamps()[size_t(event)]);
      case kLongitude: return eventSpace_->getEvents()[size_t(event)]->longitude;
      case kLatitude: return eventSpace_->getEvents()[size_t(event)]->latitude;
      default: return eventSpace_->getAuxiliaryValues()[checkedSlot()][size_t(event)];
    }
  }

  // Doubles are truncated toward zero; values beyond the int64 range saturate, NaN gives 0.
  int64_t getTimestampAttributeMin() const;
  int64_t getTimestampAttributeMax() const;
  int64_t getTimestampAttributeValue(int event) const {
    if (kind_ == kTimestamp) return eventSpace_->getTimestamps()[size_t(event)];
    return toInt64(getDoubleAttributeValue(event));
  }
  int64_t getInt64AttributeMin() const { return getTimestampAttributeMin(); }
  int64_t getInt64AttributeMax() const { return getTimestampAttributeMax(); }
  int64_t getInt64AttributeValue(int event) const { return getTimestampAttributeValue(event); }

  // The slot's property, or a shared empty text when the key is absent.
  const std::string& getAttributeProperty(const std::string& key) const;

  int getKind() const { return kind_; }
  int getSlotIndex() const { return slot_; }
  const Attribute* getAttribute() const { return attribute_; }

  static int64_t toInt64(double v);

  enum Kind { kOther = -1, kTimestamp = 1, kLongitude = 2, kLatitude = 3 };

 private:
  size_t checkedSlot() const {
    if (slot_ < 0) throwOutOfRange();
    return size_t(slot_);
  }
  [[noreturn]] static void throwOutOfRange();

  int kind_;
  int slot_;
  const EventSpace* eventSpace_;
  const Attribute* attribute_;
};
