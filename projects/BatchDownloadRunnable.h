#pragma once
// Downloads the parts of a part list one after another into one folder, on a pool thread.
// A part already present with exactly its listed size is kept, so an interrupted download
// resumes. Each part is streamed into "<name>.tmp" and takes its name only at its exact size.
#include <QDir>
#include <QList>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>

class QNetworkReply;
class RemoteJsonListing;
class RemoteResource;

class BatchDownloadRunnable : public QObject, public QRunnable {
  Q_OBJECT
 public:
  static constexpr int kPartTimeoutMs = 1800000;
  static constexpr qint64 kReadBufferBytes = 1 << 20;

  BatchDownloadRunnable(RemoteJsonListing& listing, const QDir& targetFolder, QList<QString>* partPaths,
                        int partTimeoutMs = kPartTimeoutMs);
  ~BatchDownloadRunnable() override;

  void run() override;

  bool split_exists(const QDir& folder, const QString& name, long long size);
  // Percentage of received against total, or against the listed size when the total is unknown.
  static int percentage(long long received, long long total, long long listedSize);

 public slots:
  void handleCanceled();
  void handleProgress(long long received, long long total);

 signals:
  void progress(int);
  void state(QString);
  void downloadFinished();
  void downloadFailed();
  // Why a part could not be stored, in words for the user; comes before downloadFailed().
  void failureReason(QString reason);
  void cancelDownload();

 private:
  void newDownload(const RemoteResource& resource, int timeoutMs);
  void handleFailure();

  RemoteJsonListing& listing_;
  QDir targetFolder_;
  QList<QString>* partPaths_;
  int partTimeoutMs_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> currentListedSize_{0};
};
