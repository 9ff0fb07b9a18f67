#pragma once
// The table of the video window: one row per media resource, the resource's id kept in the
// path cell. Wheel turns with Shift or Control go on to the window, which steps a start.
#include <QTableWidget>

#include <cstdint>

class ResourceTableWidget : public QTableWidget {
  Q_OBJECT
 public:
  using QTableWidget::QTableWidget;

  enum Column { START_COLUMN = 0, DURATION_COLUMN = 1, PATH_COLUMN = 2, NOTES_COLUMN = 3 };

  // The id in the row's path cell; -1 when the row has none.
  int64_t idForRow(int row) const;
  // The first row of the id, or -1.
  int rowById(int64_t id) const;
  // "..." and the last 20 characters of a longer path; a path of at most 20 shown whole.
  static QString shortPath(const QString& path);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
