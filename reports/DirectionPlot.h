#pragma once
// Direction plots: a polar histogram (compass rose, 0 degrees north, clockwise) drawn by a
// stateless painter into an area of width x height pixels starting at (0, 0).
#include <string>
#include <vector>

class QPainter;

struct DirectionPlotModel {
  std::string title;  // UTF-8, centred at the top
  int binCount = 0;   // what the producer asked for; the painter reads `bins`
  std::vector<double> bins;  // bin 0 starts at north; each 360 / size degrees wide, clockwise
};

struct DirectionPlotPainter {
  int width;
  int height;
  // Without a positive finite bin only the title and the spokes are drawn. Non-finite bins
  // lie at the centre. Leaves the painter with the last pen set.
  void paint(QPainter* painter, const DirectionPlotModel& model) const;
};
