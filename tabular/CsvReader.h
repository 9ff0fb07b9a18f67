#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tabular/BufferedLineSource.h"
#include "tabular/StringSplitter.h"

// Line-oriented, header-addressed reader of delimited text files. The header line has every
// underscore turned into a hyphen, so columns are addressed as "location-long". Every line's
// starting offset can be taken and handed back later to read that line again.
class ICsvReader {
 public:
  virtual ~ICsvReader();
  // Reads and splits the next line; false when the file has no further line. Empty lines are
  // skipped in files of several columns. The splitter's std::logic_error passes through.
  virtual bool nextLine() = 0;
  virtual std::streampos getFileSize() const = 0;
  virtual const std::string& getHeaderLine() const = 0;
  virtual std::streampos getFileOfsOfCurrentLine() = 0;
  virtual void setFileOfsToFirstLine() = 0;
  virtual void setFileOfsOfNextLine(std::streampos ofs) = 0;
  // Index of the first header field equal to name byte for byte, or -1.
  virtual int getHeaderField(std::string name) = 0;
  virtual size_t getNumHeaderFields() const = 0;
  virtual const std::string& getHeaderFieldAt(int index) const = 0;
  virtual std::string& getCurrentLine() = 0;
  virtual StringSplitter* getCurrentSplitter() = 0;
  // The 1-based line number in the file of the line last read, header included; -1 when it
  // is not known (after a jump to an offset other than the first data line).
  virtual int64_t getLineNumberOfCurrentLine() const { return -1; }

  // For reading many known lines at once: up to n raw bytes of the file at pos, through the
  // reader's own open file and never past the size it measured at opening, without moving
  // the next line; -1 when the reader cannot. Lines longer than maxLineLength() it refuses.
  virtual int64_t readRawBytes(int64_t pos, char* dst, int64_t n) {
    (void)pos;
    (void)dst;
    (void)n;
    return -1;
  }
  virtual int64_t maxLineLength() const { return INT64_MAX; }
};

// A line of blanks only (as spreadsheet programs leave at the end) carries no record in a file
// of several columns. A line that starts with anything else costs one compare.
bool csvLineIsBlank(const char* line, size_t size);

// What a researcher should hear about a header: a column name that occurs twice (only the
// first is read) or that holds a NUL byte. One text per problem, empty for a clean header.
std::vector<std::string> describeHeaderProblems(const ICsvReader& reader);

// The text of a byte string for a message: NUL bytes shown as "\0", cut after `maxBytes`.
std::string printableHeaderText(const std::string& text, size_t maxBytes = 4096);

// Reads a FILE* through a buffer of its own; the handle is closed on destruction.
template <typename FileHandle>
class SimpleStreamReader : public BufferedLineSource {
 public:
  explicit SimpleStreamReader(FileHandle file) : file_(file) {
    if (!file_) throw std::invalid_argument("file is 'null'");
    std::setvbuf(file_, nullptr, _IONBF, 0);  // we buffer ourselves; stdio's copy is waste
    if (fseeko(file_, 0, SEEK_END) != 0) throw std::runtime_error("can not seek");
    size_ = static_cast<int64_t>(ftello(file_));
    fseeko(file_, 0, SEEK_SET);
    filePos_ = 0;
  }
  ~SimpleStreamReader() override { std::fclose(file_); }

 protected:
  int64_t readAt(int64_t pos, char* dst, int64_t n) override {
    if (pos != filePos_) {
      if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0)
        throw std::runtime_error("can not seek");
      filePos_ = pos;
    }
    const size_t got = std::fread(dst, 1, static_cast<size_t>(n), file_);
    if (got == 0 && std::ferror(file_)) {
      std::clearerr(file_);
      throw std::runtime_error("read error");
    }
    filePos_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
  }

 private:
  FileHandle file_;
  int64_t filePos_ = 0;
};

// Parts shared by both readers.
class CsvReaderCommon : public ICsvReader {
 public:
  ~CsvReaderCommon() override;
  CsvReaderCommon(const CsvReaderCommon&) = delete;
  CsvReaderCommon& operator=(const CsvReaderCommon&) = delete;

