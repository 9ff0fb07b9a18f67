#pragma once
// Box plots: one box per category with its five numbers, drawn by a stateless painter into
// an area of width x height pixels starting at (0, 0).
#include <string>
#include <vector>

class QPainter;

struct BoxPlotData {
  std::string label;  // UTF-8, written under the box
  int index = 0;      // the producer's running number; not drawn
  // The order is min, max, median, q1, q3; producers and painter rely on it.
  double min = 0;
  double max = 0;
  double median = 0;
  double q1 = 0;
  double q3 = 0;
};

struct BoxPlotModel {
  std::string xLabel;  // UTF-8 axis titles
  std::string yLabel;
  std::vector<BoxPlotData> boxes;  // left to right
};

struct BoxPlotPainter {
  int width;
  int height;
  // Draws nothing for a model without boxes or whose finite numbers are all equal. Leaves
  // the painter with the last pen set and world transformation switched off.
  void paint(QPainter* painter, const BoxPlotModel& model) const;
};
