#pragma once
// Brings one cloud scene, named by its ID, into a local folder: the part list, a disk-space
// check, the parts downloaded into "<id>.tmp" and unpacked there, then the rename to "<id>".
// Runs on the GUI thread behind modal progress dialogs; an interrupted download resumes.
#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

#include "projects/RemoteJsonListing.h"

#include <QProgressDialog>
class WindowAsker;

class SplitZipDownloadException : public std::exception {
 public:
  const char* what() const noexcept override { return "cloud scene download failed"; }
};

class SplitZipDownload : public QObject, public QRunnable {
  Q_OBJECT
 public:
  enum scene_state { SC_COMPLETE = 0, SC_DOWNLOAD_FAILED = 1, SC_UNZIP_FAILED = 2, SC_FINALIZE_FAILED = 3 };
  Q_ENUM(scene_state)

  SplitZipDownload(QString id, const QDir& baseFolder, const QUrl& listUrl);
  ~SplitZipDownload() override;

  // Where the disk-space box goes; by default the real message box.
  void setAsker(WindowAsker* asker) { asker_ = asker; }
  void setListTimeout(int ms) { listing_.setTimeout(ms); }
  void setPartTimeout(int ms) { partTimeoutMs_ = ms; }
  // Bytes available on the volume of a folder; by default the system's answer.
  void setFreeSpaceQuery(std::function<qint64(const QDir&)> query) { freeSpace_ = std::move(query); }

  bool isComplete();
  // Throws SplitZipDownloadException before any dialog opens.
  void run() override;

  static QString getFolderNameForId(const QString& id, bool temporary);
  static bool isValidSceneId(const QString& id);
  QDir getIdSpecificTemporaryFolder() const;
  QDir getIdSpecificFolder() const;
  // The dialog of the phase that runs (for a test that cancels through it).
  QProgressDialog* progressDialog() const { return progressDialog_; }
  const QList<QString>& partPaths() const { return partPaths_; }
  // Why the part list was refused, the download or the unpacking failed, in words for the user;
  // empty when no cause was named.
  const QString& failureReason() const { return failureReason_; }

 signals:
  void processingComplete(SplitZipDownload::scene_state sceneState);

 public slots:
  void handleDownloadComplete();
  void handleDownloadFailed();
  void handleUnzipComplete();
  void handleUnzipFailed();

 private:
  QStringList collectZipFiles(const QDir& folder);
  void downloadParts();
  void unzipParts();
  bool finalizeTempFolder();
  QProgressDialog* makeDialog(const QString& title);

  QString id_;
  QDir baseFolder_;
  RemoteJsonListing listing_;
  QList<QString> partPaths_;
  QPointer<QProgressDialog> progressDialog_;
  WindowAsker* asker_ = nullptr;
  int partTimeoutMs_;
  std::function<qint64(const QDir&)> freeSpace_;
  QString failureReason_;
};
