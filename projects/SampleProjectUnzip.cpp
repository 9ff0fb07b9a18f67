#include "projects/SampleProjectUnzip.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

SampleProjectUnzip::SampleProjectUnzip(const QDir& targetFolder, const QString& archivePath,
                                       const QString& projectId, uint64_t chunkSize)
    : projectId_(projectId), targetFolder_(targetFolder), archivePath_(archivePath),
      chunkSize_(chunkSize > 0 ? chunkSize : 4096) {}

SampleProjectUnzip::~SampleProjectUnzip() = default;

void SampleProjectUnzip::cancelUnzip() { cancel_ = true; }

bool SampleProjectUnzip::isSafeFilename(const QString& name) {
  return !name.startsWith("..") && !name.startsWith("/") && !name.contains("../");
}

bool SampleProjectUnzip::staysInside(const QDir& targetFolder, const QString& name) {
  const QString root = QDir::cleanPath(targetFolder.absolutePath());
  const QString joined = QDir::cleanPath(root + "/" + name);
  return joined == root || joined.startsWith(root + "/");
}

void SampleProjectUnzip::run() {
  try {
    if (QFileInfo(archivePath_).size() == 0) {
      qWarning() << "unzip: WARNING: archive is empty";
      emit provideInfoText("unzip: failed to unzip id: " + projectId_);
      emit requestCleanup(projectId_, true);
      emit unzipFailed(projectId_);
      return;
    }
    emit provideInfoText("unzip: " + archivePath_);
    qDebug() << "unzip thread started";
    QByteArray buffer(static_cast<int>(chunkSize_), Qt::Uninitialized);

    int errorCode = 0;
    zip* archive = zip_open(archivePath_.toUtf8().constData(), ZIP_CHECKCONS, &errorCode);
    if (!archive) {
      handleError(errorCode);
      return;
    }
    const zip_int64_t n = zip_get_num_entries(archive, ZIP_FL_UNCHANGED);
    for (zip_int64_t i = 0; i < n && !cancel_; ++i) {
      const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
      const QString name = raw ? QString::fromUtf8(raw) : QString();
      qDebug() << "entry name:" << name;
      // Beyond the name rules, the joined path itself must not leave the target folder.
      if (!raw || !isSafeFilename(name) || !staysInside(targetFolder_, name)) {
        qDebug() << "This zip contains spurious files. This may be a security issue.";
        emit provideInfoText("unzip: this zip contains spurious files. This may be a security issue.");
        cancel_ = true;
        break;
      }
      if (name.endsWith("/")) {
        qDebug() << "creating: " << name;
        targetFolder_.mkdir(name);
      } else if (extractFile(archive, i, name, buffer) == EntryResult::Failed) {
        return;
      }
      const double p = static_cast<double>(i) * 100.0 / static_cast<double>(n);
      emit provideInfoText("unzip: done: " + QString::number(p, 'f', 2) + "%");
      emit provideProgress(p);
    }
    closeZipFile(archive);
    if (cancel_) {
      cancel_ = false;
      emit provideInfoText("unzip: canceling");
      emit requestCleanup(projectId_, false);
      emit unzipFailed(projectId_);
    } else {
      emit provideInfoText("unzip: project ready at: " + archivePath_);
      emit unzipComplete(projectId_);
      qDebug() << "unzip done:" << archivePath_;
    }
    emit provideProgress(0);
  } catch (const std::exception& e) {
    qWarning() << "unzip:" << e.what();
    emit provideInfoText("unzip: failed");
    emit requestCleanup(projectId_, true);
    emit unzipFailed(projectId_);
  }
}

SampleProjectUnzip::EntryResult SampleProjectUnzip::extractFile(zip* archive, int64_t index,
                                                                const QString& name, QByteArray& buffer) {
  makepath(name, "/");
  const QString outPath = targetFolder_.absolutePath() + "/" + name;
  qDebug() << "target folder:" << targetFolder_.absolutePath();
  QFile out(outPath);
  out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  qDebug() << "inflating: " << outPath;
  zip_file* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!entry || !out.isOpen()) {
    qDebug() << "unzip: failed to decode entry " << index;
    const int code = entry ? ZIP_ER_OPEN : zip_error_code_zip(zip_get_error(archive));
    if (entry) zip_fclose(entry);
    closeZipFile(archive);
    handleError(code);
    return EntryResult::Failed;
  }
  // A read or write error cuts the entry short: the run fails rather than leave a truncated
  // file behind as if the archive had been unpacked.
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
    if (got == 0) break;
    if (got < 0) {
      ok = false;
      break;
    }
    if (out.write(buffer.constData(), got) != got) {
      ok = false;
      break;
    }
  }
  if (ok && !out.flush()) ok = false;
  qDebug() << "size:" << out.size();
  const int entryError = ok ? 0 : (out.error() != QFile::NoError ? ZIP_ER_WRITE : ZIP_ER_READ);
  zip_fclose(entry);
  out.close();
  if (!ok) {
    qWarning() << "unzip: failed to write entry" << name << out.errorString();
    closeZipFile(archive);
    handleError(entryError);
    return EntryResult::Failed;
  }
  return EntryResult::Written;
}

void SampleProjectUnzip::makepath(const QString& path, const QString& separator) {
  if (!path.contains(separator)) return;
  QStringList parts = path.split(separator);
  parts.removeLast();
  const QString folder = parts.join(separator);
  qDebug() << "creating: " << folder;
  targetFolder_.mkpath(folder);
}

void SampleProjectUnzip::handleError(int errorCode) {
  qDebug() << "failed to extract zip file:" << archivePath_;
  zip_error_t error;
  zip_error_init_with_code(&error, errorCode);
  qDebug() << "zip error: " << zip_error_strerror(&error);
  zip_error_fini(&error);
  emit provideInfoText("unzip: failed");
  emit requestCleanup(projectId_, true);
  emit unzipFailed(projectId_);
}

void SampleProjectUnzip::closeZipFile(zip* archive) {
  if (zip_close(archive) == -1) {
    qDebug() << "failed to close zip";
    zip_discard(archive);
  }
}
