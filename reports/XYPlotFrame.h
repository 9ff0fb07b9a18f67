#pragma once
// The frame shared by the scatter and cumulative-distribution plots: margins from the widest
// tick label, the mapping of values to pixels, grids with tick labels, axes and axis titles.
#include <QString>

#include <string>
#include <vector>

#include "app/PlotUtils.h"

class QPainter;

struct XYPlotFrame {
  int width = 0;
  int height = 0;
  NiceScale xScale;  // no ticks: no vertical grid
  NiceScale yScale;
  std::vector<QString> xTickLabels;  // one per tick
  std::vector<QString> yTickLabels;

  int leftMargin = 18;  // x of the vertical axis
  int axisBottom = 0;   // y of the horizontal axis
  int plotWidth = 0;
  int plotHeight = 0;
  int xTickBaseline = 0;   // baseline of the x tick labels
  int xTitleBaseline = 0;  // baseline of the x title, below the tick labels
  int yLabelLift = 0;      // a y tick label's baseline lies this far below its tick
  int yTitleX = 12;        // baseline of the upward y title

  // Margins and plot size from the widest y tick label (0 without labels) and the painter's
  // font, so that the x tick labels and the x title never overlap.
  void layout(int maxYLabelWidth, const QPainter& painter);
  int widestYLabel(const QPainter& painter) const;

  double X(double v) const { return (v - xScale.niceMin) / (xScale.niceMax - xScale.niceMin) * plotWidth + leftMargin; }
  double Y(double v) const { return axisBottom - (v - yScale.niceMin) / (yScale.niceMax - yScale.niceMin) * plotHeight; }

  void drawVerticalGrid(QPainter* p) const;    // grid pen lines, black labels
  void drawHorizontalGrid(QPainter* p) const;  // grid pen lines, black labels
  void drawAxes(QPainter* p) const;            // with the painter's current pen
  void drawXTitle(QPainter* p, const std::string& title) const;
  void drawYTitle(QPainter* p, const std::string& title) const;  // reads upwards
};

// The light-grey pen of grid lines and spokes.
class QPen;
QPen plotGridPen();

// The nice scale of an axis over [lo, hi], widened by `halfWidth` around the value when the
// range is zero, so that ticks and positions are defined.
NiceScale niceScaleOrWidened(double lo, double hi, double k, double halfWidth);
