#pragma once
// Output side of the exporters: a file written through a temporary copy that replaces
// the target only when everything was written, and number printers that give the bytes
// of the "C" locale without touching the process locale.
#include <QString>

#include <stdexcept>
#include <string>

// A file could not be created, written or put in place. The target is untouched.
// what() is "cannot write '<path>': <reason>".
class ExportFailedException : public std::runtime_error {
 public:
  ExportFailedException(QString path, const QString& reason);
  ~ExportFailedException() override;
  const QString& path() const { return path_; }
  const QString& reason() const { return reason_; }

 private:
  QString path_;
  QString reason_;
};

// Collects the text in a buffer, passes it on to a temporary file in the target's folder
// in large pieces, and renames that file over the target in commit(). Destroyed without
// a successful commit(), it removes the temporary file, so an export that failed half-way
// never leaves a partial file behind or over an earlier one. close() ends the writing and
// gives the descriptor back while the rename waits: an export of a thousand files keeps
// none of them open until all are put in place.
class ExportFileWriter {
 public:
  // Throws ExportFailedException when the temporary file cannot be created.
  explicit ExportFileWriter(const QString& path);
  ~ExportFileWriter();
  ExportFileWriter(const ExportFileWriter&) = delete;
  ExportFileWriter& operator=(const ExportFileWriter&) = delete;

  // Text is appended here; call flushIfLarge() now and then.
  std::string& out() { return buf_; }
  void flushIfLarge() {
    if (buf_.size() >= kFlushSize) flush();
  }
  // Writes the rest and closes the temporary file; the target is not touched yet.
  // Throws ExportFailedException.
  void close();
  // Closes (when still open) and replaces the target. Throws ExportFailedException.
  void commit();

  const QString& path() const { return path_; }

 private:
  static constexpr size_t kFlushSize = size_t(1) << 20;
  void flush();

  QString path_;
  QString target_;  // path_ with a symbolic link resolved, as the file that is replaced
  QString tmpPath_;
  int fd_ = -1;
  bool committed_ = false;
  std::string buf_;
};

namespace exportfmt {
// printf "%.15g": 52.5 -> "52.5", 0.00001 -> "1e-05".
void appendG15(std::string& out, double v);
// printf "%f": fixed with six decimals, 52.5 -> "52.500000".
void appendFixed6(std::string& out, double v);
// Decimal integer.
void appendInt(std::string& out, int64_t v);

// ASCII lower case, as the "C" locale's tolower: other bytes stay as they are.
std::string lowerAscii(std::string s);
// Every byte of `chars` in s becomes '-'.
std::string replaceByDash(std::string s, const char* chars);
// A column name from a key or layer name: lower case, blanks, commas and double quotes
// turned into '-'.
std::string columnName(const std::string& s);
}  // namespace exportfmt
