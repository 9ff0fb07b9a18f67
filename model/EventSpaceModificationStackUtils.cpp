#include "model/EventSpaceModificationStackUtils.h"

#include <memory>

#include "model/EventSpaceModificationLayerColoringImpl.h"
#include "model/EventSpaceModificationLayerSmoothingImpl.h"

void EventSpaceModificationStackUtils::enableSmoothing(EventSpaceModificationStack* stack, bool enable,
                                                       int windowSize) {
  const std::string& name = EventSpaceModificaitonLayerSmoothingImpl::layerName();
  auto* layer = static_cast<EventSpaceModificaitonLayerSmoothingImpl*>(stack->getLayer(name));
  if (!layer) {
    if (enable) stack->addLayer(std::make_unique<EventSpaceModificaitonLayerSmoothingImpl>(windowSize));
  } else if (enable) {
    layer->update(windowSize);
  } else {
    stack->removeLayer(name);
  }
}

void EventSpaceModificationStackUtils::enableColoring(EventSpaceModificationStack* stack, bool enable,
                                                      ColorTrackBy colorTrackBy) {
  const std::string& name = EventSpaceModificaitonLayerColoringImpl::layerName();
  auto* layer = static_cast<EventSpaceModificaitonLayerColoringImpl*>(stack->getLayer(name));
  if (!layer) {
    if (enable) stack->addLayer(std::make_unique<EventSpaceModificaitonLayerColoringImpl>(colorTrackBy));
  } else if (enable) {
    layer->update(colorTrackBy);
  } else {
    stack->removeLayer(name);
  }
}
