/*
 * A table model that reads each cell from the resource list when the view asks, plus a small layer
 * of per-cell override texts and backgrounds, and the view that shows it. Overrides are keyed by
 * resource id and column, so they follow a resource when its row moves, and reset drops them all.
 * An edit is not stored: setData only passes it on through edited. Cells change on screen when
 * refresh, setOverride or clearCell is called, each of which tells the view which cells to paint
 * again through changed.
 */
#include "video/ResourceTableWidget.h"

#include <QBrush>
#include <QColor>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

#include "video/VideoResourceList.h"

ResourceTableModel::ResourceTableModel(const VideoResourceList& resources, TimeText timeText, QObject* parent)
    : QAbstractTableModel(parent), resources_(resources), timeText_(std::move(timeText)) {}

int ResourceTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A view counts rows in int; a list beyond that shows its first rows.
  return int(std::min<size_t>(resources_.size(), size_t(std::numeric_limits<int>::max())));
}

int ResourceTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ResourceTableModel::data(const QModelIndex& index, int role) const {
  // The list's at can give null for a row; such an index yields an empty value for every role.
  const VideoResource* r = index.isValid() ? resources_.at(size_t(index.row())) : nullptr;
  if (!r) return {};
  const Cell cell(r->id, index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      // An override text wins over the resource's own value for both display and edit, so an
      // editor opens on the text that was not taken.
      auto text = texts_.constFind(cell);
      if (text != texts_.constEnd()) return *text;
      switch (index.column()) {
        case ResourceTableWidget::START_COLUMN: return timeText_(r->startUtcMs);
        // Milliseconds are shown as seconds with up to six significant digits: 90500 becomes
        // "90.5", and 1234567 becomes "1234.57".
        case ResourceTableWidget::DURATION_COLUMN: return QString::number(double(r->lengthMs) / 1000.0, 'g', 6);
        case ResourceTableWidget::PATH_COLUMN: return ResourceTableWidget::shortPath(r->path);
        case ResourceTableWidget::NOTES_COLUMN: return r->notes;
        default: return {};
      }
    }
    case Qt::ToolTipRole:
      return index.column() == ResourceTableWidget::PATH_COLUMN ? QVariant(r->path) : QVariant();
    case Qt::UserRole:
      // The resource id rides on the path column under UserRole; idForRow and rowById read it from
      // there.
      return index.column() == ResourceTableWidget::PATH_COLUMN ? QVariant::fromValue<qlonglong>(r->id) : QVariant();
    case Qt::BackgroundRole: {
      auto color = backgrounds_.constFind(cell);
      return color != backgrounds_.constEnd() ? QVariant(QBrush(*color)) : QVariant();
    }
    default: return {};
  }
}

QVariant ResourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers keep the base class's default, the row numbers.
  if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
  static const char* const titles[] = {"UTC Video Start", "Duration (s)", "Resource Path", "Notes"};
  if (section < 0 || section > 3) return {};
  if (role == Qt::DisplayRole) return tr(titles[section]);
  if (role == Qt::BackgroundRole) {
    switch (section) {
      case 0: return QBrush(QColor(153, 193, 241));
      case 1: return QBrush(QColor(143, 240, 164));
      case 2: return QBrush(QColor(255, 120, 0));
      // The notes column has a title but no header colour.
      default: return {};
    }
  }
  return {};
}

Qt::ItemFlags ResourceTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  // The path column alone takes no edit.
  if (index.column() != ResourceTableWidget::PATH_COLUMN) f |= Qt::ItemIsEditable;
  return f;
}

bool ResourceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // True tells the view the edit was taken, though the shown value changes only once the list or
  // an override does.
  if (role != Qt::EditRole || !index.isValid() || !resources_.at(size_t(index.row()))) return false;
  emit edited(index, value.toString());
  return true;
}

void ResourceTableModel::reset() {
  beginResetModel();
  texts_.clear();
  backgrounds_.clear();
  endResetModel();
}

void ResourceTableModel::changed(int64_t id, int column) {
  // An id that is not in the list gives a negative position, and a row beyond the clamped count is
  // not shown; neither sends a signal.
  const int64_t row = resources_.positionOf(id);
  if (row < 0 || row >= rowCount()) return;
  // A column of -1 stands for the whole row, columns 0 to 3.
  const QModelIndex first = index(int(row), column < 0 ? 0 : column);
  const QModelIndex last = index(int(row), column < 0 ? 3 : column);
  emit dataChanged(first, last);
}

void ResourceTableModel::refresh(int64_t id) { changed(id, -1); }

void ResourceTableModel::setOverride(int64_t id, int column, const QString& text) {
  texts_.insert(Cell(id, column), text);
  changed(id, column);
}

void ResourceTableModel::setBackground(int64_t id, int column, const QColor& color) {
  backgrounds_.insert(Cell(id, column), color);
  changed(id, column);
}

void ResourceTableModel::clearCell(int64_t id, int column) {
  texts_.remove(Cell(id, column));
  backgrounds_.remove(Cell(id, column));
  changed(id, column);
}

QString ResourceTableWidget::cellText(int row, int column) const {
  return model() ? model()->index(row, column).data(Qt::DisplayRole).toString() : QString();
}

int64_t ResourceTableWidget::idForRow(int row) const {
  if (!model()) return -1;
  bool ok = false;
  const qlonglong id = model()->index(row, PATH_COLUMN).data(Qt::UserRole).toLongLong(&ok);
  return ok ? id : -1;
}

int ResourceTableWidget::rowById(int64_t id) const {
  auto* m = qobject_cast<ResourceTableModel*>(model());
  if (!m) return -1;
  // Rows are in ascending id: the row is found by halving, not by walking a million of them.
  int low = 0, high = m->rowCount() - 1;
  while (low <= high) {
    // Written as low + (high - low) / 2 so the sum cannot overflow int.
    const int mid = low + (high - low) / 2;
    // Each probe reads the id through the model's UserRole.
    const int64_t at = idForRow(mid);
    if (at == id) return mid;
    if (at < id) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}

QString ResourceTableWidget::shortPath(const QString& path) {
  if (path.size() <= 20) return path;
  // A 25-character path shows "..." followed by its characters 6 to 25, 23 characters in all.
  return "..." + path.right(20);
}

void ResourceTableWidget::wheelEvent(QWheelEvent* event) {
  // Either Shift or Control on its own is enough.
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    event->ignore();  // travels on to the window
    return;
  }
  QTableView::wheelEvent(event);
}
