#include "model/EventSpaceModificationStackUtils.h"

#include <memory>

#include "model/EventSpaceModificationLayerColoringImpl.h"
#include "model/EventSpaceModificationLayerSmoothingImpl.h"

void EventSpaceModificationStackUtils::enableSmoothing(EventSpaceModificationStack* stack, bool enable,
                                                       int windowSize) {
  const std::string& name = EventSpaceModificaitonLayerSmoothingImpl::layerName();
  if (!enable) {
    // Only when present: removing empties the recorded tokens and costs a re-evaluation.
    if (stack->hasLayer(name)) stack->removeLayer(name);
    return;
  }
  if (auto* layer = dynamic_cast<EventSpaceModificaitonLayerSmoothingImpl*>(stack->getLayer(name)))
    layer->update(windowSize);
  else
    stack->addLayer(std::make_unique<EventSpaceModificaitonLayerSmoothingImpl>(windowSize));
}

void EventSpaceModificationStackUtils::enableColoring(EventSpaceModificationStack* stack, bool enable,
                                                      ColorTrackBy colorTrackBy) {
  const std::string& name = EventSpaceModificaitonLayerColoringImpl::layerName();
  if (!enable) {
    // Only when present: removing empties the recorded tokens and costs a re-evaluation.
    if (stack->hasLayer(name)) stack->removeLayer(name);
    return;
  }
  if (auto* layer = dynamic_cast<EventSpaceModificaitonLayerColoringImpl*>(stack->getLayer(name)))
    layer->update(colorTrackBy);
  else
    stack->addLayer(std::make_unique<EventSpaceModificaitonLayerColoringImpl>(colorTrackBy));
}
