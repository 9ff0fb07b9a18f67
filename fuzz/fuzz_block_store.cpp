// The wind and current block store on any bytes: the first two bytes split the rest into an
// index file and a data file, which the reader and the writer open; every record's block is
// looked up and read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "map/BlockStore.h"

namespace {
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  const std::string index = fuzzsupport::tempDir() + "/store.idx", blocks = fuzzsupport::tempDir() + "/store.dat";
  writeFile(index, data + 2, split);
  writeFile(blocks, data + 2 + split, size - 2 - split);
  volatile float sink = 0;
  try {
    BlockStoreReader reader(index, blocks);
    for (const BlockStoreIndexEntry& e : reader.entries)
      if (const char* b = reader.findBlock({e.varDefIndex, e.bx, e.by, e.timeIndex}))
        sink = sink + blockstore::blockValue(b, 31, 31);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  try {
    BlockStoreIO store(index, blocks, false);
    if (const char* b = store.getBlockData(0, 0, 0, 0)) sink = sink + blockstore::blockValue(b, 0, 0);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  (void)sink;
  std::remove(index.c_str());
  std::remove(blocks.c_str());
  return 0;
}
