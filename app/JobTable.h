#pragma once
// The table of job records in a job folder tree ("./jobs" by default), one row per record,
// ordered by id, kept current by a JobScheduler's signals.
#include <QAbstractTableModel>
#include <QMap>
#include <QSet>
#include <QString>

struct JobInfo {
  QString id;
  QString type;
  QString status;  // "incoming", "processing", "done" or "failed"
  int retries = 0;
  QString parentId;
};

class JobModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit JobModel(QObject* parent = nullptr, const QString& jobsRoot = QStringLiteral("./jobs"));

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Reads every record of the four folders; rows of records that have gone stay.
  void loadFromDisk();
  int runningCount() const { return running_.size(); }
  const QString& jobsRoot() const { return root_; }

 public slots:
  void jobStarted(const QString& id);
  void jobFinished(const QString& id, bool success);
  void subJobCreated(const QString& parentId, const QString& childId);
  // Removes the rows of failed jobs; their records stay on disk.
  void clearFailed();
  // Forgets all rows and the running set, then reads the records anew.
  void refresh();

 private:
  void readRecords();
  int rowOf(const QString& id) const;

  QString root_;
  QMap<QString, JobInfo> rows_;
  QStringList order_;  // the ids of rows_ in its order, so a row is found without a walk
  QSet<QString> running_;
};
