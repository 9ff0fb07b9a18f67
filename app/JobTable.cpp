/*
 * A five-column table model of job records read from the incoming, processing, done and failed
 * folders under a root, one row per record id. rows_ maps each id to its info, sorted by id, and
 * order_ copies its keys, so a row number maps to an id directly and an id maps to a row by binary
 * search. Every change to the set of rows goes through a model reset that rebuilds order_. The job
 * slots only edit rows that already exist and signal one changed cell. running_ holds the ids seen
 * started and not yet finished.
 */
#include "app/JobTable.h"

#include <QDir>
#include <algorithm>

#include "app/JobScheduler.h"

// Reads the folders right away, so the model is filled as soon as it is constructed.
JobModel::JobModel(QObject* parent, const QString& jobsRoot) : QAbstractTableModel(parent), root_(jobsRoot) {
  loadFromDisk();
}

int JobModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int JobModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant JobModel::data(const QModelIndex& index, int role) const {
  // Only display text is given; other roles and rows out of range get an empty QVariant.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.row() >= rows_.size())
    return {};
  // order_ always lists exactly the keys of rows_, so the id taken here is always found.
  const JobInfo& info = *rows_.find(order_.at(index.row()));
  switch (index.column()) {
    case 0: return info.id;
    case 1: return info.type;
    case 2: return info.status;
    case 3: return info.retries;
    case 4: return info.parentId.isEmpty() ? QStringLiteral("-") : info.parentId;
    default: return {};
  }
}

QVariant JobModel::headerData(int section, Qt::Orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return tr("ID");
    case 1: return tr("Type");
    case 2: return tr("Status");
    case 3: return tr("Retries");
    case 4: return tr("Parent");
    default: return {};
  }
}

void JobModel::readRecords() {
  // Folders are read in this order. An id found in more than one folder keeps the record of the
  // later folder, because insert replaces the value. Example: a.json in both done and failed shows
  // as failed.
  for (const QString& folder : {QStringLiteral("incoming"), QStringLiteral("processing"),
                                QStringLiteral("done"), QStringLiteral("failed")}) {
    const QStringList files =
        QDir(root_ + "/" + folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::NoSort);
    for (const QString& name : files) {
      // Drops the five characters of the ".json" suffix.
      const QString id = name.chopped(5);
      // A record the queue would not run (unreadable, or not named by a job id) still shows,
      // with an empty type.
      const Job job = JobScheduler::loadStatic(root_, folder, id);
      JobInfo info;
      info.id = id;
      info.status = folder;
      if (!job.id().isEmpty()) {
        info.type = job.type();
        info.retries = job.retryCount();
        info.parentId = job.parentId();
      }
      rows_.insert(id, info);
    }
  }
}

void JobModel::loadFromDisk() {
  // The reset brackets the read, so views drop their rows and read the new counts once.
  beginResetModel();
  readRecords();
  order_ = rows_.keys();
  endResetModel();
}

void JobModel::refresh() {
  beginResetModel();
  rows_.clear();
  running_.clear();
  readRecords();
  order_ = rows_.keys();
  endResetModel();
}

void JobModel::clearFailed() {
  QStringList failed;
  // Ids are collected first, because removing entries while walking the map would break the
  // iteration.
  for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
    if (it->status == QLatin1String("failed")) failed << it.key();
  // With no failed rows there is no reset, so views keep their selection and scroll state.
  if (failed.isEmpty()) return;
  beginResetModel();
  for (const QString& id : failed) rows_.remove(id);
  order_ = rows_.keys();
  endResetModel();
}

int JobModel::rowOf(const QString& id) const {
  // A binary search works because order_ is in QMap key order, sorted by id. Example: with order_
  // {a, b, d}, id c lands on d and gives -1.
  const auto it = std::lower_bound(order_.cbegin(), order_.cend(), id);
  return it == order_.cend() || *it != id ? -1 : static_cast<int>(it - order_.cbegin());
}

void JobModel::jobStarted(const QString& id) {
  const int row = rowOf(id);
  // Unknown ids are ignored; a record that is new on disk only shows after refresh.
  if (row < 0) return;
  rows_[id].status = QStringLiteral("processing");
  running_.insert(id);
  // Only the status cell changed.
  emit dataChanged(index(row, 2), index(row, 2));
}

void JobModel::jobFinished(const QString& id, bool success) {
  const int row = rowOf(id);
  if (row < 0) return;
  rows_[id].status = success ? QStringLiteral("done") : QStringLiteral("failed");
  running_.remove(id);
  emit dataChanged(index(row, 2), index(row, 2));
}

void JobModel::subJobCreated(const QString& parentId, const QString& childId) {
  const int row = rowOf(childId);
  if (row < 0) return;
  rows_[childId].parentId = parentId;
  emit dataChanged(index(row, 4), index(row, 4));
}
