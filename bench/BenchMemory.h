#pragma once
// Resident memory of this process, from /proc/self/status, for the memory figures of the
// benchmarks.
#include <QByteArray>
#include <QFile>

#include <cstring>

namespace benchmem {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline long statusKb(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Resets the peak to the current size and returns that size, so each benchmark measures its own peak.
inline long startPeakKb() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
  return statusKb("VmRSS:");
}

inline long peakRssKb() { return statusKb("VmHWM:"); }

}  // namespace benchmem
