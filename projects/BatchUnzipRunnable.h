#pragma once
// Unpacks a list of zip archives into one folder on a pool thread, last archive first,
// deleting each archive after its turn. Ends with exactly one of unzipComplete,
// unzipCanceled or unzipFailed.
#include <QDir>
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

 private:
  // One archive; false once a result signal was emitted.
  bool unzipNext();

  QStringList archives_;
  QDir targetFolder_;
  uint64_t chunkSize_;
  int processed_ = 0;
  std::atomic<bool> stop_{false};
};
