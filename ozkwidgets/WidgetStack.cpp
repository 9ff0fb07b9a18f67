/*
 * Stacks children by giving each the stack's full rectangle, both when it is added and on every
 * resize.
 */
#include "ozkwidgets/WidgetStack.h"

#include <QResizeEvent>

WidgetStack::WidgetStack(QWidget* parent) : QWidget(parent) {}

void WidgetStack::addChild(QWidget* child) {
  child->setParent(this);
  child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  child->setGeometry(QRect(QPoint(0, 0), size()));
  update();
}

void WidgetStack::resizeEvent(QResizeEvent*) {
  const QRect area(QPoint(0, 0), size());
  // Only direct children are resized; deeper widgets follow their own parents.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    child->setGeometry(area);
  update();
}
