#pragma once
#include "model/EventSpaceModificationStack.h"

// Base of layers that replace a few attributes and pass every other query to their input.
// Queries before the first evaluation have no input and must not be made; the stack
// evaluates a layer before any access reads it.
class EventSpaceModificationLayerForwarding : public EventSpaceModificationLayer {
 public:
  int getNumEvents() override { return input_->getNumEvents(); }
  int64_t getInt64AttributeValue(const Int64Attribute* a, int event) override {
    return input_->getInt64AttributeValue(a, event);
  }
  double getDoubleAttributeValue(const DoubleAttribute* a, int event) override {
    return input_->getDoubleAttributeValue(a, event);
  }
  bool isAttributeAvailable(const Attribute* a) override { return input_->isAttributeAvailable(a); }
  int64_t getInt64AttributeMin(const Int64Attribute* a) override { return input_->getInt64AttributeMin(a); }
  int64_t getInt64AttributeMax(const Int64Attribute* a) override { return input_->getInt64AttributeMax(a); }
  double getDoubleAttributeMin(const DoubleAttribute* a) override { return input_->getDoubleAttributeMin(a); }
  double getDoubleAttributeMax(const DoubleAttribute* a) override { return input_->getDoubleAttributeMax(a); }
  int64_t getTimestampAttributeValue(const TimestampAttribute* a, int event) override {
    return input_->getTimestampAttributeValue(a, event);
  }
  int64_t getTimestampAttributeMin(const TimestampAttribute* a) override { return input_->getTimestampAttributeMin(a); }
  int64_t getTimestampAttributeMax(const TimestampAttribute* a) override { return input_->getTimestampAttributeMax(a); }

 protected:
  EventSpaceModificationLayer* input_ = nullptr;
};
