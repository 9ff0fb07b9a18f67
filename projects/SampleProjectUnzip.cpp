/*
 * Unpacks one downloaded project archive into a target folder with libzip and reports the outcome
 * through signals. run measures the archive and derives a byte limit from the declared or the
 * archive size. It refuses an archive whose directory already states more, then walks the entries:
 * folder entries are created, and file entries go through extractFile, which writes a temporary
 * file beside the target and renames it into place. Every file and folder that did not exist
 * before is recorded, so a failure can remove them again.
 */
#include "projects/SampleProjectUnzip.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <zip.h>

SampleProjectUnzip::SampleProjectUnzip(const QDir& targetFolder, const QString& archivePath,
                                       const QString& projectId, uint64_t chunkSize)
    : projectId_(projectId), targetFolder_(targetFolder), archivePath_(archivePath),
      chunkSize_(chunkSize > 0 ? chunkSize : 4096) {}

SampleProjectUnzip::~SampleProjectUnzip() = default;

void SampleProjectUnzip::cancelUnzip() { cancel_ = true; }

bool SampleProjectUnzip::isSafeFilename(const QString& name) {
  // Rejects "../x", "/x" and "a/../../x"; a name such as "a/.." passes here and is left to
  // staysInside.
  return !name.startsWith("..") && !name.startsWith("/") && !name.contains("../");
}

bool SampleProjectUnzip::staysInside(const QDir& targetFolder, const QString& name) {
  const QString root = QDir::cleanPath(targetFolder.absolutePath());
  const QString joined = QDir::cleanPath(root + "/" + name);
  // Requiring root plus "/" keeps a sibling such as "/data/proj2" from passing for the root
  // "/data/proj". "a/.." cleans to the root itself and is allowed.
  return joined == root || joined.startsWith(root + "/");
}

qint64 SampleProjectUnzip::sizeLimit(qint64 declaredSize, qint64 archiveSize) {
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  qint64 base = 0;
  if (declaredSize > 0) {
    // A declared size gets 5% on top: 1,000,000 allows 1,050,000 plus kMarginBytes. Without a
    // declared size, kUndeclaredRatio times the archive size is allowed. Each step stops at the
    // qint64 maximum instead of overflowing.
    base = declaredSize > kMax / 2 ? kMax : declaredSize + declaredSize / 20;
  } else {
    const qint64 archive = std::max<qint64>(archiveSize, 0);
    base = archive > kMax / kUndeclaredRatio ? kMax : archive * kUndeclaredRatio;
  }
  return base > kMax - kMarginBytes ? kMax : base + kMarginBytes;
}

QString SampleProjectUnzip::limitExceeded() const {
  if (declaredSize_ > 0) return QString("unpacked size exceeds the declared %1 bytes").arg(declaredSize_);
  return QString("unpacked size exceeds %1 times the archive's %2 bytes").arg(kUndeclaredRatio).arg(archiveSize_);
}

