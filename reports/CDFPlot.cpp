/*
 * Paints a list of values as a step curve, with each value's position on the x axis and a log10 y
 * axis. Values are drawn in the given order, so the curve only rises when they arrive sorted
 * ascending, as intervalModel's intervals do. Non-finite values are dropped first, and the y range
 * comes from the positive values alone.
 */
#include "reports/CDFPlot.h"

#include <QLine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/utils.h"
#include "reports/ReportTrace.h"
#include "reports/XYPlotFrame.h"

void CDFPlotPainter::paint(QPainter* painter, const CDFPlotModel& model) const {
  // An empty model draws nothing, not even the axes. A model of only non-finite values still gets
  // bare axes and titles.
  if (model.values.empty()) return;
  std::vector<double> values;
  values.reserve(model.values.size());
  for (double v : model.values)
    if (std::isfinite(v)) values.push_back(v);

  double logMin = std::numeric_limits<double>::max(), logMax = -logMin;
  bool anyPositive = false;
  for (double v : values)
    if (v > 0) {
      anyPositive = true;
      logMin = std::min(logMin, std::log10(v));
      logMax = std::max(logMax, std::log10(v));
    }

  XYPlotFrame f;
  f.width = width;
  f.height = height;
  if (anyPositive) {
    // The x axis counts positions, so it spans 0 to the number of kept values.
    f.xScale = niceScale(0, double(values.size()), 0.25);
    // All values equal: half a decade either side, so the axis has ticks.
    f.yScale = niceScaleOrWidened(logMin, logMax, 1.0 / 3.0, 0.5);
    for (double v : f.xScale.ticks) f.xTickLabels.push_back(QString::number(v, 'g', 6));
    // Ticks sit at log values and their labels show the powers of ten, so a tick at 1 reads 10.0.
    for (double v : f.yScale.ticks) f.yTickLabels.push_back(QString::number(std::pow(10.0, v), 'f', 1));
  }
  const int maxY = f.widestYLabel(*painter);
  f.layout(maxY, *painter);
  if (reports::tracing()) {
    std::cerr << "ymin: " << model.values.front() << "\nymax: " << model.values.back() << "\nlog10(ymin): " << logMin
              << "\nlog10(ymax): " << logMax << '\n';
    for (const auto& [axis, s] : {std::pair<const char*, const NiceScale*>{"x", &f.xScale}, {"y", &f.yScale}})
      std::cerr << axis << "-niceMin: " << s->niceMin << '\n'
                << axis << "-niceMax: " << s->niceMax << '\n'
                << axis << "-range: " << s->niceMax - s->niceMin << '\n'
                << axis << "-tickSpacing: " << s->tickSpacing << '\n';
    std::cerr << "max y-label width: " << maxY << std::endl;
  }

  f.drawAxes(painter);
  f.drawXTitle(painter, model.xLabel);
  f.drawYTitle(painter, model.yLabel);
  // Without positive values, or with a scale of zero width, only the axes and titles are drawn.
  if (!anyPositive || !(f.xScale.niceMax > f.xScale.niceMin) || !(f.yScale.niceMax > f.yScale.niceMin)) return;
  f.drawVerticalGrid(painter);
  f.drawHorizontalGrid(painter);

  painter->setPen(Colors::blue);
  int prevX = 0, prevY = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    // A zero or negative value is drawn at log 0, the height of the value 1.
    const double l = values[i] > 0 ? std::log10(values[i]) : 0.0;
    const int yi = int(f.Y(l));
    const int x1 = int(f.X(double(i)));
    const int x2 = int(f.X(double(i + 1)));
    painter->drawLine(QLine(x1, yi, x2, yi));
    // prevX equals x1, so this is a vertical riser from the previous step's level to this one's.
    if (i > 0) painter->drawLine(QLine(prevX, prevY, x1, yi));
    prevX = x2;
    prevY = yi;
  }
}
