#pragma once
// Track layers besides the main one, each reading a track data source: the position marker
// at the current time, the convex hull of the visible time window, a plain polyline per
// track and time-window polylines with the selected stretches emphasised.
//
// Screen positions are the world pixels of the track's draw data minus the painter's origin;
// only the hull projects the source's fixes itself. GUI thread only.
#include <QString>

#include "map/ConvexHull.h"
#include "map/layer.h"

class IHullAreaStats;
class MapTrackDataSource;
class OptimizedDrawData;
class time_widget;

// The marker's label: the name when ids are shown, then ":[lon,lat]" (6 significant
// digits) when coordinates are shown.
QString positionMarkerLabel(const QString& name, double lon, double lat, bool showIds, bool showCoordinates);

// The world position of a track at time t, linear between the kept points around it. False
// before the first point and after the last one.
bool positionAtTime(const OptimizedDrawData& d, int64_t t, double& wx, double& wy);

class MapTrackDataSourceInterpolationLayer : public layer {
 public:
  // Neither is owned.
  MapTrackDataSourceInterpolationLayer(MapTrackDataSource* source, time_widget* time);
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

 private:
  MapTrackDataSource* source_;
  time_widget* time_;
};

class MapTrackDataSourceLayerConvexHull : public layer {
 public:
  // None is owned.
  MapTrackDataSourceLayerConvexHull(MapTrackDataSource* source, time_widget* time, IHullAreaStats* stats);
  // Throws std::logic_error when the painter is not active. A track whose hull cannot be
  // made is logged and left out; the paint goes on.
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

 private:
  MapTrackDataSource* source_;
  time_widget* time_;
  IHullAreaStats* stats_;
  TrackHullCache hulls_;
};

class MapTrackDataSourceLayerSimple : public layer {
 public:
  explicit MapTrackDataSourceLayerSimple(MapTrackDataSource* source);
  // Throws std::logic_error when the painter is not active.
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

 private:
  MapTrackDataSource* source_;
};

class MapTrackDataSourceLayerMultiSeg : public layer {
 public:
  MapTrackDataSourceLayerMultiSeg(MapTrackDataSource* source, time_widget* time);
  // Throws std::logic_error when the painter is not active.
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

 private:
  MapTrackDataSource* source_;
  time_widget* time_;
};