void SampleProjectUnzip::run() {
  try {
    archiveSize_ = QFileInfo(archivePath_).size();
    // A missing archive also reads as size 0 and takes this path.
    if (archiveSize_ == 0) {
      qWarning() << "unzip: WARNING: archive is empty";
      emit provideInfoText("unzip: failed to unzip id: " + projectId_);
      emit requestCleanup(projectId_, true);
      emit unzipFailed(projectId_);
      return;
    }
    // The limit, the byte count and the lists of created items are reset for each run.
    limit_ = sizeLimit(declaredSize_, archiveSize_);
    written_ = 0;
    reason_.clear();
    createdFiles_.clear();
    createdFolders_.clear();
    emit provideInfoText("unzip: " + archivePath_);
    qDebug() << "unzip thread started";
    QByteArray buffer(static_cast<int>(chunkSize_), Qt::Uninitialized);

    int errorCode = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency more strictly when opening it.
    zip* archive = zip_open(archivePath_.toUtf8().constData(), ZIP_CHECKCONS, &errorCode);
    if (!archive) {
      handleError(errorCode);
      return;
    }
    const zip_int64_t n = zip_get_num_entries(archive, ZIP_FL_UNCHANGED);
    // An archive whose own directory already states too much is refused before any write.
    if (!statedSizeFits(archive, n)) {
      closeZipFile(archive);
      failWithReason();
      return;
    }
    // cancel_ is read before each entry, so a cancel takes effect between entries.
    for (zip_int64_t i = 0; i < n && !cancel_; ++i) {
      const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
      const QString name = raw ? QString::fromUtf8(raw) : QString();
      qDebug() << "entry name:" << name;
      // Beyond the name rules, the joined path itself must not leave the target folder.
      if (!raw || !isSafeFilename(name) || !staysInside(targetFolder_, name)) {
        qDebug() << "This zip contains spurious files. This may be a security issue.";
        emit provideInfoText("unzip: this zip contains spurious files. This may be a security issue.");
        // An unsafe name ends the loop through the cancel path below: cleanup with false and no
        // failure reason, while entries already written stay.
        cancel_ = true;
        break;
      }
      if (name.endsWith("/")) {
        qDebug() << "creating: " << name;
        makeFolders(name);
      } else if (!extractFile(archive, i, name, buffer)) {
        closeZipFile(archive);
        failWithReason();
        return;
      }
      // Progress is taken before the entry counts as done: with 4 entries it reports 0, 25, 50 and
      // 75, then 0 after the loop.
      const double p = static_cast<double>(i) * 100.0 / static_cast<double>(n);
      emit provideInfoText("unzip: done: " + QString::number(p, 'f', 2) + "%");
      emit provideProgress(p);
    }
    closeZipFile(archive);
    if (cancel_) {
      // The flag is cleared, so a later run starts uncancelled.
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
    // Any exception becomes the failure reason and goes through the same rollback as the other
    // failures.
    reason_ = QString::fromLocal8Bit(e.what());
    failWithReason();
  }
}

bool SampleProjectUnzip::statedSizeFits(zip* archive, int64_t entries) {
  qint64 sum = 0;
  for (int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Entries without a readable stated size are skipped here; the running limit in extractFile
    // still covers them.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_SIZE)) continue;
    // Comparing against the rest, limit_ - sum, keeps sum from overflowing. Example: with limit
    // 1000 and stated sizes 600 then 500, 600 fits, then 500 > 400 fails.
    if (st.size > static_cast<zip_uint64_t>(limit_ - sum)) {
      reason_ = limitExceeded();
      return false;
    }
    sum += static_cast<qint64>(st.size);
  }
  return true;
}

namespace {
// A write that is cut short (the disk filled up meanwhile) reports no error of its own: the
// rest is written again, and that write fails with the system's reason.
bool writeAll(QFile& out, const char* data, qint64 size) {
  while (size > 0) {
    const qint64 n = out.write(data, size);
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}
}  // namespace

bool SampleProjectUnzip::extractFile(zip* archive, int64_t index, const QString& name, QByteArray& buffer) {
  // The entry is opened first: one that cannot be read (encrypted, an unknown method) creates
  // no file and leaves an older one alone.
  zip_file* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!entry) {
    qDebug() << "unzip: failed to decode entry " << index;
    reason_ = "cannot read " + name + ": " + QString::fromUtf8(zip_strerror(archive));
    return false;
  }
  // Parent folders are made before the temporary file is opened in them.
  makepath(name, "/");
  const QString outPath = targetFolder_.absolutePath() + "/" + name;
  qDebug() << "target folder:" << targetFolder_.absolutePath();
  // Unbuffered, so a full disk shows at the write that meets it, with the system's reason.
  // The temporary name is short and of its own, beside the target: a suffix would take an
  // entry name of up to 255 bytes past the file system's limit.
  const QString outFolder = QFileInfo(outPath).absolutePath();
  QFile out;
  // NewOnly never reuses an existing file: when .unzip-0.tmp exists, .unzip-1.tmp is tried, up to
  // k = 100. A failure for any reason other than an existing file ends at once.
  for (int k = 0;; ++k) {
    out.setFileName(outFolder + QString("/.unzip-%1.tmp").arg(k));
    if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
    if (k >= 100 || !QFileInfo::exists(out.fileName())) {
      reason_ = "cannot write " + name + ": " + out.errorString();
      zip_fclose(entry);
      return false;
    }
  }
  qDebug() << "inflating: " << outPath;
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
    if (got == 0) break;
    if (got < 0) {
      reason_ = "read error in " + name + ": " + QString::fromUtf8(zip_file_strerror(entry));
      ok = false;
      break;
    }
    // written_ runs across all entries, so the limit bounds the whole unpacking, not each file.
    if (got > limit_ - written_) {
      reason_ = limitExceeded();
      ok = false;
      break;
    }
    if (!writeAll(out, buffer.constData(), got)) {
      reason_ = "write error on " + name + ": " + out.errorString();
      ok = false;
      break;
    }
    written_ += got;
  }
  qDebug() << "size:" << out.size();
  zip_fclose(entry);
  out.close();
  // On any failure the temporary file is removed, and a file at the target stays untouched.
  if (!ok) {
    out.remove();
    return false;
  }
  const QFileInfo target(outPath);
  // Whether the target existed is taken before the rename; only new files enter createdFiles_, so
  // a rollback never deletes a file that was there before.
  const bool existed = target.exists() || target.isSymLink();
  // rename(2) replaces the old file in one step (a link in the way is replaced, not followed).
  if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(outPath).constData()) != 0) {
    reason_ = "cannot write " + name + ": " + qt_error_string(errno);
    out.remove();
    return false;
  }
  if (!existed) createdFiles_ << outPath;
  return true;
}

