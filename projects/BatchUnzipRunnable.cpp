#include "projects/BatchUnzipRunnable.h"

#include "projects/SampleProjectUnzip.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <memory>

BatchUnzipRunnable::BatchUnzipRunnable(const QStringList& archives, const QDir& targetFolder,
                                       uint64_t chunkSize)
    : archives_(archives), targetFolder_(targetFolder), chunkSize_(chunkSize) {}

BatchUnzipRunnable::~BatchUnzipRunnable() = default;

namespace {
// Removes the folders under `dir` that hold no file, then `dir` itself when it is empty.
bool removeIfEmpty(const QDir& dir) {
  bool empty = true;
  for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    if (info.isDir() && !info.isSymLink()) {
      if (!removeIfEmpty(QDir(info.absoluteFilePath()))) empty = false;
    } else {
      empty = false;
    }
  }
  return empty && QDir().rmdir(dir.absolutePath());
}
}  // namespace

void BatchUnzipRunnable::removeUnpacked() {
  // After a failed archive the folder holds the content of the archives unpacked before it,
  // whose files are gone: a later try fetches and unpacks them again, so that content is of no
  // use to it. Only the archives not yet taken stay, for the later try to keep.
  QSet<QString> keep;
  for (const QString& archive : archives_) keep.insert(QFileInfo(archive).absoluteFilePath());
  for (const QFileInfo& info :
       targetFolder_.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    const QString path = info.absoluteFilePath();
    if (keep.contains(path)) continue;
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed) qWarning() << "could not remove" << path << "after the failed unpacking";
  }
}

void BatchUnzipRunnable::removeTargetIfEmpty() {
  // A run that ends without a result leaves nothing to resume from an empty folder.
  if (targetFolder_.exists() && removeIfEmpty(targetFolder_))
    qDebug() << "removed the empty folder" << targetFolder_.absolutePath();
}

void BatchUnzipRunnable::run() {
  qDebug() << "BatchUnzipRunnable::run";
  try {
    while (unzipNext()) {
    }
  } catch (const std::exception& e) {
    qWarning() << "BatchUnzipRunnable:" << e.what();
    removeUnpacked();
    removeTargetIfEmpty();
    emit unzipCanceled();
  }
}

bool BatchUnzipRunnable::unzipNext() {
  qDebug() << "BatchUnzipRunnable::unzipNext";
  if (stop_) {
    qDebug() << "cancelling unzip";
    if (failed_) removeUnpacked();
    removeTargetIfEmpty();
    emit unzipCanceled();
    return false;
  }
  if (archives_.isEmpty()) {
    qDebug() << "Download list is empty";
    if (processed_ >= 1)
      emit unzipComplete();
    else {
      removeTargetIfEmpty();
      emit unzipFailed();
    }
    return false;
  }
  const QString path = archives_.takeLast();
  qDebug() << "unzipNext:" << path;
  auto unzip = std::make_unique<SampleProjectUnzip>(targetFolder_, path, path, chunkSize_);
  unzip->setAutoDelete(false);
  unzip->setDeclaredSize(declaredSizes_.value(path, 0));
  connect(unzip.get(), &SampleProjectUnzip::provideProgress, this,
          [this](double p) { emit progress(static_cast<int>(p)); }, Qt::DirectConnection);
  connect(unzip.get(), &SampleProjectUnzip::unzipFailed, this, &BatchUnzipRunnable::handleUnzipFailed,
          Qt::DirectConnection);
  connect(unzip.get(), &SampleProjectUnzip::failureReason, this,
          [this](const QString&, const QString& reason) { emit failureReason(reason); }, Qt::DirectConnection);
  emit state(QString("Inflated %1 archives, %2 left").arg(processed_).arg(archives_.size()));
  unzip->run();
  unzip.reset();
  qDebug() << "removing: " << path;
  QFile::remove(path);
  ++processed_;
  return true;
}

void BatchUnzipRunnable::handleUnzipFailed(const QString& id) {
  qDebug() << "BatchUnzipRunnable::handleUnzipFailed";
  qDebug() << id << "failed";
  failed_ = true;
  stop_ = true;
}

void BatchUnzipRunnable::handleUnzipCanceled() {
  qDebug() << "BatchUnzipRunnable::handleUnzipCanceled";
  stop_ = true;
}
