/*
 * Thin wrappers that pick the smoothing or coloring layer type and pass the enable flag and
 * settings to enableLayer, which removes the layer, updates it in place, or adds a new one.
 */
#include "model/EventSpaceModificationStackUtils.h"

#include <memory>

#include "model/EventSpaceModificationLayerColoringImpl.h"
#include "model/EventSpaceModificationLayerSmoothingImpl.h"

void EventSpaceModificationStackUtils::enableSmoothing(EventSpaceModificationStack* stack, bool enable,
                                                       int windowSize) {
  enableLayer<EventSpaceModificaitonLayerSmoothingImpl>(stack, enable, windowSize);
}

void EventSpaceModificationStackUtils::enableColoring(EventSpaceModificationStack* stack, bool enable,
                                                      ColorTrackBy colorTrackBy) {
  enableLayer<EventSpaceModificaitonLayerColoringImpl>(stack, enable, colorTrackBy);
}
