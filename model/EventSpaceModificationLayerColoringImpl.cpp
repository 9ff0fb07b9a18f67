/*
 * Computes a per-event grey colour as a layer over its input. evaluate stores the input, sizes
 * colors_ to the event count filled with black, and scales the chosen attribute between its
 * minimum and maximum onto 0..255. After that, reads of vocabulary::color come from colors_ and
 * every other query goes to the input. update changes the mode and takes a fresh cache token,
 * which makes the stack evaluate the layer again.
 */
#include "model/EventSpaceModificationLayerColoringImpl.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/Attribute.h"
#include "model/vocabulary.h"

int64_t greyForLevel(double level) {
  // Checked on the double: converting NaN or a huge value to int is undefined.
  if (!(level > -1.0 && level < 256.0)) return opaqueGrey(0);
  // Levels between -1 and 0 truncate to 0, so they come out black like 0 itself.
  return opaqueGrey(std::max(0, int(level)));
}

EventSpaceModificaitonLayerColoringImpl::EventSpaceModificaitonLayerColoringImpl(ColorTrackBy colorTrackBy)
    : colorTrackBy_(colorTrackBy), cacheToken_(EventSpaceModificationLayerCacheToken::make()) {
  std::cerr << "EventSpaceModificaitonLayerColoringImpl: color=" << int(colorTrackBy_) << std::endl;
}

const std::string& EventSpaceModificaitonLayerColoringImpl::layerName() {
  static const std::string name("Coloring");
  return name;
}

void EventSpaceModificaitonLayerColoringImpl::update(ColorTrackBy colorTrackBy) {
  std::cerr << "EventSpaceModificaitonLayerColoringImpl::update: color=" << int(colorTrackBy) << std::endl;
  colorTrackBy_ = colorTrackBy;
  cacheToken_ = EventSpaceModificationLayerCacheToken::make();
}

namespace {

const DoubleAttribute* attributeOfMode(ColorTrackBy mode) {
  switch (mode) {
    case ColorSpeedOverGround: return &vocabulary::speedOverGround;
    case ColorHeight: return &vocabulary::height;
    case ColorTemperature: return &vocabulary::temperature;
    case ColorBatteryVoltage: return &vocabulary::batteryVoltage;
    case ColorDbbmmAverageWindowVariance: return &vocabulary::dbbmmAverageWindowVariance;
    default: return nullptr;
  }
}

}  // namespace

void EventSpaceModificaitonLayerColoringImpl::evaluate(EventSpaceModificationLayer* input) {
  std::cerr << "EventSpaceModificaitonLayerColoringImpl::evaluate" << std::endl;
  input_ = input;
  const int n = input->getNumEvents();
  // Events that a mode leaves untouched stay black, including every event when the attribute is
  // unavailable.
  colors_.assign(size_t(std::max(n, 0)), opaqueGrey(0));

  switch (colorTrackBy_) {
    case ColorPointIndex:
      // Index 0 is black and index n-1 is white; with a single event, 0/0 gives NaN and therefore
      // black.
      for (int i = 0; i < n; ++i) colors_[size_t(i)] = greyForLevel(double(i) / double(n - 1) * 255.);
      break;
    case ColorTimestamp: {
      if (!input->isAttributeAvailable(&vocabulary::timestamp)) break;
      const int64_t mn = input->getTimestampAttributeMin(&vocabulary::timestamp);
      const int64_t mx = input->getTimestampAttributeMax(&vocabulary::timestamp);
      // Differences in wrapping unsigned arithmetic: no overflow trap on odd ranges.
      const double range = double(int64_t(uint64_t(mx) - uint64_t(mn)));
      for (int i = 0; i < n; ++i) {
        const int64_t t = input->getTimestampAttributeValue(&vocabulary::timestamp, i);
        colors_[size_t(i)] = greyForLevel(double(int64_t(uint64_t(t) - uint64_t(mn))) / range * 255.);
      }
      break;
    }
    default: {
      const DoubleAttribute* a = attributeOfMode(colorTrackBy_);
      // Point index and time are handled above, so a null here means a mode without an attribute,
      // and the colours stay black.
      if (!a || !input->isAttributeAvailable(a)) break;
      const double mn = input->getDoubleAttributeMin(a);
      const double mx = input->getDoubleAttributeMax(a);
      for (int i = 0; i < n; ++i)
        colors_[size_t(i)] = greyForLevel((input->getDoubleAttributeValue(a, i) - mn) / (mx - mn) * 255.);
      break;
    }
  }
}

int64_t EventSpaceModificaitonLayerColoringImpl::getInt64AttributeValue(const Int64Attribute* attribute, int event) {
  if (attribute == &vocabulary::color) return colors_[size_t(event)];
  return input_->getInt64AttributeValue(attribute, event);
}

bool EventSpaceModificaitonLayerColoringImpl::readsAuxiliaryColumn(const Attribute* attribute) const {
  const DoubleAttribute* read = attributeOfMode(colorTrackBy_);
  return read && attribute == static_cast<const Attribute*>(read);
}

bool EventSpaceModificaitonLayerColoringImpl::isAttributeAvailable(const Attribute* attribute) {
  // Colour is always offered, and it is black for every event when the mode's attribute is
  // missing.
  if (attribute == static_cast<const Attribute*>(&vocabulary::color)) return true;
  return input_->isAttributeAvailable(attribute);
}
