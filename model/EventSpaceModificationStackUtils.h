#pragma once
#include <memory>
#include <string>

#include "model/ColorTrackBy.h"
#include "model/EventSpaceModificationStack.h"

class IBurstSpaceAnnotations;
class BurstSpace;

// Switches the optional layers of a stack on, off or to new settings. Enabling a layer
// that is present updates it, which always takes a new token (one re-evaluation of it
// and of the layers above, even with unchanged settings); disabling removes it.
class EventSpaceModificationStackUtils {
 public:
  static void enableSmoothing(EventSpaceModificationStack* stack, bool enable, int windowSize);
  static void enableColoring(EventSpaceModificationStack* stack, bool enable, ColorTrackBy colorTrackBy);
  // The "Coloring by annotation" layer. Defined in the annotation library (it needs the
  // annotation types), so callers of this overload link `annotation`. Throws
  // std::invalid_argument "expected IBurstSpaceAnnotations" / "expected BurstSpace" for a
  // null set or burst space when enabling; the stack is unchanged then.
  static void enableColoring(EventSpaceModificationStack* stack, bool enable,
                             const IBurstSpaceAnnotations* annotations, const BurstSpace* burstSpace);

  // What each of the above does for its layer type: disabled, removes the layer; enabled,
  // updates the layer in the stack with the settings, or adds a new one made from them.
  template <class Layer, class... Settings>
  static void enableLayer(EventSpaceModificationStack* stack, bool enable, const Settings&... settings) {
    const std::string& name = Layer::layerName();
    if (!enable) {
      // Only when present: removing empties the recorded tokens and costs a re-evaluation.
      if (stack->hasLayer(name)) stack->removeLayer(name);
      return;
    }
    if (auto* layer = dynamic_cast<Layer*>(stack->getLayer(name)))
      layer->update(settings...);
    else
      stack->addLayer(std::make_unique<Layer>(settings...));
  }
};
