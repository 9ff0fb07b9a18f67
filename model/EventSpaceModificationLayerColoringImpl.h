#pragma once
#include <vector>

#include "model/ColorTrackBy.h"
#include "model/EventSpaceModificationLayerForwarding.h"

// Opaque grey 0xFFLLLLLL for a level already known to lie in 0..255, as a non-negative int64.
inline int64_t opaqueGrey(int level) {
  const uint32_t l = uint32_t(level);
  return int64_t(uint32_t(0xFF000000u | (l << 16) | (l << 8) | l));
}

// Opaque black for NaN or a level outside 0..255, else the grey of the level truncated
// toward zero.
int64_t greyForLevel(double level);

// "Coloring": adds vocabulary::color per event, a grey level from an attribute scaled
// between its minimum (black) and maximum (white). The class name's spelling is the one
// the rest of the code base uses.
class EventSpaceModificaitonLayerColoringImpl : public EventSpaceModificationLayerForwarding {
 public:
  explicit EventSpaceModificaitonLayerColoringImpl(ColorTrackBy colorTrackBy);

  static const std::string& layerName();
  const std::string& getName() const override { return layerName(); }
  void evaluate(EventSpaceModificationLayer* input) override;
  EventSpaceModificationLayerCacheToken getCacheToken() override { return cacheToken_; }
  int64_t getInt64AttributeValue(const Int64Attribute* attribute, int event) override;
  bool isAttributeAvailable(const Attribute* attribute) override;
  // Only the column of the mode's attribute (none for point index and time).
  bool readsAuxiliaryColumn(const Attribute* attribute) const override;

  void update(ColorTrackBy colorTrackBy);
  ColorTrackBy getColorTrackBy() const { return colorTrackBy_; }

 private:
  ColorTrackBy colorTrackBy_;
  std::vector<int64_t> colors_;
  EventSpaceModificationLayerCacheToken cacheToken_;
};
