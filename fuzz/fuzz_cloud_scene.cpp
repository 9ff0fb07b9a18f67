// A whole cloud-scene folder written from any bytes: two-byte lengths split the input into
// "groupings.csv", the index and points files of the track "a", the action log and allocation
// group 0 of the tile cache (index and data). The scene is opened as the main window opens it,
// its tracks drawn, picked and selected and its indexed tiles looked up.
#include <cstdint>
#include <string>

#include "SceneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const scenefuzz::Parts p = scenefuzz::split(data, size, 6);
  const std::string dir = scenefuzz::sceneFolder("scene");
  scenefuzz::writeFile(dir + "/groupings.csv", p.data[0], p.size[0]);
  scenefuzz::writeFile(dir + "/mb-track/a_index.bin", p.data[1], p.size[1]);
  scenefuzz::writeFile(dir + "/mb-track/a_points.bin", p.data[2], p.size[2]);
  scenefuzz::writeTileCache(dir, p.data[3], p.size[3], p.data[4], p.size[4], p.data[5], p.size[5]);
  scenefuzz::openAndWalk(dir, true);
  return 0;
}
