// A cloud scene's tile cache on any bytes: two-byte lengths split the input into the action
// log, the index of allocation group 0 and its data file (the other 15 groups are empty). The
// cache is opened and every indexed tile is looked up with its ancestors.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "SceneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const scenefuzz::Parts parts = scenefuzz::split(data, size, 3);
  const std::string dir = scenefuzz::sceneFolder("tiles");
  scenefuzz::writeTileCache(dir, parts.data[0], parts.size[0], parts.data[1], parts.size[1], parts.data[2],
                            parts.size[2]);
  try {
    tile_cache_ns::TileCacheData cache(dir);
    scenefuzz::walkTileCache(cache);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  return 0;
}
