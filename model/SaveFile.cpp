/*
 * Wraps the general write helpers for QSaveFile so that a failed write or flush cancels the save
 * before returning false. writeFile chains open, write and commit.
 */
#include "model/SaveFile.h"

#include <QSaveFile>

#include "model/FileWrite.h"

namespace SaveFile {

namespace {
bool fail(QSaveFile& file) {
  // commit() after cancelWriting() removes the temporary file at once and keeps the target.
  file.cancelWriting();
  file.commit();
  return false;
}
}  // namespace

bool writeAll(QSaveFile& file, const char* data, qint64 size, QString* error) {
  // fail() runs only when writing failed, and it returns false, so the result still reports the
  // failure.
  return FileWrite::writeAll(file, data, size, error) || fail(file);
}

bool commit(QSaveFile& file, QString* error) {
  if (!FileWrite::flushAll(file, error)) return fail(file);
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  return writeAll(file, bytes, error) && commit(file, error);
}

}  // namespace SaveFile
