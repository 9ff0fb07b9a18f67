#include "model/SaveFile.h"

#include <QSaveFile>

#include <cerrno>

namespace SaveFile {

namespace {
// Qt names the error only when a write fails at once; when part of a block went out before the
// disk filled up, it reports "Unknown error". The failing call's errno holds the real reason.
QString reasonOf(const QSaveFile& file, int savedErrno) {
  if (savedErrno != 0) return qt_error_string(savedErrno);
  if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty()) return file.errorString();
  return QStringLiteral("the file was not written completely");
}

bool fail(QSaveFile& file, QString* error, int savedErrno) {
  if (error) *error = reasonOf(file, savedErrno);
  // commit() after cancelWriting() removes the temporary file at once and keeps the target.
  file.cancelWriting();
  file.commit();
  return false;
}
}  // namespace

bool writeAll(QSaveFile& file, const char* data, qint64 size, QString* error) {
  while (size > 0) {
    errno = 0;
    const qint64 n = file.write(data, size);
    if (n <= 0) return fail(file, error, errno);
    data += n;
    size -= n;
  }
  return true;
}

bool commit(QSaveFile& file, QString* error) {
  errno = 0;
  if (!file.flush()) return fail(file, error, errno);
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