void SampleProjectUnzip::makeFolders(const QString& relativePath) {
  QString path = targetFolder_.absolutePath();
  for (const QString& part : relativePath.split('/', Qt::SkipEmptyParts)) {
    path += "/" + part;
    // Existing folders are passed over and not recorded, so only folders made here are removed on
    // rollback.
    if (QFileInfo(path).isDir()) continue;
    if (!QDir().mkdir(path)) return;  // the file that follows reports the failure
    createdFolders_ << path;
  }
}

void SampleProjectUnzip::makepath(const QString& path, const QString& separator) {
  // Example: "a/b/c.txt" makes "a/b", while a name without a separator needs no folder.
  if (!path.contains(separator)) return;
  QStringList parts = path.split(separator);
  parts.removeLast();
  const QString folder = parts.join(separator);
  qDebug() << "creating: " << folder;
  makeFolders(folder);
}

void SampleProjectUnzip::handleError(int errorCode) {
  qDebug() << "failed to extract zip file:" << archivePath_;
  zip_error_t error;
  zip_error_init_with_code(&error, errorCode);
  qWarning().noquote() << "zip error: " << zip_error_strerror(&error) << "-" << archivePath_;
  zip_error_fini(&error);
  // Opening failed before anything was written, so there is nothing to roll back and no reason to
  // emit.
  emit provideInfoText("unzip: failed");
  emit requestCleanup(projectId_, true);
  emit unzipFailed(projectId_);
}

void SampleProjectUnzip::failWithReason() {
  qDebug() << "failed to extract zip file:" << archivePath_;
  qWarning().noquote() << "unzip failed:" << archivePath_ << "-" << reason_;
  // Created items go before the signals, and the reason is emitted ahead of unzipFailed so it is
  // known when the failure arrives.
  removeCreated();
  emit provideInfoText("unzip: failed: " + reason_);
  emit failureReason(projectId_, reason_);
  emit requestCleanup(projectId_, true);
  emit unzipFailed(projectId_);
}

void SampleProjectUnzip::removeCreated() {
  // Reverse order removes files before their folders and inner folders before outer ones; rmdir
  // leaves alone any folder that still holds something.
  for (auto it = createdFiles_.crbegin(); it != createdFiles_.crend(); ++it) QFile::remove(*it);
  for (auto it = createdFolders_.crbegin(); it != createdFolders_.crend(); ++it) QDir().rmdir(*it);
  createdFiles_.clear();
  createdFolders_.clear();
}

void SampleProjectUnzip::closeZipFile(zip* archive) {
  if (zip_close(archive) == -1) {
    qDebug() << "failed to close zip";
    // zip_discard frees the handle when closing fails.
    zip_discard(archive);
  }
}
