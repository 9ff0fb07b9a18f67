#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class EventSpace;
class Attribute;
class Int64Attribute;
class DoubleAttribute;
class TimestampAttribute;

// Identifies one state of a layer's values. New tokens come from a process-wide counter,
// so no two states anywhere share one; 0 marks "not evaluated" and is never issued.
class EventSpaceModificationLayerCacheToken {
 public:
  constexpr EventSpaceModificationLayerCacheToken() = default;
  constexpr explicit EventSpaceModificationLayerCacheToken(int64_t value) : value_(value) {}
  static EventSpaceModificationLayerCacheToken make() { return EventSpaceModificationLayerCacheToken(++counter_); }

  int64_t value() const { return value_; }
  bool operator==(const EventSpaceModificationLayerCacheToken& o) const { return value_ == o.value_; }
  bool operator!=(const EventSpaceModificationLayerCacheToken& o) const { return value_ != o.value_; }

 private:
  // Atomic: event spaces, and with them their Input layers, are built on loader threads
  // while the GUI thread makes tokens for the stacks it paints.
  static std::atomic<int64_t> counter_;
  int64_t value_ = 0;
};

std::ostream& operator<<(std::ostream& os, const EventSpaceModificationLayerCacheToken& t);

// One layer of the stack: takes the layer below as input and may replace attributes.
class EventSpaceModificationLayer {
 public:
  virtual ~EventSpaceModificationLayer();
  virtual const std::string& getName() const = 0;
  // Recomputes the layer's own values from the input and remembers the input.
  virtual void evaluate(EventSpaceModificationLayer* input) = 0;
  virtual EventSpaceModificationLayerCacheToken getCacheToken() = 0;
  virtual int getNumEvents() = 0;
  virtual int64_t getInt64AttributeValue(const Int64Attribute* attribute, int event) = 0;
  virtual double getDoubleAttributeValue(const DoubleAttribute* attribute, int event) = 0;
  virtual bool isAttributeAvailable(const Attribute* attribute) = 0;
  virtual int64_t getInt64AttributeMin(const Int64Attribute* attribute) = 0;
  virtual int64_t getInt64AttributeMax(const Int64Attribute* attribute) = 0;
  virtual double getDoubleAttributeMin(const DoubleAttribute* attribute) = 0;
  virtual double getDoubleAttributeMax(const DoubleAttribute* attribute) = 0;
  virtual int64_t getTimestampAttributeValue(const TimestampAttribute* attribute, int event) = 0;
  virtual int64_t getTimestampAttributeMin(const TimestampAttribute* attribute) = 0;
  virtual int64_t getTimestampAttributeMax(const TimestampAttribute* attribute) = 0;
  // Whether the layer's own values are computed from the event space's auxiliary column of
  // `attribute`, so that a change of that column must evaluate the layer again. True unless
  // a layer knows better: an unknown layer is evaluated again on every column change.
  virtual bool readsAuxiliaryColumn(const Attribute* attribute) const;
};

// The layers through which the map reads an event space, bottom ("Input") first.
// Before every read the layers whose token changed, and all layers above them, are
// evaluated again.
class EventSpaceModificationStack {
 public:
  explicit EventSpaceModificationStack(EventSpace* eventSpace);
  ~EventSpaceModificationStack();
  EventSpaceModificationStack(const EventSpaceModificationStack&) = delete;
  EventSpaceModificationStack& operator=(const EventSpaceModificationStack&) = delete;

  bool hasLayer(const std::string& name) const;
  EventSpaceModificationLayer* getLayer(const std::string& name);
  void addLayer(std::unique_ptr<EventSpaceModificationLayer>&& layer);
  void removeLayer(const std::string& name);
  void invalidateLayerConsistency();
  // An auxiliary column of the event space was added, replaced or removed: the lowest layer
  // that reads it and the layers above it are evaluated at the next read. When no layer
  // reads it the stack's token stays, so the map keeps its projected track.
  void auxiliaryColumnChanged(const Attribute* attribute);
  // Evaluates what changed; an exception from a layer's evaluate propagates.
  void ensureLayerConsistency();

  int getNumLayers() const { return int(layers_.size()); }
  EventSpaceModificationLayer* getTopLayer() const { return layers_.back().get(); }
  EventSpace* getEventSpace() const { return eventSpace_; }
  // Renewed whenever any layer is evaluated again or the layer list changes, so a cache
  // keyed on it never keeps a track that changed below the top layer.
  EventSpaceModificationLayerCacheToken getStackToken() const { return stackToken_; }

 private:
  EventSpace* eventSpace_;
  std::vector<std::unique_ptr<EventSpaceModificationLayer>> layers_;
  std::vector<EventSpaceModificationLayerCacheToken> layerTokens_;
  EventSpaceModificationLayerCacheToken stackToken_;
};

// Read access to a track through the top layer. Making one brings the stack up to date;
// it is meant to live for one read pass (a paint), while the layer list stays as it is.
class EventSpaceModificationStackAccess {
 public:
  explicit EventSpaceModificationStackAccess(EventSpaceModificationStack* stack);

  int64_t getInt64AttributeValue(const Int64Attribute* attribute, int event) const {
    return top_->getInt64AttributeValue(attribute, event);
  }
  double getDoubleAttributeValue(const DoubleAttribute* attribute, int event) const {
    return top_->getDoubleAttributeValue(attribute, event);
  }
  int64_t getTimestampAttributeValue(const TimestampAttribute* attribute, int event) const {
    return top_->getTimestampAttributeValue(attribute, event);
  }
  bool isAttributeAvailable(const Attribute* attribute) const { return top_->isAttributeAvailable(attribute); }
  // The state this access reads: changes whenever any layer of the stack was evaluated
  // again (not only the top one).
  EventSpaceModificationLayerCacheToken getCacheToken() const { return token_; }

 private:
  EventSpaceModificationStack* stack_;
  EventSpaceModificationLayer* top_;
  EventSpaceModificationLayerCacheToken token_;
};
