#pragma once
// Layers that change the look of the whole map: the night side shaded at the time hub's
// current time, and a darkened, harder base map under the tracks.
#include "map/layer.h"

#include <cstdint>

class IStudyTimeControl;

// The sun's elevation above the horizon (degrees) at a UTC time and place, by the NOAA
// solar position formulas. An impossible date (day past the month's end, month outside
// 1 .. 12) throws std::invalid_argument "illegal date".
class Sunrise {
 public:
  Sunrise(int year, int month, int day, int hour, int minute, int second, double lon, double lat);
  double elevation;
};

// True when the sun is below the horizon at widget pixel (px, py) of a view whose top-left
// world pixel is (x, y); columns wrap around the world.
bool calcNight(int year, int month, int day, int hour, int minute, int second, int px, int py,
               mercator_projection const& projection, int64_t x, int64_t y);

// Shades, column by column, the part of the view where it is night. Each column is tested
// at both ends and its boundary found by 12 bisection steps.
class SunElevationLayer : public layer {
 public:
  explicit SunElevationLayer(IStudyTimeControl const& time);
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x,
             int64_t y) override;

 private:
  IStudyTimeControl const& time_;
};

// Darkens and hardens everything painted before it.
class ContrastLayer : public layer {
 public:
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x,
             int64_t y) override;
};
