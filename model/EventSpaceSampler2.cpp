/*
 * Finds the window's first and last event numbers and the attribute's auxiliary slot at
 * construction. Range and value queries then index the event space's auxiliary min, max, validity
 * and value columns with that slot. Every query checks the slot first.
 */
#include "model/EventSpaceSampler2.h"

#include <limits>
#include <stdexcept>

#include "model/EventSpace.h"

EventSpaceSampler2::EventSpaceSampler2(const EventSpace& eventSpace, int64_t start, int64_t end,
                                       const Attribute* attribute)
    : eventSpace_(&eventSpace), start_(start), end_(end), firstEventNo_(-1), lastEventNo_(-1),
      attribute_(attribute), slot_(-1) {
  // A space whose last fix lies before the window start keeps both numbers at -1; the end is
  // looked up only when a first event was found.
  if (eventSpace.getLastTimestamp() >= start) {
    firstEventNo_ = eventSpace.findEventNoByTime(start);
    if (firstEventNo_ != -1) lastEventNo_ = eventSpace.findEventNoByTime(end);
  }
  slot_ = eventSpace.findAuxiliaryIndex(attribute);
  checkSlot();
}

void EventSpaceSampler2::checkSlot() const {
  if (slot_ < 0) throw std::logic_error("attribute index out of range");
}

float EventSpaceSampler2::getAttributeMin() const {
  checkSlot();
  return float(eventSpace_->getAuxiliaryMin()[size_t(slot_)]);
}

float EventSpaceSampler2::getAttributeMax() const {
  checkSlot();
  return float(eventSpace_->getAuxiliaryMax()[size_t(slot_)]);
}

void EventSpaceSampler2::getAuxiliaryAttribute(float& min, float& max) const {
  checkSlot();
  min = std::numeric_limits<float>::max();
  max = -std::numeric_limits<float>::max();
  // A missing first event, or a last number below the first (for instance -1 from the end lookup),
  // leaves the sentinels in place.
  if (firstEventNo_ == -1 || lastEventNo_ < firstEventNo_) return;
  const std::vector<char>& valid = eventSpace_->getAuxiliaryValid()[size_t(slot_)];
  const std::vector<double>& values = eventSpace_->getAuxiliaryValues()[size_t(slot_)];
  for (int i = firstEventNo_; i <= lastEventNo_; ++i) {
    if (valid[size_t(i)] == 0) continue;
    const float v = float(values[size_t(i)]);
    if (v < min) min = v;  // false for NaN
    if (v > max) max = v;
  }
}

double EventSpaceSampler2::getAttributeValue(int event) const {
  checkSlot();
  return eventSpace_->getAuxiliaryValues()[size_t(slot_)][size_t(event)];
}
