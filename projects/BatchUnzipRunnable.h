#pragma once
// Unpacks a list of zip archives into one folder on a pool thread, last archive first,
// deleting each archive after its turn. Ends with exactly one of unzipComplete,
// unzipCanceled or unzipFailed. After a failed archive the folder keeps only the archives not
// yet taken (and goes when that leaves it empty): nothing half-unpacked stays.
#include <QDir>
#include <QHash>
#include <QObject>
#include <QRunnable>
#include <QStringList>

#include "projects/SampleProjectUnzip.h"

#include <atomic>
#include <cstdint>

class BatchUnzipRunnable : public QObject, public QRunnable {
  Q_OBJECT
 public:
  BatchUnzipRunnable(const QStringList& archives, const QDir& targetFolder,
                     uint64_t chunkSize = SampleProjectUnzip::kChunkSize);
  ~BatchUnzipRunnable() override;

  // The unpacked size declared for each archive, by its path; an archive without one may
  // unpack to a multiple of its own size (SampleProjectUnzip::sizeLimit).
  void setDeclaredSizes(const QHash<QString, qint64>& sizes) { declaredSizes_ = sizes; }

  void run() override;

 public slots:
  void handleUnzipFailed(const QString& id);
  void handleUnzipCanceled();

 signals:
  void unzipComplete();
  void unzipCanceled();
  void unzipFailed();
  void state(QString);
  void progress(int pctDone);
  // Why an archive failed, before unzipCanceled.
  void failureReason(QString reason);

 private:
  // One archive; false once a result signal was emitted.
  bool unzipNext();
  void removeTargetIfEmpty();
  void removeUnpacked();

  QStringList archives_;
  QDir targetFolder_;
  uint64_t chunkSize_;
  QHash<QString, qint64> declaredSizes_;
  int processed_ = 0;
  std::atomic<bool> stop_{false};
  // An archive failed (not only a cancel).
  std::atomic<bool> failed_{false};
};
