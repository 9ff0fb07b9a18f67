#pragma once
#include <vector>

#include "model/EventSpaceModificationLayerForwarding.h"

// "Smoothing": longitude and latitude replaced by a centred moving average over the
// events i + w/-2 .. i + w/2 (integer division toward zero), shortened at the track's
// ends; a window that covers no event gives 0. The class name's spelling is the one the
// rest of the code base uses.
class EventSpaceModificaitonLayerSmoothingImpl : public EventSpaceModificationLayerForwarding {
 public:
  explicit EventSpaceModificaitonLayerSmoothingImpl(int windowSize);

  static const std::string& layerName();
  const std::string& getName() const override { return layerName(); }
  void evaluate(EventSpaceModificationLayer* input) override;
  EventSpaceModificationLayerCacheToken getCacheToken() override { return cacheToken_; }
  double getDoubleAttributeValue(const DoubleAttribute* attribute, int event) override;
  // Smooths the fixes' own positions, which are no auxiliary column.
  bool readsAuxiliaryColumn(const Attribute*) const override { return false; }

  // Sets the window and takes a new token, also when the size is unchanged.
  void update(int windowSize);
  int getWindowSize() const { return windowSize_; }

  // The moving average of `values` as defined above.
  static std::vector<double> smooth(const std::vector<double>& values, int windowSize);

 private:
  int32_t windowSize_;
  std::vector<double> smoothedLongitudes_;
  std::vector<double> smoothedLatitudes_;
  EventSpaceModificationLayerCacheToken cacheToken_;
};
