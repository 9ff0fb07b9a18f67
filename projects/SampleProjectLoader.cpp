/*
 * Carries one sample project request through to ready or failed. downloadProjectFiles stores the
 * project as current_, and requestProject either opens an existing final folder, asks about an
 * update, or calls fetch. fetch reuses leftovers or queues one temporary file per address in
 * files_, with the matching address in urls_. downloadNext and handleFinishedDownload work through
 * that queue one reply at a time, while handleReadyRead writes the bytes and the stall timer
 * aborts silent replies. When the queue is empty the folder's total size must equal the project
 * size; archives are then unpacked by the repository, and its signals lead to finalizeProject and
 * projectIdReady.
 */
#include "projects/SampleProjectLoader.h"

#include "app/WindowAsker.h"
#include "model/FileWrite.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>

// The repository's text, progress, extraction and failure signals are routed through this object,
// so the page listens to the loader only.
SampleProjectLoader::SampleProjectLoader() : repository_("sample-projects") {
  qRegisterMetaType<SampleProjectType>("SampleProjectType");
  connect(&repository_, &LocalProjectRepository::provideInfoText, this, &SampleProjectLoader::handleInfoText);
  connect(&repository_, &LocalProjectRepository::provideProgress, this, &SampleProjectLoader::handleProgress);
  connect(&repository_, &LocalProjectRepository::projectDataExtracted, this,
          &SampleProjectLoader::handleProjectExtracted);
  connect(&repository_, &LocalProjectRepository::projectIdFailed, this, &SampleProjectLoader::handleProjectIdFailed);
  stallTimer_.setSingleShot(true);
  stallTimer_.setInterval(STALL_TIMEOUT_MS);
  connect(&stallTimer_, &QTimer::timeout, this, &SampleProjectLoader::handleStalledDownload);
}

// A reply still running is detached first, so aborting it cannot call back into a loader that is
// being destroyed.
SampleProjectLoader::~SampleProjectLoader() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
}

void SampleProjectLoader::setAsker(WindowAsker* asker) { asker_ = asker; }

QDir SampleProjectLoader::getProjectFileLocation(const QString& projectId) {
  return repository_.getProjectFolder(projectId);
}

QString SampleProjectLoader::projectFilePath(const QString& projectId, const QString& fileName) {
  return repository_.getProjectFolder(projectId).absolutePath() + QDir::separator() + fileName;
}

QString SampleProjectLoader::getZipFilePath(const QString& projectId) {
  return projectFilePath(projectId, LocalProjectRepository::PROJECT_ZIPFILE_NAME);
}
QString SampleProjectLoader::getGpsFilePath(const QString& projectId) {
  return projectFilePath(projectId,
                         LocalProjectRepository::PROJECT_FILE_NAME + LocalProjectRepository::UNIFIED_GPS_EXTENSION);
}
QString SampleProjectLoader::getAccFilePath(const QString& projectId) {
  return projectFilePath(projectId,
                         LocalProjectRepository::PROJECT_FILE_NAME + LocalProjectRepository::UNIFIED_ACC_EXTENSION);
}
QString SampleProjectLoader::getRefdataFilePath(const QString& projectId) {
  return projectFilePath(projectId,
                         LocalProjectRepository::PROJECT_FILE_NAME + LocalProjectRepository::UNIFIED_REF_EXTENSION);
}

void SampleProjectLoader::downloadProjectFiles(std::shared_ptr<SampleProject> project) {
  // Per-request state is reset and current_ is set before anything else, because requestProject,
  // fetch and every handler read current_ rather than the argument.
  cancel_ = false;
  writeFailure_.clear();
  current_ = project;
  try {
    requestProject(project);
  } catch (const std::exception& e) {
    // A folder that cannot be made (or an id that cannot name one) fails the project.
    qWarning() << "sample project" << project->getProjectId() << "failed:" << e.what();
    cleanDownloadQueue();
    emit provideProgress(0);
    emit projectIdFailed(project->getProjectId());
    emit provideInfoText("download: failed: " + project->getProjectId());
    current_.reset();
  }
}

