#include "app/PieChart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cmath>

#include "model/utils.h"

void PieChartPainter::paint(QPainter* painter, const PieChartModel& model) const {
  const size_t n = model.labels.size();
  if (n == 0 || model.values.size() < n || model.colors.size() < n) return;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += model.values[i];
  if (!(sum > 0) || !std::isfinite(sum)) return;

  const QPointF centre(width / 2, height / 2);
  const QRectF pie(10, 10, width - 20, height - 20);
  const QRectF labelEllipse(0.15 * width + 10, 0.15 * height + 10, 0.7 * width - 20, 0.7 * height - 20);

  double start = 0;
  for (size_t i = 0; i < n; ++i) {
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

  start = 0;
  for (size_t i = 0; i < n; ++i) {
    const double percent = 100 * model.values[i] / sum;
    const double sweep = percent / 100 * 360;
    QPainterPath path;
    path.moveTo(centre);
    path.arcTo(labelEllipse, start, sweep / 2);
    painter->setPen(Colors::dark_gray);
    QFont font = painter->font();
    font.setPointSize(8);
    painter->setFont(font);
    const QString text = QString::fromStdString(model.labels[i]) + "\n [" + QString::number(percent, 'f', 1) + "]";
    painter->drawText(path.currentPosition(), text);
    start += sweep;
  }
}
