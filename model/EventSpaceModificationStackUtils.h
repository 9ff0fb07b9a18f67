#pragma once
#include "model/ColorTrackBy.h"

class EventSpaceModificationStack;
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
};