void SampleProjectLoader::requestProject(const std::shared_ptr<SampleProject>& project) {
  repository_.addSampleProject(project);
  const QString id = project->getProjectId();
  QDir folder = repository_.getProjectFolder(id);
  // A final folder is used as it is unless its version is below REPOSITORY_VERSION. Only answer 0,
  // the first choice "Update", replaces it; any other answer opens the outdated copy through
  // handleFolderFinalized.
  if (LocalProjectRepository::isFinal(folder)) {
    const unsigned version = repository_.getVersion(id);
    qInfo() << id << "project version:" << version;
    if (version < unsigned(LocalProjectRepository::REPOSITORY_VERSION)) {
      qWarning() << "sample project version is outdated, version" << version;
      if (!asker_) {
        // Without an asker set, an owned QtWindowAsker is made once and kept for later questions.
        ownAsker_ = std::make_unique<QtWindowAsker>();
        asker_ = ownAsker_.get();
      }
      const int answer = asker_->choose(nullptr, QMessageBox::Warning, "Outdated Sample Project",
                                        "A new version of this project is available. Would you like to update it?",
                                        {{"Update", QMessageBox::AcceptRole}, {"Not now", QMessageBox::RejectRole}});
      if (answer == 0) {
        qInfo() << "Updating project";
        repository_.handleCleanupRequest(id, false);
        // The folder is looked up again after the repository's cleanup, so fetch works on the
        // folder as it is after that step.
        folder = repository_.getProjectFolder(id);
        fetch(folder);
        return;
      }
    } else {
      qInfo() << "project exists:" << id << "(version:" << version << ")";
      emit provideInfoText("download: project found.");
    }
    handleFolderFinalized(id);
    return;
  }
  fetch(folder);
}

void SampleProjectLoader::fetch(const QDir& folder) {
  const QString id = current_->getProjectId();
  // Leftovers decide the order: a finished zip is unpacked without downloading, and a GPS file
  // already in place is finalized without a version tag. Only otherwise are space and addresses
  // checked and downloads queued.
  if (QFileInfo(folder.filePath(LocalProjectRepository::PROJECT_ZIPFILE_NAME)).isFile()) {
    qDebug() << "Previous download detected";
    emit provideInfoText("download: previous download detected");
    unzipFinalZip();
    return;
  }
  if (QFileInfo(getGpsFilePath(id)).isFile()) {
    finalizeProject(id, false);
    return;
  }
  // The check counts both the download and its unpacked size, with 5% of the available space to
  // spare.
  if (!sufficientDiskSpace(folder, double(current_->getProjectSize()), double(current_->getProjectSizeInflated()), 0.05)) {
    // The temporary folder holds nothing of use yet: it goes, and a copy an update moved
    // aside takes its place again.
    repository_.handleCleanupRequest(id, true);
    // The failure first: the page then keeps showing why.
    emit projectIdFailed(id);
    emit provideInfoText("download: insufficient disk space for this project.");
    return;
  }
  // The addresses come from a downloaded list: only web addresses are fetched.
  for (const QUrl& u : {current_->getProjectUrl(), current_->getProjectUrlAcc(), current_->getProjectUrlRefdata()}) {
    if (u.isEmpty()) continue;
    const QString scheme = u.scheme().toLower();
    if (scheme != "http" && scheme != "https") {
      qWarning() << "sample project" << id << "refused: not a web address:" << u.toString();
      failProject(id);
      return;
    }
  }
  const SampleProjectType type = current_->getProjectType();
  // The main address goes to the zip path for the three archive types and to the GPS path
  // otherwise. Every target carries the temporary extension until the whole project has arrived.
  const bool archive = type == SampleProjectType::CloudSceneZip || type == SampleProjectType::MovebankZip ||
                       type == SampleProjectType::EobsZip;
  const QString tmp = LocalProjectRepository::TMP_EXTENSION;
  addToDownloadQueue((archive ? getZipFilePath(id) : getGpsFilePath(id)) + tmp, current_->getProjectUrl());
  if (current_->hasAccelerationData()) addToDownloadQueue(getAccFilePath(id) + tmp, current_->getProjectUrlAcc());
  if (current_->hasReferenceData()) addToDownloadQueue(getRefdataFilePath(id) + tmp, current_->getProjectUrlRefdata());
  // The count starts at whatever the folder already holds. Example: 10 MB left in an earlier
  // zip.tmp counts as 10 MB here, and downloadNext drops it back to 0 when it truncates that file.
  bytesOnDisk_ = getLocalProjectSize();
  downloadNext();
}

