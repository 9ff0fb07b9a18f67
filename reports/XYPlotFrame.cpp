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

void XYPlotFrame::layout(int maxYLabelWidth) {
  leftMargin = maxYLabelWidth + 18;
  axisBottom = height - 27;
  plotWidth = width - leftMargin - 10;
  plotHeight = height - 37;
}

void XYPlotFrame::drawVerticalGrid(QPainter* p) const {
  const QFontMetrics m(p->font());
  for (size_t i = 0; i < xScale.ticks.size(); ++i) {
    const double x = X(xScale.ticks[i]);
    p->setPen(plotGridPen());
    p->drawLine(QLine(int(x), axisBottom, int(x), 10));
    p->setPen(Colors::black);
    const int w = m.horizontalAdvance(xTickLabels[i]);
    p->drawText(QPointF(int(x) - w / 2, height - 15), xTickLabels[i]);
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
    p->drawText(QPointF(leftMargin - w, int(y)), yTickLabels[i]);
  }
}

void XYPlotFrame::drawAxes(QPainter* p) const {
  p->drawLine(QLine(leftMargin, axisBottom, leftMargin, 10));
  p->drawLine(QLine(leftMargin, axisBottom, width - 10, axisBottom));
}

void XYPlotFrame::drawXTitle(QPainter* p, const std::string& title) const {
  const QString t = QString::fromStdString(title);
  const int w = QFontMetrics(p->font()).horizontalAdvance(t);
  p->drawText(QPointF(plotWidth / 2 - w / 2 + leftMargin, height - 3), t);
}

void XYPlotFrame::drawYTitle(QPainter* p, const std::string& title) const {
  const QString t = QString::fromStdString(title);
  const int w = QFontMetrics(p->font()).horizontalAdvance(t);
  const QTransform saved = p->worldTransform();
  p->setWorldMatrixEnabled(true);
  p->translate(12, axisBottom - (plotHeight / 2 - w / 2));
  p->rotate(-90);
  p->drawText(QPointF(0, 0), t);
  p->setWorldTransform(saved);
  p->setWorldMatrixEnabled(false);
}
