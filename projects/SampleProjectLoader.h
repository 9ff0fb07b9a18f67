#pragma once
// Brings one sample project from its web addresses into the local repository and reports it
// ready to open: a complete, current copy opens unchanged, an outdated one is replaced only
// when the user agrees, leftovers of an earlier try are reused; files are downloaded one after
// another and accepted only when their bytes add up to the project's size. GUI thread only.
#include <QDir>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <memory>

#include "projects/LocalProjectRepository.h"
#include "projects/SampleProject.h"

class QFile;
class QNetworkReply;
class WindowAsker;

class SampleProjectLoader : public QObject {
  Q_OBJECT
 public:
  static const int BUFFERSIZE = 65536;
  // A download that brings no byte for this long has failed (the part list's time-out).
  static const int STALL_TIMEOUT_MS = 30000;

  // Throws std::runtime_error when the repository folder cannot be created or entered.
  SampleProjectLoader();
  ~SampleProjectLoader() override;

  // Where the update question goes; by default the real message box.
  void setAsker(WindowAsker* asker);
  // How long a download may bring nothing before it fails.
  void setStallTimeout(int ms) { stallTimer_.setInterval(ms); }

  void downloadProjectFiles(std::shared_ptr<SampleProject> project);
  QDir getProjectFileLocation(const QString& projectId);

  QString getZipFilePath(const QString& projectId);
  QString getGpsFilePath(const QString& projectId);
  QString getAccFilePath(const QString& projectId);
  QString getRefdataFilePath(const QString& projectId);

  // Whether more than minFree of the space available now stays free after the download and
  // the unpacking.
  static bool sufficientDiskSpace(const QDir& folder, double size, double sizeInflated, double minFree);
  // The same test for a given number of available bytes.
  static bool sufficientSpace(double available, double size, double sizeInflated, double minFree);

  LocalProjectRepository& repository() { return repository_; }

 signals:
  void provideInfoText(const QString& status);
  void provideProgress(double progress);
  void downloadCancelled();
  void projectIdReady(const QString& projectId, SampleProjectType projectType);
  void projectIdFailed(const QString& projectId);

 public slots:
  void handleReadyRead();
  void handleFinishedDownload();
  void handleInfoText(const QString& status);
  void handleProgress(double progress);
  void handleProcessCanceled();
  void handleProjectExtracted(const QString& projectId);
  void handleFolderFinalized(const QString& projectId);
  void handleProjectIdFailed(const QString& projectId);

 private:
  void requestProject(const std::shared_ptr<SampleProject>& project);
  void fetch(const QDir& folder);
  void addToDownloadQueue(const QString& path, const QUrl& url);
  void downloadNext();
  void nextProjectFile();
  void cleanDownloadQueue();
  bool hasQueuedDownloads() const { return !files_.isEmpty(); }
  QUrl getCurrentDownloadUrl() const { return urls_.first(); }
  qint64 getLocalProjectSize();
  static double fractionCompleted(double done, double total) { return done / total; }
  void handleFinishedAllDownloads();
  void handleDownloadSuccess();
  void handleDownloadFailed();
  void finalizeProject(const QString& projectId, bool addTag);
  void addProjectVersionTag(const QString& projectId);
  void unzipFinalZip();
  // Ends the current request as failed: queues emptied, the temporary folder removed (which
  // puts back a copy an update replaced), progress reset, projectIdFailed.
  void failProject(const QString& projectId);
  QString projectFilePath(const QString& projectId, const QString& fileName);
  void handleStalledDownload();
  // Logs a file that could not be written; the first such failure is the project's reason.
  void noteWriteFailure(const QFile& file, const QString& reason);

  QNetworkAccessManager network_;
  QNetworkReply* reply_ = nullptr;
  LocalProjectRepository repository_;
  std::shared_ptr<SampleProject> current_;
  QVector<std::shared_ptr<QFile>> files_;
  QVector<QUrl> urls_;
  bool cancel_ = false;
  // Bytes of the project folder: its size when the downloads began plus what was written since.
  qint64 bytesOnDisk_ = 0;
  // Restarted by every byte of the running download; when it fires the download has stalled.
  QTimer stallTimer_;
  bool stalled_ = false;
  // "<file>: <system's reason>" of the first write that failed in this request.
  QString writeFailure_;
  std::unique_ptr<WindowAsker> ownAsker_;
  WindowAsker* asker_ = nullptr;
};
