/*
 * Implements the study-tree row models over an open mbstudy. The study and grouping rows fit the
 * map to event-space extents. The sensor rows report a time range and a map box. Each model looks
 * up its event space, burst space or trained model by name on every call rather than keeping a
 * pointer, so a space replaced in the study is seen at once. A missing one yields the empty range
 * or box. All map work goes through fitAndRepaint, which does nothing when the window has no map.
 */
#include "loading/StudyMbStudyImpl.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "app/AppState.h"
#include "loading/mbstudy.h"

IStudyMapView::~IStudyMapView() = default;
// The base returns null, meaning no time client; a map widget that has one overrides this.
const TimeClient* IStudyMapView::getTimeClient() const { return nullptr; }

// Start is the largest and end the smallest int64, so a union taking the min of starts and the max
// of ends keeps the other range: with {100, 200} it gives min(INT64_MAX, 100) = 100 and
// max(INT64_MIN, 200) = 200.
time_range U_EmptyTimeRange() {
  return time_range{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
}

void fitAndRepaint(IStudyMapView* map, const bounding_box& box) {
  // A window without a map makes every zoom a no-op apart from its trace.
  if (!map) return;
  map->fit_to(box);
  map->scheduleRepaint();
}

StudyMbStudyImpl::StudyMbStudyImpl(IStudyMapView* mapWidget, mbstudy& study) : mapWidget(mapWidget), study(study) {}
StudyMbStudyImpl::~StudyMbStudyImpl() = default;
void StudyMbStudyImpl::check(bool) {}
void StudyMbStudyImpl::zoom() { fitAndRepaint(mapWidget, study.get_bounding_box_for_all_event_spaces()); }

MbStudyGroupingImpl::MbStudyGroupingImpl(IStudyMapView* mapWidget, mbstudy& study, std::string groupingName)
    : mapWidget(mapWidget), study(study), groupingName(std::move(groupingName)) {}
MbStudyGroupingImpl::~MbStudyGroupingImpl() = default;
void MbStudyGroupingImpl::check(bool) {}
void MbStudyGroupingImpl::zoom() {
  // The trace is written even when the grouping has no event space and nothing is fitted.
  std::cerr << "zoom: " << groupingName << std::endl;
  if (const EventSpace* space = study.get_event_space(groupingName))
    fitAndRepaint(mapWidget, space->getBoundingBox());
}

MbStudyGpsSensorImpl::MbStudyGpsSensorImpl(IStudyMapView* mapWidget, EventWidget* eventWidget, mbstudy& study,
                                           std::string groupingName)
    : mapWidget(mapWidget), eventWidget(eventWidget), study(study), groupingName(std::move(groupingName)) {}
MbStudyGpsSensorImpl::~MbStudyGpsSensorImpl() = default;
void MbStudyGpsSensorImpl::check(bool) {}
void MbStudyGpsSensorImpl::zoom() {
  std::cerr << "zoom: " << groupingName << std::endl;
  // Without an event space this passes the default bounding_box, which is empty, so fit_to leaves
  // the view as it is.
  fitAndRepaint(mapWidget, getBoundingBox());
}
// The row is made only while the grouping has an event space; the null tests keep a
// misused model harmless rather than throwing from a paint or tick.
time_range MbStudyGpsSensorImpl::getTimeRange() const {
  const EventSpace* space = study.get_event_space(groupingName);
  if (!space) return U_EmptyTimeRange();
  return time_range{space->getFirstTimestamp(), space->getLastTimestamp()};
}
bounding_box MbStudyGpsSensorImpl::getBoundingBox() const {
  const EventSpace* space = study.get_event_space(groupingName);
  return space ? space->getBoundingBox() : bounding_box();
}

MbStudyBurstMbSensorImpl::MbStudyBurstMbSensorImpl(BurstWidget* burstWidget, mbstudy& study, std::string groupingName,
                                                   BurstSpaceType type, BurstSpaceGeneration generation)
    : burstWidget(burstWidget), study(study), groupingName(std::move(groupingName)), type(type), generation(generation) {}
MbStudyBurstMbSensorImpl::~MbStudyBurstMbSensorImpl() = default;
// Casts the enums to int so the stream prints their numbers; the checked state is not stored
// anywhere.
void MbStudyBurstMbSensorImpl::check(bool checked) {
  std::cerr << "MbStudyBurstMbSensorImpl::check: this=" << static_cast<const void*>(this)
            << ", groupingName=" << groupingName << ", type=" << static_cast<int>(type)
            << ", generation=" << static_cast<int>(generation) << "\n"
            << " checked is now: " << (checked ? 1 : 0) << std::endl;
}
void MbStudyBurstMbSensorImpl::zoom() {}
time_range MbStudyBurstMbSensorImpl::getTimeRange() const {
  const BurstSpace* space = study.get_burst_space(type, generation, groupingName);
  if (!space || space->entries_.empty()) return U_EmptyTimeRange();
  // Entries are sorted by start; a longer earlier burst may still end last.
  int64_t end = std::numeric_limits<int64_t>::min();
  // Example: entries (start, end) (10, 50), (20, 30), (40, 45) give end 50 from the first entry
  // and the range {10, 50}; taking the last entry's end would give 45.
  for (const BurstIndexEntry& e : space->entries_) end = std::max(end, e.getEndTimestamp());
  return time_range{space->entries_.front().getStartTimestamp(), end};
}
// Burst rows give the empty box, so they never widen a map fit.
bounding_box MbStudyBurstMbSensorImpl::getBoundingBox() const { return bounding_box(); }

MbStudyAnnotationSensorImpl::MbStudyAnnotationSensorImpl(mbstudy& study, const std::string& groupingName)
    : study(study), groupingName(groupingName) {}
MbStudyAnnotationSensorImpl::~MbStudyAnnotationSensorImpl() = default;
void MbStudyAnnotationSensorImpl::check(bool) {}
void MbStudyAnnotationSensorImpl::zoom() {}
time_range MbStudyAnnotationSensorImpl::getTimeRange() const { return U_EmptyTimeRange(); }
bounding_box MbStudyAnnotationSensorImpl::getBoundingBox() const { return bounding_box(); }

MbStudyPendSOMModelSensorImpl::MbStudyPendSOMModelSensorImpl(AppStateGang& gang, const std::string& modelName)
    : gang(gang), modelName(modelName) {}
MbStudyPendSOMModelSensorImpl::~MbStudyPendSOMModelSensorImpl() = default;
void MbStudyPendSOMModelSensorImpl::check(bool) {}
void MbStudyPendSOMModelSensorImpl::zoom() {}
time_range MbStudyPendSOMModelSensorImpl::getTimeRange() const { return U_EmptyTimeRange(); }
bounding_box MbStudyPendSOMModelSensorImpl::getBoundingBox() const { return bounding_box(); }
// Searches gang.trainedModels afresh on each call and returns whatever object is stored under the
// name at that moment.
IAccSegmentationCalculator2Model* MbStudyPendSOMModelSensorImpl::getPendSOMModel() const {
  auto it = gang.trainedModels.find(modelName);
  return it == gang.trainedModels.end() ? nullptr : it->second.get();
}
