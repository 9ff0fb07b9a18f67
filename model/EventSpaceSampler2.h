#pragma once
#include <cstdint>

class EventSpace;
class Attribute;

// The range of one auxiliary attribute of an event space over a time window, for the
// event view's lanes. A plain value; must not outlive the space.
class EventSpaceSampler2 {
 public:
  // Throws std::logic_error "attribute index out of range" when the attribute has no slot.
  // A window that begins before the first fix or after the last samples nothing.
  EventSpaceSampler2(const EventSpace& eventSpace, int64_t start, int64_t end, const Attribute* attribute);

  // The slot's minimum and maximum over the whole space.
  float getAttributeMin() const;
  float getAttributeMax() const;
  // Range of the valid values of the window's events (largest float and its negative
  // when there are none).
  void getAuxiliaryAttribute(float& min, float& max) const;
  void getAttribute(float& min, float& max) const { getAuxiliaryAttribute(min, max); }
  // The stored value of event i, whatever its validity flag.
  double getAttributeValue(int event) const;

  int getFirstEventNo() const { return firstEventNo_; }
  int getLastEventNo() const { return lastEventNo_; }

 private:
  void checkSlot() const;

  const EventSpace* eventSpace_;
  int64_t start_;
  int64_t end_;
  int firstEventNo_;
  int lastEventNo_;
  const Attribute* attribute_;
  int slot_;
};