void SampleProjectLoader::addToDownloadQueue(const QString& path, const QUrl& url) {
  // files_ and urls_ are parallel queues whose heads are the download in progress; they are only
  // changed together.
  urls_.append(url);
  files_.append(std::make_shared<QFile>(path));
  qDebug() << "Download requested:" << path;
}

void SampleProjectLoader::downloadNext() {
  const QUrl url = getCurrentDownloadUrl();
  QFile& file = *files_.first();
  // Any file of an earlier try that is truncated here no longer counts.
  bytesOnDisk_ -= std::max<qint64>(0, QFileInfo(file.fileName()).size());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    qDebug() << "failed to open project file: " << file.fileName();
    // The queues and the temporary folder go too, so the next request starts clean.
    failProject(current_->getProjectId());
    return;
  }
  QNetworkRequest request(url);
  // Redirects are not followed; whatever that answer brings is written, and the size check after
  // the last file judges it.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  reply_ = network_.get(request);
  // The reply holds at most BUFFERSIZE unread bytes; handleReadyRead drains them into the file.
  reply_->setReadBufferSize(BUFFERSIZE);
  connect(reply_, &QNetworkReply::readyRead, this, &SampleProjectLoader::handleReadyRead);
  // The arrival of headers also restarts the stall timer, so a server that has answered is not
  // counted as silent.
  connect(reply_, &QNetworkReply::metaDataChanged, &stallTimer_, qOverload<>(&QTimer::start));
  // Each new reply is tied to downloadCancelled, and that tie goes away when the reply is deleted.
  connect(this, &SampleProjectLoader::downloadCancelled, reply_, &QNetworkReply::abort);
  connect(reply_, &QNetworkReply::finished, this, &SampleProjectLoader::handleFinishedDownload);
  emit provideInfoText("download: " + url.toString());
  // stalled_ is cleared per file, so an earlier stall cannot fail this one.
  stalled_ = false;
  stallTimer_.start();
}

void SampleProjectLoader::handleStalledDownload() {
  if (!reply_) return;
  qWarning().noquote() << "sample project download of" << reply_->url().toString() << "failed: no data for"
                       << stallTimer_.interval() / 1000.0 << "s";
  stalled_ = true;
  // The abort makes the reply finish; handleFinishedDownload then sees stalled_ and fails the
  // project.
  reply_->abort();
}

void SampleProjectLoader::handleReadyRead() {
  if (!reply_ || files_.isEmpty()) return;
  stallTimer_.start();
  const QByteArray data = reply_->readAll();
  QFile& file = *files_.first();
  QString reason;
  if (!FileWrite::writeAll(file, data.constData(), data.size(), &reason)) {
    // A full disk: the project fails once the reply is over, with the system's reason.
    noteWriteFailure(file, reason);
    reply_->abort();
    return;
  }
  bytesOnDisk_ += data.size();
  // Progress is the folder's byte count against the project size: 5 MB of 20 MB gives 25. A
  // project size of 0 emits no progress instead of dividing by it.
  if (current_ && current_->getProjectSize() > 0)
    emit provideProgress(100.0 * fractionCompleted(double(bytesOnDisk_), double(current_->getProjectSize())));
}

void SampleProjectLoader::handleFinishedDownload() {
  qDebug() << "SampleProjectLoader::handleFinishedDownload";
  stallTimer_.stop();
  QNetworkReply* finished = reply_;
  // reply_ is cleared first so the stall handler and handleReadyRead ignore this reply. It is
  // deleted later because this runs inside the reply's own signal.
  reply_ = nullptr;
  if (finished) {
    // A reply that ended with a network error is only logged; its missing bytes make the size
    // check at the end fail.
    if (finished->error() != QNetworkReply::NoError)
      qInfo() << "sample project download of" << finished->url().toString() << "ended:" << finished->errorString();
    finished->deleteLater();
  }
  if (!files_.isEmpty()) {
    QFile& file = *files_.first();
    QString reason;
    // Buffered bytes are flushed only while nothing has failed yet; a failed flush counts as a
    // write failure.
    if (writeFailure_.isEmpty() && file.isOpen() && !FileWrite::flushAll(file, &reason)) noteWriteFailure(file, reason);
    file.close();
  }
  if (stalled_ || !writeFailure_.isEmpty()) {
    // A stalled or unwritable file fails the project at once; the files after it are not
    // fetched.
    stalled_ = false;
    if (current_) handleDownloadFailed();
    return;
  }
  // After a cancel the queue is emptied, so handleFinishedAllDownloads decides by the folder size;
  // a file cut short leaves the folder too small and the project fails.
  if (cancel_) {
    qDebug() << "got canceled";
    cleanDownloadQueue();
  } else {
    nextProjectFile();
  }
  if (hasQueuedDownloads())
    downloadNext();
  else
    handleFinishedAllDownloads();
}

