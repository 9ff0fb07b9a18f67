#pragma once
// The table of the video window: one row per media resource, in ascending id. The rows are a
// model over the window's resource list, read when they are painted: a list of a million photos
// costs the table nothing per row. Wheel turns with Shift or Control go on to the window, which
// steps a start.
#include <QAbstractTableModel>
#include <QHash>
#include <QPair>
#include <QTableView>

#include <cstdint>
#include <functional>

class VideoResourceList;

class ResourceTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using TimeText = std::function<QString(qint64)>;
  ResourceTableModel(const VideoResourceList& resources, TimeText timeText, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A user's edit is not stored here: it goes to the window (edited), which changes the list.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The list changed its members: all rows anew.
  void reset();
  // A resource's values changed: its row is painted again.
  void refresh(int64_t id);
  // A cell that shows `text` (an edit that was not taken) and/or a background until cleared.
  void setOverride(int64_t id, int column, const QString& text);
  void setBackground(int64_t id, int column, const QColor& color);
  void clearCell(int64_t id, int column);

 signals:
  void edited(const QModelIndex& index, const QString& text);

 private:
  using Cell = QPair<qint64, int>;
  void changed(int64_t id, int column);

  const VideoResourceList& resources_;
  TimeText timeText_;
  QHash<Cell, QString> texts_;
  QHash<Cell, QColor> backgrounds_;
};

class ResourceTableWidget : public QTableView {
  Q_OBJECT
 public:
  using QTableView::QTableView;

  enum Column { START_COLUMN = 0, DURATION_COLUMN = 1, PATH_COLUMN = 2, NOTES_COLUMN = 3 };

  int rowCount() const { return model() ? model()->rowCount() : 0; }
  // The text a cell shows; empty outside the table.
  QString cellText(int row, int column) const;
  // The id of the row's resource; -1 when the row has none.
  int64_t idForRow(int row) const;
  // The row of the id, or -1.
  int rowById(int64_t id) const;
  // "..." and the last 20 characters of a longer path; a path of at most 20 shown whole.
  static QString shortPath(const QString& path);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
