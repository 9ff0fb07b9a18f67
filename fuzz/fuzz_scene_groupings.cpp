// A cloud scene's "groupings.csv" on any bytes, in a folder that also holds a valid track "k"
// and an empty tile cache: the scene is opened, every grouping named and its track walked.
#include <cstdint>
#include <string>

#include "SceneFuzz.h"

namespace {
const std::string& folder() {
  static const std::string f = [] {
    const std::string dir = scenefuzz::sceneFolder("groupings");
    scenefuzz::writeTileCache(dir, nullptr, 0, nullptr, 0, nullptr, 0);
    // Two points of one chunk, little-endian.
    const int64_t index[4] = {1000, 61000, 0, 2};
    const double extent[4] = {10.0, 10.001, 50.0, 50.001};
    std::string idx(reinterpret_cast<const char*>(index), 32);
    idx.append(reinterpret_cast<const char*>(extent), 32);
    scenefuzz::writeFile(dir + "/mb-track/k_index.bin", idx);
    std::string pts;
    const int64_t times[2] = {1000, 61000};
    for (int i = 0; i < 2; ++i) {
      const double lon = 10.0 + 0.001 * i, lat = 50.0 + 0.001 * i, pad = 0;
      pts.append(reinterpret_cast<const char*>(&times[i]), 8);
      pts.append(reinterpret_cast<const char*>(&lon), 8);
      pts.append(reinterpret_cast<const char*>(&lat), 8);
      pts.append(reinterpret_cast<const char*>(&pad), 8);
    }
    scenefuzz::writeFile(dir + "/mb-track/k_points.bin", pts);
    return dir;
  }();
  return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = folder();
  scenefuzz::writeFile(dir + "/groupings.csv", data, size);
  scenefuzz::openAndWalk(dir, false);
  return 0;
}
