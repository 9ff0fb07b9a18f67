#pragma once
// A blue dot at the current position of each shown track of a cloud scene, interpolated
// between the two fixes around the current time.
#include <cstdint>

#include "map/layer.h"
#include "projects/BakedTrack.h"

class IStudies;
class time_widget;

class BakedTracksInterpolationLayer : public layer {
 public:
  // Fixes further apart than this are not interpolated: the dot stays on the earlier one.
  static constexpr int64_t kMaxGap = 3600000;

  BakedTracksInterpolationLayer(const BakedTracks& tracks, time_widget* time, IStudies* studies);
  ~BakedTracksInterpolationLayer() override;

  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

  // The world pixel of `track` at time t; false when it has no position then.
  static bool currentPosition(const BakedTrack& track, int64_t t, mercator_projection const& projection, double& x,
                              double& y);

 private:
  const BakedTracks* tracks_;
  time_widget* time_;
  IStudies* studies_;
};
