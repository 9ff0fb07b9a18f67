#include "video/ResourceTableWidget.h"

#include <QWheelEvent>

int64_t ResourceTableWidget::idForRow(int row) const {
  const QTableWidgetItem* cell = item(row, PATH_COLUMN);
  if (!cell) return -1;
  bool ok = false;
  const qlonglong id = cell->data(Qt::UserRole).toLongLong(&ok);
  return ok ? id : -1;
}

int ResourceTableWidget::rowById(int64_t id) const {
  for (int r = 0; r < rowCount(); ++r)
    if (idForRow(r) == id) return r;
  return -1;
}

QString ResourceTableWidget::shortPath(const QString& path) {
  if (path.size() <= 20) return path;
  return "..." + path.right(20);
}

void ResourceTableWidget::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    event->ignore();  // travels on to the window
    return;
  }
  QTableWidget::wheelEvent(event);
}
