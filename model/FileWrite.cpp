#include "model/FileWrite.h"

#include <QFileDevice>

#include <unistd.h>

#include <cerrno>

namespace FileWrite {

namespace {
// Qt fills in its error text only when a write fails at once; after a short write it has none,
// while errno of the failing call still holds the reason.
QString reasonOf(const QFileDevice& file, int savedErrno) {
  if (savedErrno != 0) return systemReason(savedErrno);
  if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty()) return file.errorString();
  return QStringLiteral("the file was not written completely");
}
}  // namespace

QString systemReason(int errnoValue) { return qt_error_string(errnoValue); }

bool writeAll(const WriteCall& write, const char* data, qint64 size, QString* error) {
  while (size > 0) {
    errno = 0;
    const qint64 n = write(data, size);
    const int err = errno;
    if (n > 0) {
      data += n;
      size -= n;
      continue;
    }
    if (n < 0 && err == EINTR) continue;
    // A write that takes nothing and names no reason would loop for ever.
    if (error) *error = err != 0 ? systemReason(err) : QStringLiteral("the file was not written completely");
    return false;
  }
  return true;
}

bool writeAll(int fd, const char* data, qint64 size, QString* error) {
  return writeAll([fd](const char* d, qint64 n) { return qint64(::write(fd, d, size_t(n))); }, data, size, error);
}

bool writeAll(QFileDevice& file, const char* data, qint64 size, QString* error) {
  while (size > 0) {
    errno = 0;
    const qint64 n = file.write(data, size);
    const int err = errno;
    if (n > 0) {
      data += n;
      size -= n;
      continue;
    }
    if (error) *error = reasonOf(file, err);
    return false;
  }
  return true;
}

bool flushAll(QFileDevice& file, QString* error) {
  for (;;) {
    const qint64 before = file.bytesToWrite();
    errno = 0;
    const bool flushed = file.flush();
    const int err = errno;
    const qint64 after = file.bytesToWrite();
    if (flushed && after == 0) return true;
    // Some bytes went out: the next try either writes more or fails with the reason.
    if (after > 0 && after < before) continue;
    if (flushed) return true;  // nothing left that Qt would report
    if (error) *error = reasonOf(file, err);
    return false;
  }
}

}  // namespace FileWrite
