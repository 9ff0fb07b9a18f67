#pragma once
// Cumulative-distribution plots: sorted values as a staircase over their rank, on a
// logarithmic value axis, drawn by a stateless painter into an area of width x height pixels.
#include <string>
#include <vector>

class QPainter;

struct CDFPlotModel {
  std::string title;  // the plot's name; not drawn
  std::string xLabel;  // UTF-8 axis titles
  std::string yLabel;
  std::vector<double> values;  // in plotting order; producers sort them ascending
};

struct CDFPlotPainter {
  int width;
  int height;
  // An empty model draws nothing. Non-finite values are left out; values <= 0 are drawn at
  // the height of 1. Without a positive value only the axes and titles are drawn. Leaves the
  // painter with the last pen set and world transformation switched off.
  void paint(QPainter* painter, const CDFPlotModel& model) const;
};
