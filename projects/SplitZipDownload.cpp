/*
 * Brings one cloud scene into "<id>" under the base folder by way of a temporary "<id>.tmp"
 * folder. run checks the id, then downloadParts reads the part list, checks disk space and starts
 * a BatchDownloadRunnable on the global pool behind a modal dialog. Its downloadFinished leads
 * through handleDownloadComplete to unzipParts, which does the same with a BatchUnzipRunnable.
 * handleUnzipComplete then renames the folder. Each phase ends with one processingComplete state,
 * and a failing phase can leave a cause in failureReason_ through queued lambdas. partPaths_ is
 * filled by the download runnable and read by the unzip phase, so the phases must run in this
 * order.
 */
#include "projects/SplitZipDownload.h"

#include "app/WindowAsker.h"
#include "projects/BatchDownloadRunnable.h"
#include "projects/BatchUnzipRunnable.h"
#include "projects/SampleProjectLoader.h"

#include <QDebug>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThreadPool>

namespace {
// The worker's QObject lives on this thread and receives the dialog's cancel here: it is
// deleted here too, once its run is over, never from the pool thread.
template <typename Runnable>
void startOnPool(Runnable* runnable) {
  // The pool must not delete the runnable itself. deleteLater posts the deletion to the thread the
  // QObject lives on (the one that made it), so it happens after run has returned.
  runnable->setAutoDelete(false);
  QThreadPool::globalInstance()->start([runnable] {
    runnable->run();
    runnable->deleteLater();
  });
}
}  // namespace

// partTimeoutMs_ starts at the download runnable's own default until setPartTimeout changes it.
SplitZipDownload::SplitZipDownload(QString id, const QDir& baseFolder, const QUrl& listUrl)
    : id_(std::move(id)), baseFolder_(baseFolder), listing_(listUrl),
      partTimeoutMs_(BatchDownloadRunnable::kPartTimeoutMs) {
  qDebug() << "SplitZipDownload::SplitZipDownload";
  // The enum is registered so processingComplete can carry it across queued connections.
  qRegisterMetaType<SplitZipDownload::scene_state>("SplitZipDownload::scene_state");
  // The caller owns this object: a pool that runs it leaves it alive.
  setAutoDelete(false);
}

SplitZipDownload::~SplitZipDownload() {
  qDebug() << "SplitZipDownload::~SplitZipDownload";
  // The QPointer is null once the last dialog's deleteLater has run, so this only deletes a dialog
  // that still exists.
  delete progressDialog_.data();
}

QString SplitZipDownload::getFolderNameForId(const QString& id, bool temporary) {
  // For example, "abc" gives "abc.tmp" when temporary and "abc" otherwise.
  return temporary ? id + ".tmp" : id;
}

bool SplitZipDownload::isValidSceneId(const QString& id) {
  // The id becomes a folder name, so "scene_01" passes while "", "../x", "a.b" and anything over
  // 128 characters fail.
  static const QRegularExpression kId("^[A-Za-z0-9_-]{1,128}$");
  return kId.match(id).hasMatch();
}

QDir SplitZipDownload::getIdSpecificTemporaryFolder() const {
  return QDir(baseFolder_.path() + QDir::separator() + getFolderNameForId(id_, true));
}

QDir SplitZipDownload::getIdSpecificFolder() const {
  return QDir(baseFolder_.path() + QDir::separator() + getFolderNameForId(id_, false));
}

QStringList SplitZipDownload::collectZipFiles(const QDir& folder) {
  qDebug() << "SplitZipDownload::collectZipFiles" << folder.absolutePath();
  QStringList zips;
  for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
    // The comparison is case-sensitive, so a part named "x.ZIP" is not counted.
    if (!name.endsWith(".zip")) continue;
    qDebug() << name;
    zips << name;
  }
  return zips;
}

bool SplitZipDownload::isComplete() {
  qDebug() << "SplitZipDownload::isComplete";
  if (!isValidSceneId(id_)) return false;
  const bool tmp = getIdSpecificTemporaryFolder().exists();
  const bool fin = getIdSpecificFolder().exists();
  // Both folders existing counts as complete. Only the final folder counts as complete if it holds
  // no zip parts. Only the temporary folder, or neither folder, means not complete.
  if (tmp && fin) {
    qWarning() << "Incosistent state, temporary and final folder exist.";
    return true;
  }
  if (tmp) {
    qDebug() << "found temp folder";
    return false;
  }
  if (fin) {
    qDebug() << "found final folder";
    if (!collectZipFiles(getIdSpecificFolder()).isEmpty()) {
      qWarning() << "found zip files in final folder";
      return false;
    }
    return true;
  }
  return false;
}

