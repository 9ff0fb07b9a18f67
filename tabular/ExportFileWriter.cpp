#include "tabular/ExportFileWriter.h"

#include <QFileDevice>

#include "model/SaveFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>

ExportFailedException::ExportFailedException(QString path, const QString& reason)
    : std::runtime_error("cannot write '" + path.toStdString() + "': " + reason.toStdString()),
      path_(std::move(path)),
      reason_(reason) {}
ExportFailedException::~ExportFailedException() = default;

ExportFileWriter::ExportFileWriter(const QString& path) : path_(path), file_(path) {
  // The direct-write fallback stays off (Qt's default): where no temporary file can be
  // made beside the target, the export fails rather than writing over it in place.
  if (!file_.open(QIODevice::WriteOnly))
    throw ExportFailedException(path_, file_.errorString());
  buf_.reserve(kFlushSize + 4096);
}

ExportFileWriter::~ExportFileWriter() {
  if (file_.isOpen()) file_.cancelWriting();
}

void ExportFileWriter::flush() {
  QString reason;
  if (!SaveFile::writeAll(file_, buf_.data(), qint64(buf_.size()), &reason)) throw ExportFailedException(path_, reason);
  buf_.clear();
}

void ExportFileWriter::commit() {
  flush();
  QString reason;
  if (!SaveFile::commit(file_, &reason)) throw ExportFailedException(path_, reason);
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
