#pragma once
// The parameters of a density run, its result, and the raster grid the estimators work on.
#include <QImage>
#include <QMetaType>

#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "model/bounding_box.h"
#include "model/utils.h"

struct KDESettings {
  double margin_pct = 30.0;   // margin around the projected fixes, percent of their extent
  double bw_scaling = 1.0;    // factor on the estimated bandwidth
  bool contour_map = false;   // likelihood contours instead of the heat map
  int64_t max_pixels = 50000; // raster cell budget
  bool time_brackets = false; // only fixes inside the time control's range
  double backdrop = 0.0;      // wash: -1 white .. 0 none .. 1 black
  int32_t method = 0;         // 0 box filter, 1 FFT, 2 REACH
  double max_speed_kmh = -1;  // REACH speed cut-off, -1 for none
  bool live_update = false;   // recompute on change; REACH also runs on the GUI thread
};
Q_DECLARE_METATYPE(KDESettings)

struct KernelRasterResult {
  bounding_box xy3857Bounds_;      // image extent in web-Mercator metres
  std::unique_ptr<QImage> image_;  // ARGB32 overlay image
  double value_ = 0;               // bandwidth in m (box filter, FFT) or max speed in km/h (REACH)
};

// A grid of values over a rectangle of projected coordinates, with a count of contributions
// per node. Node (i, j) lies at (xmin + i*dx, ymin + j*dy); nodes 0 and width-1 sit on the edges.
template <typename T>
class Raster {
 public:
  Raster(int width, int height, double x0, double y0, double x1, double y1, double marginPercent)
      : margin_x((x1 - x0) * marginPercent * 0.01),
        margin_y((y1 - y0) * marginPercent * 0.01),
        values(width, height),
        counts(width, height) {
    xmin = x0 - margin_x;
    xmax = x1 + margin_x;
    ymin = y0 - margin_y;
    ymax = y1 + margin_y;
    dx = (xmax - xmin) / (width - 1);
    dy = (ymax - ymin) / (height - 1);
  }

  int width() const { return values.width(); }
  int height() const { return values.height(); }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }

  void set(int x, int y, T v) {
    if (!inside(x, y)) {
      std::cerr << x << "," << y << '\n';
      throw std::logic_error("out of bounds");
    }
    values.data()[size_t(x) + size_t(y) * size_t(width())] = v;
  }
  // Adds v and counts the contribution; "x out of range" / "y out of range" outside.
  T add(int x, int y, T v) {
    T& cell = values.get(x, y);
    counts.get(x, y) += 1;
    cell += v;
    return cell;
  }
  T getValueOrZero(int x, int y) const {
    if (!inside(x, y)) {
      std::cerr << "raster out of bounds access" << x << "," << y << '\n';
      return T(0);
    }
    return values.data()[size_t(x) + size_t(y) * size_t(width())];
  }
  int getCountOrZero(int x, int y) const {
    if (!inside(x, y)) {
      std::cerr << "raster out of bounds access" << x << "," << y << '\n';
      return 0;
    }
    return counts.data()[size_t(x) + size_t(y) * size_t(width())];
  }

  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  double dx = 0, dy = 0;
  double margin_x = 0, margin_y = 0;
  array2d<T> values;
  array2d<int> counts;
};
