#pragma once
// Turns a horizontal mouse drag into a shuttle speed for the time hub: the farther from the
// press, the faster, with the sign of the direction.
#include <QWidget>

class time_widget;

class TimeShuttleWidget : public QWidget {
  Q_OBJECT
 public:
  // The hub is not owned and must outlive the widget.
  TimeShuttleWidget(time_widget* hub, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  time_widget* hub_;
  bool dragging_ = false;
  int pressX_ = 0;
  int pressY_ = 0;
};