  bool nextLine() override;
  std::streampos getFileSize() const override;
  const std::string& getHeaderLine() const override { return headerLine_; }
  std::streampos getFileOfsOfCurrentLine() override;
  void setFileOfsToFirstLine() override;
  int getHeaderField(std::string name) override;
  size_t getNumHeaderFields() const override { return headerFields_.size(); }
  const std::string& getHeaderFieldAt(int index) const override {
    return headerFields_[static_cast<size_t>(index)];
  }
  std::string& getCurrentLine() override { return currentLine_; }
  StringSplitter* getCurrentSplitter() override { return splitter_.get(); }
  int64_t getLineNumberOfCurrentLine() const override { return currentLineNo_; }

  // Lines longer than this are refused with "line N is too long" (64 MiB unless changed).
  void setMaxLineLength(int64_t bytes) { source_->setMaxLineLength(bytes); }
  int64_t maxLineLength() const override { return source_->maxLineLength(); }
  int64_t readRawBytes(int64_t pos, char* dst, int64_t n) override { return source_->readBytesAt(pos, dst, n); }

  // Where the first line after the header starts, and the line number of the line the next
  // nextLine() reads.
  int64_t firstLineOffset() const { return firstLineOfs_; }
  int64_t nextLineNumber() const { return nextLineNo_; }
  // Goes on reading at `ofs`, the start of the line with number `lineNumber`, as if every
  // line before had been read (used to take over from readers of chunks of the file).
  void continueAt(int64_t ofs, int64_t lineNumber);
  const std::string& path() const { return path_; }

 protected:
  enum class Flavour { Stream, StdC };
  explicit CsvReaderCommon(Flavour flavour);
  // Opens the file through the flavour's source and prepares header and splitter.
  void open(const std::string& path, bool hasHeader, int numHeaderParts, char separator);
  virtual std::unique_ptr<BufferedLineSource> openSource(const std::string& path) = 0;
  // A read error becomes LoaderFileAccessException, an over-long line std::runtime_error
  // "line N is too long ...". Counts the line.
  bool readSourceLine(std::string& line);
  // Line numbers follow a jump only to places whose number is known.
  void noteSeek(int64_t ofs);

  Flavour flavour_;
  std::string path_;
  std::unique_ptr<BufferedLineSource> source_;
  std::string headerLine_;
  std::vector<std::string> headerFields_;
  std::unique_ptr<StringSplitter> splitter_;
  int64_t firstLineOfs_ = 0;
  int64_t currentLineOfs_ = 0;
  std::string currentLine_;
  bool seekFailed_ = false;
  bool hasHeader_ = true;
  int64_t currentLineNo_ = -1;  // of currentLine_
  int64_t nextLineNo_ = 1;      // of the line the next read delivers; -1 unknown
};

// Reader over a standard-library input file stream (binary mode).
class CsvReader : public CsvReaderCommon {
 public:
  explicit CsvReader(const std::string& path);
  CsvReader(const std::string& path, bool hasHeader, int numHeaderParts, char separator);
  ~CsvReader() override;

  void setFileOfsOfNextLine(std::streampos ofs) override;
  // Debug dump of the current line and its fields to standard error.
  void print();

 protected:
  std::unique_ptr<BufferedLineSource> openSource(const std::string& path) override;
};

// Reader over the C library's file functions. Never guesses the tab separator, and
// rejects an empty file and offsets outside the file.
class CsvReaderStdCFileStream : public CsvReaderCommon {
 public:
  explicit CsvReaderStdCFileStream(const std::string& path);
  CsvReaderStdCFileStream(const std::string& path, bool hasHeader, int numHeaderParts,
                          char separator);
  ~CsvReaderStdCFileStream() override;

  void setFileOfsOfNextLine(std::streampos ofs) override;

 protected:
  std::unique_ptr<BufferedLineSource> openSource(const std::string& path) override;
};
