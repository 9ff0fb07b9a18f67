#include "reports/XYPlotFrame.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QTransform>

#include <algorithm>

#include "model/utils.h"

QPen plotGridPen() { return QPen(QBrush(Colors::light_gray), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); }

NiceScale niceScaleOrWidened(double lo, double hi, double k, double halfWidth) {
  if (!(lo < hi)) {
    lo -= halfWidth;
    hi += halfWidth;
  }
  return niceScale(lo, hi, k);
}

int XYPlotFrame::widestYLabel(const QPainter& painter) const {
  const QFontMetrics m(painter.font());
  int widest = 0;
  for (const QString& t : yTickLabels) widest = std::max(widest, m.horizontalAdvance(t));
  return widest;
}

void XYPlotFrame::layout(int maxYLabelWidth, const QPainter& painter) {
  const QFontMetrics m(painter.font());
  // The y title reads upwards with its baseline at yTitleX: its ascent reaches left of it.
  yTitleX = std::max(12, m.ascent() + 1);
  leftMargin = maxYLabelWidth + std::max(18, yTitleX + m.descent() + 3);
  // From the bottom: the x title, below it nothing; the tick labels one line above it; the
  // axis above their ascent. A small font keeps the fixed 27 pixels.
  xTitleBaseline = std::min(height - 3, height - 1 - m.descent());
  xTickBaseline = std::min(height - 15, xTitleBaseline - m.ascent() - m.descent() - 1);
  axisBottom = std::min(height - 27, xTickBaseline - m.ascent() - 3);
  // The last x tick label is centred under the plot's right end: the plot ends early
  // enough for it to stay whole.
  const int lastXLabel = xTickLabels.empty() ? 0 : m.horizontalAdvance(xTickLabels.back());
  plotWidth = width - leftMargin - std::max(10, lastXLabel / 2 + 2);
  plotHeight = axisBottom - 10;
  yLabelLift = (m.ascent() - m.descent()) / 2;
}

void XYPlotFrame::drawVerticalGrid(QPainter* p) const {
  const QFontMetrics m(p->font());
  for (size_t i = 0; i < xScale.ticks.size(); ++i) {
    const double x = X(xScale.ticks[i]);
    p->setPen(plotGridPen());
    p->drawLine(QLine(int(x), axisBottom, int(x), 10));
    p->setPen(Colors::black);
    const int w = m.horizontalAdvance(xTickLabels[i]);
    p->drawText(QPointF(int(x) - w / 2, xTickBaseline), xTickLabels[i]);
  }
}

void XYPlotFrame::drawHorizontalGrid(QPainter* p) const {
  const QFontMetrics m(p->font());
  for (size_t i = 0; i < yScale.ticks.size(); ++i) {
    const double y = Y(yScale.ticks[i]);
    p->setPen(plotGridPen());
    p->drawLine(QLine(leftMargin, int(y), leftMargin + plotWidth, int(y)));
    p->setPen(Colors::black);
    const int w = m.horizontalAdvance(yTickLabels[i]);
    // Centred on its grid line, so the top label is not cut at the upper edge.
    p->drawText(QPointF(leftMargin - w, int(y) + yLabelLift), yTickLabels[i]);
  }
}

void XYPlotFrame::drawAxes(QPainter* p) const {
  p->drawLine(QLine(leftMargin, axisBottom, leftMargin, 10));
  p->drawLine(QLine(leftMargin, axisBottom, leftMargin + plotWidth, axisBottom));
}

void XYPlotFrame::drawXTitle(QPainter* p, const std::string& title) const {
  const QString t = QString::fromStdString(title);
  const int w = QFontMetrics(p->font()).horizontalAdvance(t);
  p->drawText(QPointF(plotWidth / 2 - w / 2 + leftMargin, xTitleBaseline), t);
}

void XYPlotFrame::drawYTitle(QPainter* p, const std::string& title) const {
  const QString t = QString::fromStdString(title);
  const int w = QFontMetrics(p->font()).horizontalAdvance(t);
  const QTransform saved = p->worldTransform();
  p->setWorldMatrixEnabled(true);
  p->translate(yTitleX, axisBottom - (plotHeight / 2 - w / 2));
  p->rotate(-90);
  p->drawText(QPointF(0, 0), t);
  p->setWorldTransform(saved);
  p->setWorldMatrixEnabled(false);
}
