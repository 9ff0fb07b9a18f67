#pragma once
#include <vector>

#include "model/EventSpaceModificationLayerForwarding.h"

class IBurstSpaceAnnotations;
class BurstSpace;

// "Coloring by annotation": vocabulary::color per event from the colour of the annotated
// category at the event's time. A fix takes the colour of an annotation whose interval
// contains its time; of several, those that started last, and of those the one whose layer
// name is smallest (within one layer the later one in the set). Fixes outside every
// annotation are opaque black. The class name's spelling is the one the rest of the code
// base uses.
//
// Intervals: timestamp granularity [start, end); burst granularity from the start of the
// first burst (from the annotation's start burst on) still running at the start, to the
// exclusive end of the burst holding the end; sample granularity from the first sample's
// time to the exclusive end of the last sample, found in the burst space. Annotations the
// burst space cannot place are skipped with one warning per evaluation: evaluation runs
// while the map paints and never throws.
//
// The layer points to the annotation set and burst space without owning them; both must
// outlive it (or be replaced through update).
class EventSpaceModificaitonLayerColoringByAnnotationImpl : public EventSpaceModificationLayerForwarding {
 public:
  // Throws std::invalid_argument "expected IBurstSpaceAnnotations" / "expected BurstSpace".
  EventSpaceModificaitonLayerColoringByAnnotationImpl(const IBurstSpaceAnnotations* annotations,
                                                       const BurstSpace* burstSpace);

  static const std::string& layerName();
  const std::string& getName() const override { return layerName(); }
  void evaluate(EventSpaceModificationLayer* input) override;
  // Takes a new token when the annotation set's version count changed since evaluation.
  EventSpaceModificationLayerCacheToken getCacheToken() override;
  // 0 for every event when the set had no annotations.
  int64_t getInt64AttributeValue(const Int64Attribute* attribute, int event) override;
  bool isAttributeAvailable(const Attribute* attribute) override;
  // The colours come from the annotations alone.
  bool readsAuxiliaryColumn(const Attribute*) const override { return false; }

  // Same errors as the constructor, thrown before anything changes.
  void update(const IBurstSpaceAnnotations* annotations, const BurstSpace* burstSpace);

 private:
  void computeColors(int n);

  const IBurstSpaceAnnotations* annotations_;
  int64_t bsaVersionCount_ = -1;
  const BurstSpace* burstSpace_;
  std::vector<int64_t> colors_;
  EventSpaceModificationLayerCacheToken cacheToken_;
};
