#pragma once
// Mouse gestures on the map turned into time, over a study's track data source: the pick
// layer answers the map's double-click and drag-start questions, a pick object follows one
// track while the user drags along it, and the rectangle-selection handler turns a Shift-drag
// box into a selection of time ranges for the time hub.
#include <cstdint>

#include "map/layer.h"

class MapTrackDataSource;
class TimeClient;
class time_widget;

class MapTrackDataSourcePickLayer : public PickLayer {
 public:
  // Neither is owned.
  MapTrackDataSourcePickLayer(MapTrackDataSource* source, time_widget* timeWidget);
  ~MapTrackDataSourcePickLayer() override;

  // Every segment of an enabled track whose closest point to (x, y) lies within 3 pixels in
  // both axes adds one entry (time, position and grouping), in track and segment order.
  void pick(mercator_projection const& projection, int64_t x, int64_t y, PickState& state) override;
  // A pick object for every enabled track whose position at the hub's current time lies
  // within 3 pixels of (x, y) in both axes.
  void pick(mercator_projection const& projection, int64_t x, int64_t y, DragStartPickState& state) override;

 private:
  MapTrackDataSource* source_;
  time_widget* timeWidget_;
};

class PickObjectMapTrackDataSource : public IPickObject {
 public:
  PickObjectMapTrackDataSource(MapTrackDataSource* source, int track);
  ~PickObjectMapTrackDataSource() override;

  // The closest point of the track to world pixel (x, y) at the projection's level. Chunks of
  // the draw data are skipped only when their box lies farther away than the best point found
  // so far. On equal distances the earlier segment wins.
  void findClosestPoint(int64_t x, int64_t y, mercator_projection const& projection, double& distanceSquared,
                        int64_t& timestamp, double& px, double& py) override;

  int track() const { return track_; }

 private:
  MapTrackDataSource* source_;
  int track_;
};

class MapTrackDataSourceRectangleSelectionHandler : public IRectangleSelectionHandler {
 public:
  // None is owned; `client` is the source of the selections sent to the hub.
  MapTrackDataSourceRectangleSelectionHandler(MapTrackDataSource* source, time_widget* timeWidget,
                                              TimeClient* client);
  ~MapTrackDataSourceRectangleSelectionHandler() override;

  // Policy 0: one range over every fix inside the box, widened by 1 ms each side. Policy 1:
  // one range per run of consecutive inside fixes of one track. Type 1 adds the hub's stored
  // selection and merges. A box that catches nothing sends an empty selection.
  void select(bounding_box const& box, MapSelectionPolicy policy, MapSelectionType type) override;

 private:
  MapTrackDataSource* source_;
  time_widget* timeWidget_;
  TimeClient* client_;
};
