#pragma once
#include <array>
#include <optional>

#include "model/EventSpaceAttributeAccess.h"
#include "model/EventSpaceModificationStack.h"

// The bottom layer: answers every attribute from the event space itself.
class EventSpaceModificationLayerInputImpl : public EventSpaceModificationLayer {
 public:
  explicit EventSpaceModificationLayerInputImpl(EventSpace* eventSpace);

  const std::string& getName() const override;
  void evaluate(EventSpaceModificationLayer*) override {}
  EventSpaceModificationLayerCacheToken getCacheToken() override { return cacheToken_; }
  int getNumEvents() override;
  int64_t getInt64AttributeValue(const Int64Attribute* attribute, int event) override;
  double getDoubleAttributeValue(const DoubleAttribute* attribute, int event) override;
  bool isAttributeAvailable(const Attribute* attribute) override;
  int64_t getInt64AttributeMin(const Int64Attribute* attribute) override;
  int64_t getInt64AttributeMax(const Int64Attribute* attribute) override;
  double getDoubleAttributeMin(const DoubleAttribute* attribute) override;
  double getDoubleAttributeMax(const DoubleAttribute* attribute) override;
  int64_t getTimestampAttributeValue(const TimestampAttribute* attribute, int event) override;
  int64_t getTimestampAttributeMin(const TimestampAttribute* attribute) override;
  int64_t getTimestampAttributeMax(const TimestampAttribute* attribute) override;
  // Columns are read from the space when asked (the accesses follow its slot version):
  // nothing of this layer is computed ahead from them.
  bool readsAuxiliaryColumn(const Attribute*) const override { return false; }

 private:
  // Per-fix reads must not search the slots each time: the accesses of the last few
  // attributes are kept until the space's slots change.
  const EventSpaceAttributeAccess& access(const Attribute* attribute);

  EventSpace* eventSpace_;
  EventSpaceModificationLayerCacheToken cacheToken_;

  struct CachedAccess {
    const Attribute* attribute = nullptr;
    uint64_t version = 0;
    std::optional<EventSpaceAttributeAccess> access;
  };
  std::array<CachedAccess, 8> cache_;
  size_t nextSlot_ = 0;
};
