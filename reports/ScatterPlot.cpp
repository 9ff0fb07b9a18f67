#include "reports/ScatterPlot.h"

#include <QLineF>
#include <QVector>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/utils.h"
#include "reports/ReportTrace.h"
#include "reports/XYPlotFrame.h"

namespace {
bool finitePoint(const ScatterPlotModel& m, size_t i) { return std::isfinite(m.x[i]) && std::isfinite(m.y[i]); }

std::vector<QString> tickLabels(const NiceScale& s) {
  std::vector<QString> out;
  for (double v : s.ticks) out.push_back(QString::number(v, 'g', 6));
  return out;
}

void traceScale(const char* axis, const NiceScale& s) {
  std::cerr << axis << "-niceMin: " << s.niceMin << '\n'
            << axis << "-niceMax: " << s.niceMax << '\n'
            << axis << "-range: " << s.niceMax - s.niceMin << '\n'
            << axis << "-tickSpacing: " << s.tickSpacing << '\n';
}
}  // namespace

void ScatterPlotPainter::paint(QPainter* painter, const ScatterPlotModel& model) const {
  const size_t n = std::min(model.x.size(), model.y.size());
  double xMin = std::numeric_limits<double>::max(), xMax = -xMin;
  double yMin = xMin, yMax = -xMin;
  size_t finite = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!finitePoint(model, i)) continue;
    ++finite;
    xMin = std::min(xMin, model.x[i]);
    xMax = std::max(xMax, model.x[i]);
    yMin = std::min(yMin, model.y[i]);
    yMax = std::max(yMax, model.y[i]);
  }

  XYPlotFrame f;
  f.width = width;
  f.height = height;
  if (finite > 0) {
    // One point, or all values equal, still gets a defined scale around the value.
    f.xScale = niceScaleOrWidened(xMin, xMax, 0.25, 1.0);
    f.yScale = niceScaleOrWidened(yMin, yMax, 0.25, 1.0);
    f.xTickLabels = tickLabels(f.xScale);
    f.yTickLabels = tickLabels(f.yScale);
  }
  const int maxY = f.widestYLabel(*painter);
  f.layout(maxY, *painter);
  if (reports::tracing()) {
    traceScale("x", f.xScale);
    traceScale("y", f.yScale);
    std::cerr << "max y-label width: " << maxY << std::endl;
  }

  f.drawVerticalGrid(painter);
  f.drawHorizontalGrid(painter);
  painter->setPen(Colors::black);
  f.drawAxes(painter);
  f.drawXTitle(painter, model.xLabel);
  f.drawYTitle(painter, model.yLabel);
  if (finite == 0 || !(f.xScale.niceMax > f.xScale.niceMin) || !(f.yScale.niceMax > f.yScale.niceMin)) return;

  painter->setPen(Colors::blue);
  // Antialiased lines run between pixel corners; through the pixel centres the mark covers the
  // same three pixels as without antialiasing. A track of a million fixes puts many marks on
  // the same pixel: each pixel's mark is drawn once, and all marks in one call.
  const double c = painter->testRenderHint(QPainter::Antialiasing) ? 0.5 : 0.0;
  std::vector<unsigned char> marked(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
  QVector<QLineF> marks;
  for (size_t i = 0; i < n; ++i) {
    if (!finitePoint(model, i)) continue;
    const int px = int(f.X(model.x[i]));
    const int py = int(f.Y(model.y[i]));
    if (px >= 0 && py >= 0 && px < width && py < height) {
      unsigned char& m = marked[size_t(py) * size_t(width) + size_t(px)];
      if (m) continue;
      m = 1;
    }
    marks.append(QLineF(px + c, py + c, px - 1 + c, py - 1 + c));
    marks.append(QLineF(px + c, py + c, px - 1 + c, py + 1 + c));
  }
  painter->drawLines(marks);
}
