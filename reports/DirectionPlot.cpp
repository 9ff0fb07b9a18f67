/*
 * Draws a direction plot in two passes. The first pass draws the title and twelve labelled spokes,
 * which need no data. The second pass runs only when some finite bin is above zero; it draws one
 * closed outline whose corner i lies on bin i's start direction, scaled so that the largest finite
 * bin reaches the spoke length.
 */
#include "reports/DirectionPlot.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>

#include "model/utils.h"
#include "reports/XYPlotFrame.h"

void DirectionPlotPainter::paint(QPainter* painter, const DirectionPlotModel& model) const {
  double maxValue = 0;
  for (double b : model.bins)
    if (std::isfinite(b)) maxValue = std::max(maxValue, b);

  // The centre and both radii follow the width alone. With width 400, cx = 200, R = 150 and labelR
  // = 170, so a tall narrow area keeps a circle sized by its width.
  const int cx = width / 2;
  const int cy = height / 2;
  const double half = cx;
  const int R = int(0.75 * half);
  const int labelR = int(0.85 * half);
  const QFontMetrics metrics(painter->font());

  const QString title = QString::fromStdString(model.title);
  painter->setPen(Colors::black);
  // Not above the top edge in a large font.
  painter->drawText(QPointF(cx - metrics.horizontalAdvance(title) / 2, std::max(12, metrics.ascent())), title);

  for (int degrees = 0; degrees < 360; degrees += 30) {
    // Turns compass degrees into a screen angle. 0 gives -90 degrees, straight up because y grows
    // downward, and 90 gives 0, to the right, so the labels run clockwise.
    const double a = degrees / 360.0 * 2 * M_PI - M_PI / 2;
    const QString label = QString::fromUtf8("%1\xC2\xB0").arg(degrees);
    const int lx = int(labelR * std::cos(a) + cx);
    const int ly = int(labelR * std::sin(a) + cy);
    painter->setPen(Colors::black);
    painter->drawText(QPointF(lx - metrics.horizontalAdvance(label) / 2, ly + metrics.ascent() / 2), label);
    painter->setPen(plotGridPen());
    painter->drawLine(QLine(cx, cy, int(std::cos(a) * R + cx), int(std::sin(a) * R + cy)));
  }

  // Without a positive maximum the radii are undefined: nothing to draw.
  if (model.bins.empty() || !(maxValue > 0)) return;
  const size_t n = model.bins.size();
  QPainterPath path;
  for (size_t i = 0; i < n; ++i) {
    const double a = double(i) / double(n) * 2 * M_PI - M_PI / 2;
    // A bin equal to the maximum reaches R, half of the maximum reaches R / 2, and a non-finite
    // bin collapses to the centre.
    const double r = std::isfinite(model.bins[i]) ? model.bins[i] / maxValue : 0.0;
    const QPointF v(int(std::cos(a) * R * r + cx), int(std::sin(a) * R * r + cy));
    if (i == 0)
      path.moveTo(v);
    else
      path.lineTo(v);
  }
  path.closeSubpath();
  painter->setPen(Colors::blue);
  painter->drawPath(path);
}
