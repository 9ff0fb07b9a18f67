/*
 * Draws a pie chart and places its labels. paint fills one wedge per label, each spanning
 * value/sum of the circle, in the model's order starting at angle 0. It then asks labels for the
 * label boxes and draws them over the wedges. labels puts each two-line label at the middle of its
 * slice on a smaller ellipse and pushes overlapping labels apart. Both functions use only the
 * first n = labels.size() values and colours, and both draw nothing unless drawable passes.
 */
#include "app/PieChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/utils.h"

namespace {
// Sums only the first n values. Callers check values.size() >= n before calling, since operator[]
// is unchecked.
double sumOf(const PieChartModel& model, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += model.values[i];
  return sum;
}

// A NaN value or an overflowing total makes sum non-finite, and that stops the drawing.
bool drawable(const PieChartModel& model, size_t n, double sum) {
  return n > 0 && model.values.size() >= n && model.colors.size() >= n && sum > 0 && std::isfinite(sum);
}

// Labels use 8 points. paint and labels both go through this, so the boxes measured in labels
// match the text that paint draws.
QFont labelFont(const QFont& font) {
  QFont f = font;
  f.setPointSize(8);
  return f;
}
}  // namespace

std::vector<PieChartPainter::Label> PieChartPainter::labels(const QFont& painterFont,
                                                            const PieChartModel& model) const {
  std::vector<Label> out;
  const size_t n = model.labels.size();
  // This check must come before sumOf, which reads values[0] to values[n-1].
  if (n == 0 || model.values.size() < n || model.colors.size() < n) return out;
  const double sum = sumOf(model, n);
  if (!drawable(model, n, sum)) return out;
  const QPointF centre(width / 2, height / 2);
  // The label ellipse sits 15% plus 10 pixels in from each side, inside the pie rectangle that
  // paint uses (10 pixels in).
  const QRectF labelEllipse(0.15 * width + 10, 0.15 * height + 10, 0.7 * width - 20, 0.7 * height - 20);
  const QFontMetricsF metrics(labelFont(painterFont));
  const QRectF area(2, 2, width - 4, height - 4);  // a little room from the edges

  // Each label is anchored at the middle of its slice on the label ellipse (its first line's
  // baseline-left point). Neighbouring small slices would put labels on top of each other: a
  // label that meets one placed before moves away from the centre (the other way at the
  // area's edge), and every label stays inside the area.
  double start = 0;
  for (size_t i = 0; i < n; ++i) {
    // Example: for values {1, 3} the first slice is 25.0%, sweep 90, anchor at 45 degrees; the
    // second is 75.0%, sweep 270, anchor at 90 + 135 = 225 degrees. Angles run counter-clockwise
    // from 3 o'clock, as in QPainterPath::arcTo.
    const double percent = 100 * model.values[i] / sum;
    const double sweep = percent / 100 * 360;
    QPainterPath path;
    path.moveTo(centre);
    // An arc of half the sweep leaves the current position at the middle of the slice on the
    // ellipse. The path is only used for that point and is never drawn.
    path.arcTo(labelEllipse, start, sweep / 2);
    start += sweep;
    const QPointF anchor = path.currentPosition();
    Label label;
    label.name = QString::fromStdString(model.labels[i]);
    label.share = " [" + QString::number(percent, 'f', 1) + "]";
    // The width is that of the longer line. The height covers two lines: one line height plus one
    // line spacing.
    const QSizeF size(std::max(metrics.horizontalAdvance(label.name), metrics.horizontalAdvance(label.share)),
                      metrics.height() + metrics.lineSpacing());
    QRectF& box = label.box;
    // The box top is one ascent above the anchor, which puts the first baseline on the anchor.
    box = QRectF(QPointF(anchor.x(), anchor.y() - metrics.ascent()), size);
    const auto keepInside = [&] {
      box.moveLeft(std::max(area.left(), std::min(box.left(), area.right() - box.width())));
      box.moveTop(std::max(area.top(), std::min(box.top(), area.bottom() - box.height())));
    };
    keepInside();
    // Labels below the centre move down and labels above it move up, because y grows downward.
    double direction = anchor.y() >= centre.y() ? 1 : -1;
    // At most 64 moves are made; a label still overlapping after them stays where it ended.
    for (int tries = 0; tries < 64; ++tries) {
      const auto hit =
          std::find_if(out.begin(), out.end(), [&](const Label& other) { return other.box.intersects(box); });
      if (hit == out.end()) break;
      const double before = box.top();
      // Jumps past the box it hit, with a one-pixel gap, then tests again against every label
      // already placed.
      box.moveTop(direction > 0 ? hit->box.bottom() + 1 : hit->box.top() - box.height() - 1);
      keepInside();
      if (box.top() == before) direction = -direction;  // stuck at an edge
    }
    out.push_back(label);
  }
  return out;
}

void PieChartPainter::paint(QPainter* painter, const PieChartModel& model) const {
  const size_t n = model.labels.size();
  if (n == 0 || model.values.size() < n || model.colors.size() < n) return;
  const double sum = sumOf(model, n);
  if (!drawable(model, n, sum)) return;

  const QPointF centre(width / 2, height / 2);
  // The pie fills the area less 10 pixels on each side. The full sweep plus closeSubpath makes a
  // closed wedge from the centre.
  const QRectF pie(10, 10, width - 20, height - 20);
  double start = 0;
  for (size_t i = 0; i < n; ++i) {
    // The same share as in labels: value/sum of 360 degrees.
    const double sweep = 100 * model.values[i] / sum / 100 * 360;
    QPainterPath path;
    path.moveTo(centre);
    path.arcTo(pie, start, sweep);
    path.closeSubpath();
    painter->setBrush(QBrush(model.colors[i], Qt::SolidPattern));
    painter->setPen(QPen(Colors::black, 1.0));
    painter->drawPath(path);
    start += sweep;
  }

  // Labels are computed with the painter's font before setFont changes it. labelFont gives 8
  // points either way, so the boxes and the drawn text use the same metrics.
  const std::vector<Label> placed = labels(painter->font(), model);
  painter->setPen(Colors::dark_gray);
  painter->setFont(labelFont(painter->font()));
  const QFontMetricsF metrics(painter->font());
  for (const Label& l : placed) {
    // A pale ground keeps the text readable where a label lies over a slice.
    painter->fillRect(l.box, QColor(255, 255, 255, 170));
    // The first baseline is at box top plus ascent and the share sits one line spacing lower,
    // matching the box sizes from labels.
    painter->drawText(QPointF(l.box.left(), l.box.top() + metrics.ascent()), l.name);
    painter->drawText(QPointF(l.box.left(), l.box.top() + metrics.ascent() + metrics.lineSpacing()), l.share);
  }
}
