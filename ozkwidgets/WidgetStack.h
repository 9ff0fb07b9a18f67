#pragma once

#include <QWidget>

// A container that lays every child over its whole area, one on top of the
// other.
class WidgetStack : public QWidget {
  Q_OBJECT
 public:
  explicit WidgetStack(QWidget* parent = nullptr);

  void addChild(QWidget* child);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
