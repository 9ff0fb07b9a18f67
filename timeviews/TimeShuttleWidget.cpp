/*
 * Turns a horizontal drag into the hub's shuttle value. A press starts the drag and resets the
 * value to 0, each move sets it from the horizontal distance to the press point, and a release
 * resets it to 0.
 */
#include "timeviews/TimeShuttleWidget.h"

#include <QMouseEvent>

#include <cmath>
#include <iostream>

#include "timeviews/time_widget.h"

TimeShuttleWidget::TimeShuttleWidget(time_widget* hub, QWidget* parent) : QWidget(parent), hub_(hub) {
  setAttribute(Qt::WA_MouseTracking);
}

void TimeShuttleWidget::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  std::cerr << "TimeShuttleWidget::mousePressEvent" << std::endl;
  pressX_ = qRound(event->localPos().x());
  pressY_ = qRound(event->localPos().y());
  dragging_ = true;
  hub_->setShuttleValue(0);
}

void TimeShuttleWidget::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // Mouse tracking delivers moves without a pressed button, and those are ignored.
  if (!dragging_) return;
  const int d = qRound(event->localPos().x()) - pressX_;
  // The value grows faster than the distance and keeps its sign: d = 10 gives about 15.85, which
  // is sent as 1584.
  const double incr = d == 0 ? 0.0 : std::copysign(std::pow(std::abs(double(d)), 1.2), double(d));
  std::cerr << "delta=" << d << " incr=" << incr << std::endl;
  hub_->setShuttleValue(static_cast<qint64>(incr * 100));
}

void TimeShuttleWidget::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  std::cerr << "TimeShuttleWidget::mouseReleaseEvent" << std::endl;
  dragging_ = false;
  hub_->setShuttleValue(0);
}
