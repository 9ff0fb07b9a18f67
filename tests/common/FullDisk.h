#pragma once
// A disk that is full after a given number of bytes, for the tests of file writers: while a
// FullDisk lives, the kernel refuses every write of this process that would make a file larger
// than the limit (RLIMIT_FSIZE; the write fails with "File too large", or is cut short at the
// limit), as a full file system refuses it with "No space left on device". SIGXFSZ is ignored
// meanwhile, so the refusal reaches the writer as an error rather than ending the process.
#include <sys/resource.h>

#include <csignal>
#include <iostream>

namespace testenv {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytesLeft) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytesLeft;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
    // A trace written meanwhile to a standard stream that is a file failed and left the
    // stream failed; later tests read what goes there.
    std::cerr.clear();
    std::cout.clear();
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace testenv