void SplitZipDownload::run() {
  qDebug() << "SplitZipDownload::run";
  // The id names folders: nothing is made for one that could point elsewhere.
  if (!isValidSceneId(id_)) {
    qWarning() << "Invalid cloud scene id:" << id_.left(200);
    // This is thrown before any folder is made or any request is sent.
    throw SplitZipDownloadException();
  }
  downloadParts();
}

void SplitZipDownload::downloadParts() {
  qDebug() << "SplitZipDownload::downloadParts";
  if (!baseFolder_.exists()) {
    qDebug() << "Creating non-existing folder: " << baseFolder_.absolutePath();
    QDir().mkpath(baseFolder_.absolutePath());
  }
  failureReason_.clear();
  // If the part list cannot be read, its own reason becomes the one this object reports.
  if (!listing_.readResources()) {
    qWarning() << "Failed to download parts.";
    failureReason_ = listing_.failureReason();
    throw SplitZipDownloadException();
  }
  const QString tmpName = getFolderNameForId(id_, true);
  const QString finalName = getFolderNameForId(id_, false);
  if (getIdSpecificFolder().exists()) {
    // A final folder that still holds parts was never finished: resume it under the
    // temporary name.
    if (!getIdSpecificTemporaryFolder().exists() && !collectZipFiles(getIdSpecificFolder()).isEmpty() &&
        baseFolder_.rename(finalName, tmpName)) {
      qWarning() << "Final folder of" << id_ << "still holds parts; resuming it";
    } else {
      qDebug() << "Final folder exists. Won't download " << id_;
      emit processingComplete(SC_COMPLETE);
      return;
    }
  }
  bool createdTmp = false;
  // An existing temporary folder is reused as it is, together with any parts already in it.
  if (getIdSpecificTemporaryFolder().exists()) {
    qDebug() << "Temporary folder exists" << id_;
    qDebug() << (collectZipFiles(getIdSpecificTemporaryFolder()).isEmpty() ? "no zip files found, downloading"
                                                                            : "partial zip files found, downloading");
  } else {
    qDebug() << "Creating non-existing temporary folder for" << id_;
    // This is true only if the folder was actually made here, which is what lets the disk-space
    // failure below remove it.
    createdTmp = baseFolder_.mkdir(tmpName);
  }
  const qint64 size = listing_.combinedResourceSize();
  const qint64 inflated = listing_.combinedResourceSizeExtracted();
  // A query set through setFreeSpaceQuery replaces the system's answer. The sizes and the factor
  // passed are the same either way.
  const bool enough = freeSpace_ ? SampleProjectLoader::sufficientSpace(double(freeSpace_(baseFolder_)), double(size),
                                                                        double(inflated), 0.05)
                                 : SampleProjectLoader::sufficientDiskSpace(baseFolder_, double(size), double(inflated), 0.05);
  if (!enough) {
    qWarning() << "Insufficient disk space for this project.";
    // Bytes divided by 1048576 give MiB. For example, 104857600 packed plus 209715200 unpacked
    // gives "This project requires 300MB".
    const QString text = "This project requires " + QString::number(double(size + inflated) / 1048576.0) +
                         "MB of free disk space.\nDownload location was:\n" + baseFolder_.path();
    QtWindowAsker fallback;
    // Without an injected asker, a local QtWindowAsker shows the real message box.
    WindowAsker& asker = asker_ ? *asker_ : fallback;
    // A folder made for this run only holds nothing yet: it does not stay behind.
    if (createdTmp) baseFolder_.rmdir(tmpName);
    asker.message(nullptr, QMessageBox::Warning, "Insufficent disk space", text, QMessageBox::Ok, QMessageBox::Ok);
    throw SplitZipDownloadException();
  }

  QProgressDialog* dialog = makeDialog("Loading");
  auto* runnable = new BatchDownloadRunnable(listing_, getIdSpecificTemporaryFolder(), &partPaths_, partTimeoutMs_);
  // The reason is cleared again so that only a cause from this phase is reported.
  failureReason_.clear();
  // Queued calls to one receiver arrive in the order they were sent. A reason sent before
  // downloadFailed is therefore already stored when handleDownloadFailed runs.
  connect(runnable, &BatchDownloadRunnable::failureReason, this, [this](const QString& why) { failureReason_ = why; },
          Qt::QueuedConnection);
  // The runnable's QObject lives on this thread, so the cancel slot runs here while run()
  // continues on the pool thread.
  connect(dialog, &QProgressDialog::canceled, runnable, &BatchDownloadRunnable::handleCanceled, Qt::QueuedConnection);
  connect(runnable, &BatchDownloadRunnable::downloadFailed, this, &SplitZipDownload::handleDownloadFailed,
          Qt::QueuedConnection);
  // A failed phase closes its dialog too.
  connect(runnable, &BatchDownloadRunnable::downloadFailed, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  // Slots connected to one signal are called in the order they were connected, so the dialog is
  // reset before handleDownloadComplete starts the next phase.
  connect(runnable, &BatchDownloadRunnable::downloadFinished, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  connect(runnable, &BatchDownloadRunnable::downloadFinished, this, &SplitZipDownload::handleDownloadComplete,
          Qt::QueuedConnection);
  connect(runnable, &BatchDownloadRunnable::progress, dialog, &QProgressDialog::setValue, Qt::QueuedConnection);
  connect(runnable, &BatchDownloadRunnable::state, dialog, &QProgressDialog::setLabelText, Qt::QueuedConnection);
  startOnPool(runnable);
  // exec runs a local event loop, and that loop is what delivers the runnable's queued signals.
  dialog->exec();
  dialog->deleteLater();
}

QProgressDialog* SplitZipDownload::makeDialog(const QString& title) {
  auto* dialog = new QProgressDialog();
  dialog->setWindowTitle(title);
  dialog->setModal(true);
  dialog->setAutoReset(false);
  dialog->setRange(0, 100);
  dialog->setValue(0);
  progressDialog_ = dialog;
  return dialog;
}

void SplitZipDownload::handleDownloadComplete() {
  qDebug() << "SplitZipDownload::handleDownloadComplete";
  unzipParts();
}

void SplitZipDownload::unzipParts() {
  qDebug() << "SplitZipDownload::unzipParts";
  QProgressDialog* dialog = makeDialog("Unzipping project files");
  // These are the part paths that the download phase filled in.
  auto* runnable = new BatchUnzipRunnable(partPaths_, getIdSpecificTemporaryFolder());
  // Each part may unpack to about what the list declares for it.
  QHash<QString, qint64> declared;
  const QString tmpPath = getIdSpecificTemporaryFolder().absolutePath();
  for (int i = 0; i < listing_.getNumberOfResources(); ++i) {
    const RemoteResource r = listing_.getResource(i);
    // Keys are the absolute temporary path, a separator and the part's file name, for example
    // "/base/abc.tmp/p1.zip" on Unix.
    declared.insert(tmpPath + QDir::separator() + r.fileName(), r.getSizeExtracted());
  }
  runnable->setDeclaredSizes(declared);
  failureReason_.clear();
  connect(runnable, &BatchUnzipRunnable::failureReason, this, [this](const QString& why) { failureReason_ = why; },
          Qt::QueuedConnection);
  connect(dialog, &QProgressDialog::canceled, runnable, &BatchUnzipRunnable::handleUnzipCanceled, Qt::QueuedConnection);
  // A cancelled unpack and a failed unpack both end as SC_UNZIP_FAILED.
  connect(runnable, &BatchUnzipRunnable::unzipCanceled, this, &SplitZipDownload::handleUnzipFailed, Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::unzipFailed, this, &SplitZipDownload::handleUnzipFailed, Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::unzipCanceled, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::unzipFailed, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::unzipComplete, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::unzipComplete, this, &SplitZipDownload::handleUnzipComplete,
          Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::progress, dialog, &QProgressDialog::setValue, Qt::QueuedConnection);
  connect(runnable, &BatchUnzipRunnable::state, dialog, &QProgressDialog::setLabelText, Qt::QueuedConnection);
  startOnPool(runnable);
  dialog->exec();
  dialog->deleteLater();
  qDebug() << "unzip dialog ended";
}

bool SplitZipDownload::finalizeTempFolder() {
  qDebug() << "SplitZipDownload::finalizeTempFolder";
  const QString tmpName = getFolderNameForId(id_, true);
  qDebug() << "finalizing folder:" << tmpName;
  // Both names are relative to the base folder. The rename fails if, for example, "<id>" already
  // exists.
  return baseFolder_.rename(tmpName, getFolderNameForId(id_, false));
}

void SplitZipDownload::handleUnzipComplete() {
  qDebug() << "SplitZipDownload::handleUnzipComplete";
  if (!finalizeTempFolder()) {
    qWarning() << "failed to give the cloud scene folder its final name:" << id_;
    // The temporary folder stays in place, so a later run finds it and resumes through
    // downloadParts.
    emit processingComplete(SC_FINALIZE_FAILED);
    return;
  }
  emit processingComplete(SC_COMPLETE);
}

void SplitZipDownload::handleDownloadFailed() {
  qDebug() << "SplitZipDownload::handleDownloadFailed";
  emit processingComplete(SC_DOWNLOAD_FAILED);
}

void SplitZipDownload::handleUnzipFailed() {
  qDebug() << "SplitZipDownload::handleUnzipFailed";
  emit processingComplete(SC_UNZIP_FAILED);
}
