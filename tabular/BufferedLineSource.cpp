#include "tabular/BufferedLineSource.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <stdexcept>

BufferedLineSource::BufferedLineSource() : buf_(new char[kMaxChunk]) {}
BufferedLineSource::~BufferedLineSource() = default;

void BufferedLineSource::seek(int64_t pos) {
  pushedBack_ = false;
  if (pos >= bufStart_ && pos <= bufStart_ + len_) {
    idx_ = pos - bufStart_;
    lfPos_ = -1;
    return;
  }
  bufStart_ = pos;
  len_ = 0;
  idx_ = 0;
  lfPos_ = -1;
  chunk_ = kMinChunk;
}

LineTooLongError::LineTooLongError(int64_t limit)
    : std::runtime_error("line longer than " + std::to_string(limit) + " bytes"), limit_(limit) {}
LineTooLongError::~LineTooLongError() = default;

bool BufferedLineSource::refill() {
  const int64_t next = bufStart_ + len_;
  // Reads stop at the size measured at opening: a file that grows meanwhile is read as it was,
  // and one that ends early was cut or emptied by another program.
  const int64_t want = std::min(chunk_, size_ - next);
  const int64_t n = want > 0 ? readAt(next, buf_.get(), want) : 0;
  if (want > 0 && n <= 0)
    throw std::runtime_error("the file changed size while it was read (" + std::to_string(size_) +
                             " bytes at opening, it ends at byte " + std::to_string(next) + ")");
  bufStart_ = next;
  len_ = n > 0 ? n : 0;
  idx_ = 0;
  lfPos_ = -1;
  if (chunk_ < kMaxChunk) chunk_ *= 2;
  return len_ > 0;
}

bool BufferedLineSource::readLine(std::string& line) {
  pushedBack_ = false;
  line.clear();
  bool gotAny = false;
  for (;;) {
    if (idx_ >= len_) {
      if (!refill()) return gotAny;
    }
    gotAny = true;
    const char* const base = buf_.get();
    const char* const p = base + idx_;
    const char* const e = base + len_;
    // The next LF is remembered, so a file of lone CRs does not rescan the block per line.
    if (lfPos_ < idx_) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(e - p));
      lfPos_ = lf ? static_cast<const char*>(lf) - base : len_;
    }
    const char* const lf = base + lfPos_;
    const char* q = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(lf - p)));
    if (!q) q = lf;
    if (q == e) {  // the line goes on in the next block
      if (static_cast<int64_t>(line.size()) + (e - p) > maxLineLength_) throw LineTooLongError(maxLineLength_);
      line.append(p, static_cast<size_t>(e - p));
      idx_ = len_;
      continue;
    }
    if (static_cast<int64_t>(line.size()) + (q - p) > maxLineLength_)
      throw LineTooLongError(maxLineLength_);
    line.append(p, static_cast<size_t>(q - p));
    idx_ = (q - base) + 1;
    if (*q == '\r') {
      if (idx_ >= len_ && !refill()) return true;
      if (buf_[idx_] == '\n') ++idx_;
    }
    return true;
  }
}

int64_t BufferedLineSource::readBytesAt(int64_t pos, char* dst, int64_t n) {
  if (pos < 0 || n <= 0 || pos >= size_) return 0;
  n = std::min(n, size_ - pos);
  int64_t got = 0;
  // Refills name their position, so reading elsewhere in between does not disturb them.
  while (got < n) {
    const int64_t r = readAt(pos + got, dst + got, n - got);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

int BufferedLineSource::get() {
  pushedBack_ = false;
  if (idx_ >= len_ && !refill()) return -1;
  return static_cast<unsigned char>(buf_[idx_++]);
}

void BufferedLineSource::unget(int c) {
  if (pushedBack_) throw std::logic_error("only one ungetc allowed");
  pushedBack_ = true;
  lfPos_ = -1;
  // The byte is still in the buffer: get() never refills after delivering one.
  if (c != -1 && idx_ > 0) --idx_;
}