void SampleProjectLoader::nextProjectFile() {
  // An empty queue is left alone, so a call after cleanDownloadQueue does nothing.
  if (files_.isEmpty()) return;
  files_.removeFirst();
  urls_.removeFirst();
}

void SampleProjectLoader::cleanDownloadQueue() {
  qDebug() << "SampleProjectLoader::cleanDownloadQueue";
  for (auto& f : files_)
    if (f->isOpen()) f->close();
  files_.clear();
  urls_.clear();
}

qint64 SampleProjectLoader::getLocalProjectSize() {
  if (!current_) return 0;
  qint64 sum = 0;
  const QDir folder = repository_.getProjectFolder(current_->getProjectId());
  // Every file directly in the project folder counts, hidden ones included and subfolders not;
  // refresh rereads each size so bytes just written are included.
  for (QFileInfo info : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
    info.refresh();
    sum += info.size();
  }
  return sum;
}

void SampleProjectLoader::handleFinishedAllDownloads() {
  if (!current_) return;
  const qint64 onDisk = getLocalProjectSize();
  // Success needs an exact match, so the listed size must be the sum of every file the project
  // downloads; one byte more or less fails it.
  if (onDisk == current_->getProjectSize()) {
    qDebug() << "project download completed";
    handleDownloadSuccess();
  } else {
    qDebug() << "download failed, size mismatch, expected:" << current_->getProjectSize() << ", was:" << onDisk;
    handleDownloadFailed();
  }
}

void SampleProjectLoader::handleDownloadSuccess() {
  const QString id = current_->getProjectId();
  emit provideProgress(0);
  emit provideInfoText("download: complete: " + id);
  // Only when the repository accepts the temporary files does the type pick the next step.
  // Archives finish later, through the repository's projectDataExtracted or projectIdFailed.
  if (!repository_.finalizeTemporaryFiles(id)) {
    emit projectIdFailed(id);
    qDebug() << "failed to finalize temporary files";
    return;
  }
  switch (current_->getProjectType()) {
    case SampleProjectType::CloudSceneZip:
      qDebug() << "cloud scence download complete";
      unzipFinalZip();
      break;
    case SampleProjectType::MovebankCsv:
      qDebug() << "movebank csv download complete";
      finalizeProject(id, true);
      break;
    case SampleProjectType::MovebankZip:
      qDebug() << "movebank zip download complete";
      unzipFinalZip();
      break;
    case SampleProjectType::EobsZip:
      qDebug() << "eobs zip download complete";
      unzipFinalZip();
      break;
    // Any other type, Link included, has nothing to unpack or finalize here and is reported as
    // failed.
    default:
      qDebug() << "Unexpected project type";
      emit projectIdFailed(id);
  }
}

void SampleProjectLoader::unzipFinalZip() { repository_.unzipFile(current_->getProjectId()); }

void SampleProjectLoader::handleProjectExtracted(const QString& projectId) {
  // This runs as a slot of a repository signal; an exception from finalizing becomes
  // projectIdFailed instead of leaving the slot.
  try {
    finalizeProject(projectId, true);
  } catch (const std::exception& e) {
    qWarning() << "sample project" << projectId << "failed:" << e.what();
    emit projectIdFailed(projectId);
  }
}

