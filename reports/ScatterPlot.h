#pragma once
// Scatter plots: points (x[i], y[i]) on two nice linear axes, drawn by a stateless painter
// into an area of width x height pixels starting at (0, 0).
#include <string>
#include <vector>

class QPainter;

struct ScatterPlotModel {
  std::string xLabel;  // UTF-8 axis titles
  std::string yLabel;
  std::vector<double> x;  // point i is (x[i], y[i])
  std::vector<double> y;
};

struct ScatterPlotPainter {
  int width;
  int height;
  // Points with a coordinate that is not finite are left out. Without points only the axes
  // and titles are drawn. Leaves the painter with the last pen set (blue after points) and
  // world transformation switched off.
  void paint(QPainter* painter, const ScatterPlotModel& model) const;
};
