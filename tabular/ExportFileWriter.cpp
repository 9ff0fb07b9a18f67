#include "tabular/ExportFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "model/FileWrite.h"

#include <charconv>
#include <cmath>
#include <cstdio>

ExportFailedException::ExportFailedException(QString path, const QString& reason)
    : std::runtime_error("cannot write '" + path.toStdString() + "': " + reason.toStdString()),
      path_(std::move(path)),
      reason_(reason) {}
ExportFailedException::~ExportFailedException() = default;

namespace {
// Six letters and digits, as QSaveFile names its temporary files.
QString randomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString s;
  for (int i = 0; i < 6; ++i) s += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
  return s;
}
}  // namespace

ExportFileWriter::ExportFileWriter(const QString& path) : path_(path), target_(path) {
  const QFileInfo info(path);
  if (info.isSymLink()) target_ = info.symLinkTarget();
  // A replaced file keeps its permissions; a new one gets the usual ones (umask applies).
  struct stat st {};
  const bool exists = ::stat(QFile::encodeName(target_).constData(), &st) == 0 && S_ISREG(st.st_mode);
  // Beside the target, so the final rename stays on one file system; never the target itself.
  int err = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tmpPath_ = target_ + QLatin1Char('.') + randomSuffix();
    fd_ = ::open(QFile::encodeName(tmpPath_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                 exists ? 0600 : 0666);
    err = errno;
    if (fd_ < 0 && err != EEXIST) break;
  }
  if (fd_ < 0) throw ExportFailedException(path_, FileWrite::systemReason(err));
  if (exists) ::fchmod(fd_, st.st_mode & 07777);
  buf_.reserve(kFlushSize + 4096);
}

ExportFileWriter::~ExportFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tmpPath_.isEmpty()) ::unlink(QFile::encodeName(tmpPath_).constData());
}

void ExportFileWriter::flush() {
  if (fd_ < 0) throw ExportFailedException(path_, QStringLiteral("the file was already closed"));
  QString reason;
  if (!FileWrite::writeAll(fd_, buf_.data(), qint64(buf_.size()), &reason)) throw ExportFailedException(path_, reason);
  buf_.clear();
}

void ExportFileWriter::close() {
  if (fd_ < 0) return;
  flush();
  // The data reach the disk before the rename can put them in place (as QSaveFile does);
  // a file system that cannot sync says so with EINVAL, which is no failure.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    throw ExportFailedException(path_, FileWrite::systemReason(err));
  }
  const int rc = ::close(fd_);
  const int err = errno;
  fd_ = -1;
  if (rc != 0 && err != EINTR) throw ExportFailedException(path_, FileWrite::systemReason(err));
}

void ExportFileWriter::commit() {
  close();
  if (committed_) return;
  if (::rename(QFile::encodeName(tmpPath_).constData(), QFile::encodeName(target_).constData()) != 0)
    throw ExportFailedException(path_, FileWrite::systemReason(errno));
  committed_ = true;
}

namespace exportfmt {

namespace {
// glibc's printf spells the special values this way; to_chars differs only in the sign
// of NaN, which it prints as well.
bool appendSpecial(std::string& out, double v) {
  if (std::isnan(v)) {
    out += std::signbit(v) ? "-nan" : "nan";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}
}  // namespace

void appendG15(std::string& out, double v) {
  if (appendSpecial(out, v)) return;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  out.append(buf, r.ptr);
}

void appendFixed6(std::string& out, double v) {
  if (appendSpecial(out, v)) return;
  // The largest double has 309 integer digits.
  char buf[330];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.append(buf, r.ptr);
}

void appendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string replaceByDash(std::string s, const char* chars) {
  for (char& c : s)
    for (const char* p = chars; *p; ++p)
      if (c == *p) c = '-';
  return s;
}

std::string columnName(const std::string& s) { return replaceByDash(lowerAscii(s), " ,\""); }

}  // namespace exportfmt
