#pragma once
// Traces of large data (a million numbers) at the debug level. Streaming each number to
// standard error costs a write of its own (standard error is unbuffered, and the detailed
// log's tee passes every write on), which takes seconds for a million lines; this collects the
// lines and writes them a block of whole lines at a time. Meant for worker threads: the GUI
// thread should not write a trace of this size at all.
#include <cstddef>
#include <sstream>
#include <string>

class TraceBuffer {
 public:
  // Numbers are written with the given significant digits, in the "C" locale.
  explicit TraceBuffer(int precision = 6, std::size_t blockBytes = std::size_t(1) << 20);
  ~TraceBuffer();  // writes what is left
  TraceBuffer(const TraceBuffer&) = delete;
  TraceBuffer& operator=(const TraceBuffer&) = delete;

  // Appends the parts and a line end; writes the block out once it is full.
  template <class... T>
  void line(const T&... parts) {
    (out_ << ... << parts) << '\n';
    if (std::size_t(out_.tellp()) >= blockBytes_) flush();
  }
  // Writes the collected lines to standard error in one write.
  void flush();

 private:
  std::ostringstream out_;
  std::size_t blockBytes_;
};
