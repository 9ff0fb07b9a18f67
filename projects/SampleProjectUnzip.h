#pragma once
// Unpacks one zip archive into a target folder, entry by entry, on a worker thread. Refuses
// archives whose entries could land outside the target folder, can be cancelled between
// entries, and ends with exactly one of unzipComplete or unzipFailed.
#include <QDir>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <cstdint>

struct zip;

class SampleProjectUnzip : public QObject, public QRunnable {
  Q_OBJECT
 public:
  // Bytes read per step of an entry: of 4 KiB and 256 KiB, the larger unpacked a 1 GB scene
  // faster, and the buffer is allocated once per archive.
  static constexpr uint64_t kChunkSize = 256 * 1024;

  SampleProjectUnzip(const QDir& targetFolder, const QString& archivePath, const QString& projectId,
                     uint64_t chunkSize);
  ~SampleProjectUnzip() override;

  void run() override;

  // False for names that begin with ".." or "/" or contain "../".
  static bool isSafeFilename(const QString& name);
  // True when the cleaned path of the name joined to the target folder lies inside it.
  static bool staysInside(const QDir& targetFolder, const QString& name);

 public slots:
  void cancelUnzip();

 signals:
  void provideInfoText(QString);
  void provideProgress(double progress);
  void unzipComplete(QString projectId);
  void unzipFailed(QString projectId);
  void requestCleanup(QString projectId, bool cleanTmpOnly);

 private:
  enum class EntryResult { Written, Failed };
  EntryResult extractFile(zip* archive, int64_t index, const QString& name, QByteArray& buffer);
  void makepath(const QString& path, const QString& separator);
  void handleError(int errorCode);
  void closeZipFile(zip* archive);

  QString projectId_;
  QDir targetFolder_;
  QString archivePath_;
  uint64_t chunkSize_;
  std::atomic<bool> cancel_{false};
};
