// A baked track on any bytes: the first two bytes give the index file's length, the rest is
// the points file. The track is opened (its points mapped) and drawn, picked and selected by
// every layer of a cloud scene.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "SceneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const scenefuzz::Parts parts = scenefuzz::split(data, size, 2);
  const std::string dir = scenefuzz::sceneFolder("track");
  const std::string index = dir + "/mb-track/t_index.bin", points = dir + "/mb-track/t_points.bin";
  scenefuzz::writeFile(index, parts.data[0], parts.size[0]);
  scenefuzz::writeFile(points, parts.data[1], parts.size[1]);
  try {
    BakedTrack track(index, points);
    volatile int64_t sink = 0;
    for (int64_t i = 0; i < track.size(); ++i) sink = sink + track.point(i).time;
    (void)sink;
    const BakedTracks tracks{&track};
    scenefuzz::walkTracks(tracks);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  return 0;
}
