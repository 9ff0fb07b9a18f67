#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Block-buffered byte source with line splitting, shared by both CSV readers. Lines are
// found with memchr over large blocks instead of a byte at a time. After a jump to an
// offset outside the buffer reads start small (a lazy re-read of one burst needs a few
// kilobytes) and grow while reading goes on sequentially.
class BufferedLineSource {
 public:
  BufferedLineSource();
  virtual ~BufferedLineSource();
  BufferedLineSource(const BufferedLineSource&) = delete;
  BufferedLineSource& operator=(const BufferedLineSource&) = delete;

  int64_t fileSize() const { return size_; }
  // File offset of the next byte to be delivered.
  int64_t position() const { return bufStart_ + idx_; }
  // The next read starts at pos; keeps the buffer when pos lies inside it.
  void seek(int64_t pos);

  // Reads one line by the line rules: it ends at LF, CR LF, a lone CR or the end of the file;
  // the terminator is not part of it. False (line empty) when the source is at its end.
  // Throws LineTooLongError for a line longer than maxLineLength() (before it is read whole),
  // and std::runtime_error when the file ends before the size measured at opening (it was
  // cut or emptied while being read).
  bool readLine(std::string& line);

  // Lines longer than this are refused; a sane bound keeps one huge line from taking memory.
  int64_t maxLineLength() const { return maxLineLength_; }
  void setMaxLineLength(int64_t bytes) { maxLineLength_ = bytes; }
  static constexpr int64_t kDefaultMaxLineLength = 64 * 1024 * 1024;

  // Copies up to n bytes at pos into dst, never past the size measured at opening; returns
  // the count. Leaves the buffer and the next line where they are. Throws on a read error.
  int64_t readBytesAt(int64_t pos, char* dst, int64_t n);

  // One byte 0..255, or -1 at the end of the file.
  int get();
  // Puts back the byte just read; only one byte may be pushed back between reads.
  void unget(int c);

  static constexpr int64_t kMinChunk = 64 * 1024;
  static constexpr int64_t kMaxChunk = 1024 * 1024;

 protected:
  // Reads up to n bytes at pos; returns the count, 0 at the end. Throws on a read error.
  virtual int64_t readAt(int64_t pos, char* dst, int64_t n) = 0;
  int64_t size_ = 0;

 private:
  bool refill();

  std::unique_ptr<char[]> buf_;
  int64_t bufStart_ = 0;  // file offset of buf_[0]
  int64_t len_ = 0;       // valid bytes in buf_
  int64_t idx_ = 0;       // next byte in buf_
  int64_t lfPos_ = -1;    // index of the next LF at or after idx_ (len_ when none), -1 unknown
  int64_t chunk_ = kMinChunk;
  int64_t maxLineLength_ = kDefaultMaxLineLength;
  bool pushedBack_ = false;
};

// A line longer than the source's bound; the reader adds the line number it knows.
class LineTooLongError : public std::runtime_error {
 public:
  explicit LineTooLongError(int64_t limit);
  ~LineTooLongError() override;
  int64_t limit() const { return limit_; }

 private:
  int64_t limit_;
};
