#include "app/BoxPlot.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "model/utils.h"
#include "app/PlotUtils.h"

namespace {

QPen plotPen(const QColor& color, Qt::PenStyle style = Qt::SolidLine) {
  return QPen(QBrush(color), 1.0, style, Qt::SquareCap, Qt::BevelJoin);
}

// Where the values of one plot lie on the screen.
struct BoxPlotLayout {
  int leftMargin = 0;
  int axisBottom = 0;
  int plotWidth = 0;
  int plotHeight = 0;
  double niceMin = 0;
  double niceMax = 1;
  size_t boxCount = 1;

  // Infinite values are pinned to the ends of the axis; NaN has no place (nullopt-like NaN).
  double y(double v) const {
    if (std::isnan(v)) return v;
    if (v == std::numeric_limits<double>::infinity()) return 10;
    if (v == -std::numeric_limits<double>::infinity()) return axisBottom;
    return axisBottom - (v - niceMin) / (niceMax - niceMin) * plotHeight;
  }
  double slot(size_t i) const { return leftMargin + double(i) / double(boxCount) * plotWidth; }
};

// A line between two points in double, drawn with integer end points; nothing when a
// coordinate is not a number.
void drawLine(QPainter* p, double x1, double y1, double x2, double y2) {
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
  p->drawLine(QLine(int(x1), int(y1), int(x2), int(y2)));
}

void drawBox(QPainter* p, const BoxPlotLayout& l, size_t i, const BoxPlotData& box) {
  const double left = l.slot(i) + 5;
  const double right = l.slot(i + 1) - 5;
  const double centre = 0.5 * (left + right);
  const double yMedian = l.y(box.median), yQ1 = l.y(box.q1), yQ3 = l.y(box.q3);
  const double yMin = l.y(box.min), yMax = l.y(box.max);
  p->setPen(plotPen(Colors::red));
  drawLine(p, left, yMedian, right, yMedian);
  p->setPen(plotPen(Colors::blue));
  drawLine(p, left, yQ1, right, yQ1);
  drawLine(p, right, yQ1, right, yQ3);
  drawLine(p, right, yQ3, left, yQ3);
  drawLine(p, left, yQ3, left, yQ1);
  p->setPen(plotPen(Colors::black, Qt::DashLine));
  drawLine(p, centre, yQ1, centre, yMin);
  drawLine(p, centre, yQ3, centre, yMax);
  p->setPen(plotPen(Colors::black));
  drawLine(p, left + 3, yMin, right - 3, yMin);
  drawLine(p, left + 3, yMax, right - 3, yMax);
}

}  // namespace

