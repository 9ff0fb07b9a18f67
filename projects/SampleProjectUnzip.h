#pragma once
// Unpacks one zip archive into a target folder, entry by entry, on a worker thread. Refuses
// archives whose entries could land outside the target folder, can be cancelled between
// entries, and ends with exactly one of unzipComplete or unzipFailed.
//
// Each entry is written to a short temporary name in its target's folder and renamed over the
// target only once it is complete, so an entry that cannot be read leaves an older file as it was. What a run may
// write is bounded (sizeLimit): an archive that unpacks to more is stopped and what the run
// created is removed again.
#include <QDir>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

struct zip;

class SampleProjectUnzip : public QObject, public QRunnable {
  Q_OBJECT
 public:
  // Bytes read per step of an entry: of 4 KiB and 256 KiB, the larger unpacked a 1 GB scene
  // faster, and the buffer is allocated once per archive.
  static constexpr uint64_t kChunkSize = 256 * 1024;
  // With no unpacked size declared, an archive may unpack to this many times its own size.
  static constexpr qint64 kUndeclaredRatio = 100;
  // Added to every limit, so small archives and rounded declarations are never refused.
  static constexpr qint64 kMarginBytes = 1 << 20;

  SampleProjectUnzip(const QDir& targetFolder, const QString& archivePath, const QString& projectId,
                     uint64_t chunkSize);
  ~SampleProjectUnzip() override;

  // The unpacked size the archive's list entry declares; 0 or less when none is declared.
  void setDeclaredSize(qint64 bytes) { declaredSize_ = bytes; }
  // Bytes a run may write: the declared size and 5 % of it, or kUndeclaredRatio times the
  // archive's size when nothing is declared; kMarginBytes more in both cases.
  static qint64 sizeLimit(qint64 declaredSize, qint64 archiveSize);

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
  // Why a run failed, in words for the user; sent just before requestCleanup and unzipFailed
  // when the failure has a cause beyond "failed".
  void failureReason(QString projectId, QString reason);

 private:
  // One file entry; false with reason_ set when the run must stop.
  bool extractFile(zip* archive, int64_t index, const QString& name, QByteArray& buffer);
  // Creates the folders of a relative path level by level, noting the ones it made.
  void makeFolders(const QString& relativePath);
  void makepath(const QString& path, const QString& separator);
  // Sum of the sizes the archive's directory states for its entries; false with reason_ set
  // when it already exceeds the limit.
  bool statedSizeFits(zip* archive, int64_t entries);
  QString limitExceeded() const;
  void handleError(int errorCode);
  // Ends the run as failed with reason_: what the run created is removed first.
  void failWithReason();
  void removeCreated();
  void closeZipFile(zip* archive);

  QString projectId_;
  QDir targetFolder_;
  QString archivePath_;
  uint64_t chunkSize_;
  qint64 declaredSize_ = 0;
  qint64 archiveSize_ = 0;
  qint64 limit_ = 0;
  qint64 written_ = 0;
  QString reason_;
  QStringList createdFiles_;
  QStringList createdFolders_;
  std::atomic<bool> cancel_{false};
};
