#pragma once
// The private temporary folder of a fuzz run, and its removal with everything in it when the
// process exits normally (the end of a run, of -runs or -max_total_time, of a replayed input).
// A crash keeps it, next to the artifact that shows the crash.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzzsupport {

namespace detail {
// A plain buffer: the exit handler runs after the static strings are destroyed.
inline char* tempDirPath() {
  static char path[4096];
  return path;
}
inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);  // files, links and (depth first, so already emptied) folders
  return 0;
}
inline void removeTempDir() {
  if (tempDirPath()[0]) nftw(tempDirPath(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
}  // namespace detail

// One private folder per process, removed with its content at exit.
inline const std::string& tempDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pendrova-fuzz-XXXXXX";
    if (pattern.size() >= 4096 || !mkdtemp(pattern.data())) std::abort();
    std::strcpy(detail::tempDirPath(), pattern.c_str());
    std::atexit(detail::removeTempDir);
    return pattern;
  }();
  return dir;
}

}  // namespace fuzzsupport
