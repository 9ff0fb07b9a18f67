#pragma once
// Shared parts of the fuzz targets: the input bytes as a real file (the readers take paths, so
// the fuzzer goes through the same code path as a user's file), and a walk over everything a
// load produced, so lazily read bursts are read too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "FuzzTempDir.h"
#include "loading/mbstudy.h"
#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"

namespace fuzzsupport {

// Writes the bytes to "<temp folder>/input<suffix>", replacing the previous input, and returns
// the path. The same path every call, so a reader keeping it open would show as a failure.
inline std::string writeInput(const uint8_t* data, size_t size, const std::string& suffix) {
  const std::string path = tempDir() + "/input" + suffix;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}

// Reads every event and every burst of the load as a view would; a burst that can no longer be
// read throws, which is the provider's answer, not a fault.
inline void touchAll(const StudyMaps& maps) {
  volatile double sink = 0;
  for (const auto& [name, space] : maps.event_spaces) {
    if (!space) continue;
    for (int i = 0; i < space->getNumEvents(); ++i) sink = sink + space->getEvent(i).timestamp;
  }
  for (const auto* kind : {&maps.acc_burst_spaces, &maps.ecg_burst_spaces, &maps.mag_burst_spaces,
                           &maps.quat_burst_spaces, &maps.audio_burst_spaces, &maps.gyro_burst_spaces,
                           &maps.act_burst_spaces}) {
    for (const auto& [name, space] : *kind) {
      if (!space) continue;
      for (int b = 0; b < space->getNumBursts(); ++b) {
        // The study's time range is made of these when it opens.
        sink = sink + double(space->entries_[size_t(b)].getEndTimestamp()) +
               double(space->entries_[size_t(b)].getEndTimestampEndExclusive());
        try {
          const BurstData* data = space->getBurstData(b);
          for (int c = 0; c < 4; ++c) {
            if (const std::vector<float>* v = data->componentVector(c)) {
              for (float value : *v) sink = sink + value;
            }
          }
        } catch (const std::exception&) {
        }
      }
    }
  }
  (void)sink;
}

}  // namespace fuzzsupport

// For the targets whose reader parses with QJsonDocument. Qt 5.15's JSON parser loses the value
// a repeated key replaces ({"1": {...}, "1": {...}}); the leak shows with Qt alone, so it is
// Qt's, not the reader's. Suppressions match function names only on full stacks, hence the
// slow unwinder for these targets.
#define PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK                                                      \
  extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }       \
  extern "C" const char* __lsan_default_suppressions() { return "leak:QJsonDocument::fromJson\n"; }