void BoxPlotPainter::paint(QPainter* painter, const BoxPlotModel& model) const {
  if (model.boxes.empty()) return;
  // The scale spans the finite numbers; a box's infinite ends are pinned to the axis ends.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const BoxPlotData& b : model.boxes)
    for (double v : {b.min, b.max, b.median, b.q1, b.q3})
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  if (!(lo < hi)) return;

  const QFont font = painter->font();
  const QFontMetrics metrics(font);
  std::vector<std::string> labels;
  for (const BoxPlotData& b : model.boxes) labels.push_back(b.label);
  const std::vector<int> labelWidths = CalcStringWidths(font, labels);
  const int maxX = *std::max_element(labelWidths.begin(), labelWidths.end());
  std::cerr << "max x-label width: " << maxX << ", " << maxX / 1.41 << std::endl;
  // From the bottom: the x title; above it, apart, the rotated labels starting at
  // labelBaseline; the axis above the highest label. A small font keeps the fixed margins.
  const int xTitleBaseline = std::min(height - 3, height - 1 - metrics.descent());
  const int labelBaseline = std::min(height - 15, xTitleBaseline - metrics.ascent() - 2 - metrics.descent());
  const int bottomMargin =
      std::max(int(maxX / 1.41 + 24), height - int(labelBaseline - maxX / 1.41 - metrics.ascent() * 0.71 - 2));

  const NiceScale scale = niceScale(lo, hi, 0.25);
  std::cerr << "y-Min: " << lo << "\ny-Max: " << hi << "\ny-niceMin: " << scale.niceMin
            << "\ny-niceMax: " << scale.niceMax << "\ny-range: " << scale.niceMax - scale.niceMin
            << "\ny-tickSpacing: " << scale.tickSpacing << std::endl;
  if (!(scale.niceMax > scale.niceMin)) return;
  std::vector<std::string> tickTexts;
  for (double v : scale.ticks) tickTexts.push_back(QString::number(v, 'g', 6).toStdString());
  const std::vector<int> tickWidths = CalcStringWidths(font, tickTexts);
  const int maxY = tickWidths.empty() ? 0 : *std::max_element(tickWidths.begin(), tickWidths.end());
  std::cerr << "max y-label width: " << maxY << ", " << std::endl;

  BoxPlotLayout l;
  // The y title reads upwards with its baseline at yTitleX: its ascent reaches left of it.
  const int yTitleX = std::max(12, metrics.ascent() + 1);
  l.leftMargin = maxY + std::max(18, yTitleX + metrics.descent() + 3);
  l.axisBottom = height - bottomMargin;
  l.plotWidth = width - l.leftMargin - 10;
  l.plotHeight = l.axisBottom - 10;
  l.boxCount = model.boxes.size();
  // A rotated label rises to the right of its slot's centre by half its run (w / 1.41 / 2)
  // and its descent: the plot narrows until the rightmost end stays inside the area.
  const double descentRun = metrics.descent() * 0.71;
  for (size_t i = 0; i < l.boxCount; ++i) {
    const double centreShare = (double(i) + 0.5) / double(l.boxCount);
    const double room = width - 2 - l.leftMargin - labelWidths[i] / 1.41 * 0.5 - descentRun;
    if (centreShare * l.plotWidth > room)
      l.plotWidth = std::max(1, int(room / centreShare));
  }
  l.niceMin = scale.niceMin;
  l.niceMax = scale.niceMax;

  painter->setPen(Colors::black);
  painter->drawLine(QLine(l.leftMargin, l.axisBottom, l.leftMargin, 10));
  painter->drawLine(QLine(l.leftMargin, l.axisBottom, l.leftMargin + l.plotWidth, l.axisBottom));

  const QString xTitle = QString::fromStdString(model.xLabel);
  const int xw = metrics.horizontalAdvance(xTitle);
  painter->drawText(QPointF(l.plotWidth / 2 - xw / 2 + l.leftMargin, xTitleBaseline), xTitle);

  const QString yTitle = QString::fromStdString(model.yLabel);
  const int yw = metrics.horizontalAdvance(yTitle);
  const QTransform saved = painter->worldTransform();
  painter->setWorldMatrixEnabled(true);
  painter->translate(yTitleX, l.axisBottom - (l.plotHeight / 2 - yw / 2));
  painter->rotate(-90);
  painter->drawText(QPointF(0, 0), yTitle);
  painter->setWorldTransform(saved);
  painter->setWorldMatrixEnabled(false);

  const int labelLift = (metrics.ascent() - metrics.descent()) / 2;
  for (size_t t = 0; t < scale.ticks.size(); ++t) {
    const double y = l.y(scale.ticks[t]);
    painter->setPen(plotPen(Colors::light_gray));
    drawLine(painter, l.leftMargin, y, l.leftMargin + l.plotWidth, y);
    painter->setPen(Colors::black);
    // Centred on its grid line, so the top label is not cut at the plot's upper edge.
    painter->drawText(QPointF(l.leftMargin - tickWidths[t], int(y) + labelLift), QString::fromStdString(tickTexts[t]));
  }

  const QTransform beforeLabels = painter->worldTransform();
  painter->setWorldMatrixEnabled(true);
  for (size_t i = 0; i < model.boxes.size(); ++i) {
    painter->setWorldTransform(beforeLabels);
    const double centre = 0.5 * (l.slot(i) + l.slot(i + 1));
    painter->translate(centre - labelWidths[i] / 1.41 * 0.5, labelBaseline);
    painter->rotate(-45);
    painter->drawText(QPointF(0, 0), QString::fromStdString(labels[i]));
  }
  painter->setWorldTransform(beforeLabels);
  painter->setWorldMatrixEnabled(false);

  for (size_t i = 0; i < model.boxes.size(); ++i) drawBox(painter, l, i, model.boxes[i]);
}
