#pragma once
// Generated e-obs acceleration burst rows for the loading benchmarks: one burst a minute,
// eight tags in turn, 40 samples of X, Y and Z in raw counts.
#include <cstdint>
#include <cstdio>
#include <string>

namespace benchdata {

inline const char* kEobsBurstHeader =
    "timestamp,sensor-type,tag-local-identifier,individual-local-identifier,eobs:acceleration-axes,"
    "eobs:acceleration-sampling-frequency-per-axis,eobs:accelerations-raw,eobs:start-timestamp\n";

// Burst row i, with its line end.
inline void eobsBurstRow(int64_t i, std::string& line) {
  const int64_t t = i * 60;
  const int day = static_cast<int>(t / 86400), sec = static_cast<int>(t % 86400);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.000", 2000 + day / 336, 1 + day / 28 % 12,
                1 + day % 28, sec / 3600, sec / 60 % 60, sec % 60);
  char head[256];
  std::snprintf(head, sizeof head, "%s,acceleration,%d,F%d,XYZ,20.0,", stamp, 1072 + static_cast<int>(i % 8),
                1 + static_cast<int>(i % 8));
  line = head;
  for (int k = 0; k < 3 * 40; ++k) {
    if (k) line += ' ';
    line += std::to_string(1800 + static_cast<int>((i * 7 + k * 13) % 500));
  }
  line += ',';
  line += stamp;
  line += '\n';
}

// Writes bursts to `path` until `maxBursts` rows or `maxBytes` bytes are written.
inline void writeEobsBurstFile(const std::string& path, int64_t maxBursts, int64_t maxBytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fputs(kEobsBurstHeader, f);
  std::string line;
  int64_t written = 0;
  for (int64_t i = 0; i < maxBursts && written < maxBytes; ++i) {
    eobsBurstRow(i, line);
    std::fwrite(line.data(), 1, line.size(), f);
    written += static_cast<int64_t>(line.size());
  }
  std::fclose(f);
}

}  // namespace benchdata
