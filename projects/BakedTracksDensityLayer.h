#pragma once
// A heat map of where the shown tracks of a cloud scene were around the current time: fixes
// counted per 16 x 16-pixel cell and hour, on a log scale, blended between neighbouring hours
// and coloured from black over purple, red and yellow to white, with a legend.
#include <cstdint>
#include <string>

#include "map/layer.h"
#include "model/utils.h"
#include "projects/BakedTrack.h"
#include "projects/BakedTrackFractions.h"

class IStudies;
class time_widget;

class BakedTracksDensityLayer : public layer {
 public:
  static constexpr int kCell = 16;
  static constexpr int64_t kHour = 3600000;

  // None of the three is owned; the scene, the time hub and the studies outlive the layer.
  BakedTracksDensityLayer(const BakedTracks& tracks, time_widget* time, IStudies* studies);
  ~BakedTracksDensityLayer() override;

  // Throws std::logic_error "painter not active".
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;
  std::string getCategory() const override { return "heatmap"; }

  // Fixes of the shown tracks with times in [centre - window / 2, centre + window / 2] per cell
  // of width / 16 + 1 columns and height / 16 + 1 rows; cell (0, 0) at the origin rounded
  // down (toward zero) to a multiple of 16.
  array2d<int> getDensityMap(int64_t centre, int64_t window, int width, int height,
                             mercator_projection const& projection, int64_t x0, int64_t y0);
  // Per cell log10(count + 1), interpolated linearly between A (at tA) and B (at tB) at t.
  static array2d<double> interpolateLogDensityMap(const array2d<int>& a, int64_t tA, const array2d<int>& b, int64_t tB,
                                                  int64_t t);

 private:
  const BakedTracks* tracks_;
  time_widget* time_;
  IStudies* studies_;
  BakedTrackFractions fractions_;
};