void SampleProjectLoader::handleProjectIdFailed(const QString& projectId) {
  qDebug() << "received project id failed for pid " << projectId;
  emit projectIdFailed(projectId);
  // The cause, when the unpacking named one, is what the page keeps showing.
  const QString reason = repository_.failureReason(projectId);
  if (!reason.isEmpty()) emit provideInfoText("download: failed: " + projectId + " - " + reason);
}

// addTag is false only for the GPS file that fetch found in place; after a download or an
// unpacking, the version tag is written once the folder is final.
void SampleProjectLoader::finalizeProject(const QString& projectId, bool addTag) {
  if (repository_.finalizeFolder(projectId)) {
    if (addTag) addProjectVersionTag(projectId);
    handleFolderFinalized(projectId);
  } else {
    qDebug() << "failed to finalize folder for " << projectId;
    emit projectIdFailed(projectId);
  }
}

void SampleProjectLoader::addProjectVersionTag(const QString& projectId) {
  qDebug() << "adding version tag for" << projectId;
  repository_.addVersionTag(projectId);
}

void SampleProjectLoader::handleFolderFinalized(const QString& projectId) {
  // The type comes from current_; without a current project, nothing is reported.
  if (!current_) return;
  const SampleProjectType type = current_->getProjectType();
  // Only Movebank projects have their content unified before projectIdReady.
  if (type == SampleProjectType::MovebankZip || type == SampleProjectType::MovebankCsv)
    repository_.unifyMovebankContent(projectId);
  emit projectIdReady(projectId, type);
}

void SampleProjectLoader::handleDownloadFailed() { failProject(current_->getProjectId()); }

void SampleProjectLoader::failProject(const QString& projectId) {
  // The queues are closed and cleared before the repository cleanup, so no file this loader holds
  // open remains in the folder being removed.
  cleanDownloadQueue();
  repository_.handleCleanupRequest(projectId, true);
  emit provideProgress(0);
  emit projectIdFailed(projectId);
  // The cause, when a file could not be written, is what the page keeps showing.
  emit provideInfoText("download: failed: " + projectId + (writeFailure_.isEmpty() ? QString() : " - " + writeFailure_));
  // The reason is used once and cleared, and current_ is dropped, so the next request starts
  // without either.
  writeFailure_.clear();
  current_.reset();
}

void SampleProjectLoader::noteWriteFailure(const QFile& file, const QString& reason) {
  qWarning().noquote() << "failed to write" << file.fileName() << ":" << reason;
  // Only the first failure is kept: a failed write followed by a failed flush when the reply ends
  // reports the write.
  if (writeFailure_.isEmpty()) writeFailure_ = file.fileName() + ": " + reason;
}

void SampleProjectLoader::handleProcessCanceled() {
  qDebug() << "SampleProjectLoader::handleProcessCanceled";
  // cancel_ is set before downloadCancelled aborts the reply, because the abort leads to
  // handleFinishedDownload, which reads the flag.
  cancel_ = true;
  repository_.cancelProcess();
  emit provideInfoText("download: canceling");
  emit downloadCancelled();
}

// Texts from the repository get the same "download:" prefix as the loader's own.
void SampleProjectLoader::handleInfoText(const QString& status) { emit provideInfoText("download:" + status); }

void SampleProjectLoader::handleProgress(double progress) { emit provideProgress(progress); }

bool SampleProjectLoader::sufficientDiskSpace(const QDir& folder, double size, double sizeInflated, double minFree) {
  qDebug() << "SampleProjectLoader::sufficientDiskSpace";
  qDebug() << "folder:" << folder.absolutePath();
  QStorageInfo storage(folder);
  // refresh makes the free space the current value, not one cached by the storage object.
  storage.refresh();
  return sufficientSpace(double(storage.bytesAvailable()), size, sizeInflated, minFree);
}

// Example: with 1000 bytes available, size 300 and unpacked 600, (1000 - 300 - 600) / 1000 = 0.1 >
// 0.05 is enough; with 660 unpacked, 0.04 is not. A need larger than the space gives 0.
bool SampleProjectLoader::sufficientSpace(double available, double size, double sizeInflated, double minFree) {
  // No available bytes gives NaN, which is never greater.
  const double fraction = std::max(available - size - sizeInflated, 0.0) / available;
  qDebug() << fraction << "free after unpacking - minfree:" << minFree;
  return fraction > minFree;
}
