#pragma once
// The models behind the study-tree rows of a loaded study: one for the study, one per
// grouping, and one per sensor kind (GPS track, burst space, annotation set, trained
// segmentation model). They are thin views: each refers to the objects it works on, owns
// nothing but its grouping or model name, and must not outlive the study, views and gang it
// refers to (closing a study removes rows and study together).
//
// The window finds out what a sensor row shows by testing its model's class
// (dynamic_cast<MbStudyGpsSensorImpl*>), so the members are public.
#include <string>

#include "loading/StudyInterfaces.h"
#include "model/bounding_box.h"
#include "model/BurstSpace.h"
#include "model/utils.h"

class AppStateGang;
class BurstWidget;
class TimeClient;
class EventWidget;
class IAccSegmentationCalculator2Model;
class mbstudy;

// What the study-tree models need of the map: fitting the view to a box and repainting.
// Implemented by the map widget. fit_to ignores an empty box.
class IStudyMapView {
 public:
  virtual ~IStudyMapView();
  virtual void fit_to(const bounding_box& box) = 0;
  virtual void center_to(double longitude, double latitude) = 0;
  // Steps to the zoom level first (the world after a close).
  virtual void center_to(int level, double longitude, double latitude) = 0;
  // The widget's ordinary asynchronous update.
  virtual void scheduleRepaint() = 0;
  // The time client of the map's form, so the window can tell the map's own time events
  // from others; null when it has none.
  virtual const TimeClient* getTimeClient() const;
};

// Fits the map to the box and has it repainted; nothing without a map.
void fitAndRepaint(IStudyMapView* map, const bounding_box& box);

// The map, event view and burst view are passed by pointer: a window may run without one of
// them, and a model then leaves that part of its work undone (zoom only traces).

class StudyMbStudyImpl : public IStudy {
 public:
  StudyMbStudyImpl(IStudyMapView* mapWidget, mbstudy& study);
  ~StudyMbStudyImpl() override;
  void check(bool checked) override;
  // Fits the map to all event spaces of the study (the empty box leaves it), then repaints.
  void zoom() override;

  IStudyMapView* mapWidget;
  mbstudy& study;
};

class MbStudyGroupingImpl : public IGrouping {
 public:
  MbStudyGroupingImpl(IStudyMapView* mapWidget, mbstudy& study, std::string groupingName);
  ~MbStudyGroupingImpl() override;
  void check(bool checked) override;
  // Fits the map to the grouping's event space when it has one.
  void zoom() override;

  IStudyMapView* mapWidget;
  mbstudy& study;
  std::string groupingName;
};

// Made only for a grouping that has an event space.
class MbStudyGpsSensorImpl : public ISensor {
 public:
  MbStudyGpsSensorImpl(IStudyMapView* mapWidget, EventWidget* eventWidget, mbstudy& study, std::string groupingName);
  ~MbStudyGpsSensorImpl() override;
  void check(bool checked) override;
  void zoom() override;
  time_range getTimeRange() const override;
  bounding_box getBoundingBox() const override;

  IStudyMapView* mapWidget;
  EventWidget* eventWidget;
  mbstudy& study;
  std::string groupingName;
};

// Made only for a burst space the study holds under that grouping, type and generation.
class MbStudyBurstMbSensorImpl : public ISensor {
 public:
  MbStudyBurstMbSensorImpl(BurstWidget* burstWidget, mbstudy& study, std::string groupingName, BurstSpaceType type,
                           BurstSpaceGeneration generation);
  ~MbStudyBurstMbSensorImpl() override;
  // Traces only; the row and the window do the tick.
  void check(bool checked) override;
  void zoom() override;
  // From the first burst's start to the last sample of the latest burst; the empty range
  // when the space is gone or has no bursts.
  time_range getTimeRange() const override;
  bounding_box getBoundingBox() const override;

  BurstWidget* burstWidget;
  mbstudy& study;
  std::string groupingName;
  BurstSpaceType type;
  BurstSpaceGeneration generation;
};

class MbStudyAnnotationSensorImpl : public ISensor {
 public:
  MbStudyAnnotationSensorImpl(mbstudy& study, const std::string& groupingName);
  ~MbStudyAnnotationSensorImpl() override;
  void check(bool checked) override;
  void zoom() override;
  // Empty range and box: annotations widen neither the time line nor the map extent.
  time_range getTimeRange() const override;
  bounding_box getBoundingBox() const override;

  mbstudy& study;
  std::string groupingName;
};

class MbStudyPendSOMModelSensorImpl : public ISensor {
 public:
  MbStudyPendSOMModelSensorImpl(AppStateGang& gang, const std::string& modelName);
  ~MbStudyPendSOMModelSensorImpl() override;
  void check(bool checked) override;
  void zoom() override;
  time_range getTimeRange() const override;
  bounding_box getBoundingBox() const override;
  // The gang's trained model of that name, or null.
  IAccSegmentationCalculator2Model* getPendSOMModel() const;

  AppStateGang& gang;
  std::string modelName;
};

// {INT64_MAX, INT64_MIN}: contributes nothing to a union of ranges.
time_range U_EmptyTimeRange();
