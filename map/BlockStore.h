#pragma once
// The wind and current block store: gridded variables over time, cut into tiles of 32 x 32
// float32 values, kept in a pair of files in one folder:
//   "bs_index.bin"  16-byte little-endian records {int16 varDefIndex, int16 bx, int16 by,
//                   int16 0, int32 timeIndex, int32 block}, no header;
//   "bs_data.bin"   4096-byte blocks, block k at byte k x 4096, no header.
// A store is consistent when both files hold the same number of entries and every record
// points at a block inside the data file. BlockStoreReader opens a store read-only and maps
// its data file; BlockStoreIO appends blocks (the block download manager writes through it).
#include <QDateTime>
#include <QFile>

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "map/TileSources.h"  // ExistingTimestamp

// A gridded variable over time: its number in the index records, its grid, its tiling into
// blocks and its time axis.
struct VarDefXYT {
  // An explicit time axis: step i is times[i].
  VarDefXYT(int varDefIndex, std::string const& name, int nx, int ny, int bytesPerValue,
            std::vector<long long> times, int blockWidth, int blockHeight);
  // A regular time axis: start, start + stepMs, ... while not later than end.
  VarDefXYT(int varDefIndex, std::string const& name, int nx, int ny, int bytesPerValue, QDateTime start,
            QDateTime end, int stepMs, int blockWidth, int blockHeight);

  int varDefIndex;
  std::string name;
  int nx;
  int ny;
  int bytesPerValue;
  QDateTime start;
  QDateTime end;
  std::vector<long long> times;
  int stepMs = 0;  // below 1: `times` is the axis
  int blockWidth;
  int blockHeight;
  int blocksX;  // nx / blockWidth, rounded up
  int blocksY;  // ny / blockHeight, rounded up
  int blockBytes;
  // The time steps by timestamp; listed once, on first use by the raster provider.
  bool existingBuilt = false;
  std::map<long long, ExistingTimestamp> existing;
};

// One index record as it lies in "bs_index.bin" (the reserved field is not kept).
struct BlockStoreIndexEntry {
  int16_t varDefIndex = 0;
  int16_t bx = 0;
  int16_t by = 0;
  int32_t timeIndex = 0;
  int32_t block = 0;
};

// Block keys, ordered by (varDefIndex, bx, by, timeIndex), each as a signed number.
struct BSIndexKey {
  int16_t varDefIndex;
  int16_t bx;
  int16_t by;
  int32_t timeIndex;
  bool operator<(BSIndexKey const& o) const {
    return std::tie(varDefIndex, bx, by, timeIndex) < std::tie(o.varDefIndex, o.bx, o.by, o.timeIndex);
  }
};
using BlockStoreIndexKey = BSIndexKey;

namespace blockstore {
constexpr int64_t BLOCK_BYTES = 4096;
constexpr int64_t RECORD_BYTES = 16;
constexpr int BLOCK_SIZE = 32;  // values per block row and column
constexpr char const* INDEX_FILE = "bs_index.bin";
constexpr char const* DATA_FILE = "bs_data.bin";
// The size of a file in bytes; 0 when it does not exist.
int64_t fileSize(std::string const& path);
// `count` records of an index file. Throws std::runtime_error `openError` when the file
// cannot be opened, "index file is shorter than expected" when it ends early, and names
// the record when one points at no block of a data file of `blocks` blocks.
std::vector<BlockStoreIndexEntry> readIndex(std::string const& path, int64_t count, int64_t blocks,
                                            char const* openError);
// A block's value (j, i): float32 little-endian at byte 4 x (j + 32 i).
float blockValue(char const* block, int j, int i);
}  // namespace blockstore

class BlockStoreReader {
 public:
  // Opens the store. Throws std::logic_error "numDataEntries != numIndexEntries" when the
  // counts differ (a missing file counts as empty) and std::runtime_error "can not open
  // file" when either file cannot be opened (so a missing store is an error, never an
  // exit), or naming the record whose block lies outside the data file.
  BlockStoreReader(std::string const& indexPath, std::string const& dataPath);
  ~BlockStoreReader();
  BlockStoreReader(BlockStoreReader const&) = delete;
  BlockStoreReader& operator=(BlockStoreReader const&) = delete;

  // Reads `count` records into `entries` and `index`; the first record of a key wins.
  void loadIndex(std::string const& path, int count);

  // The block's 4096 bytes in the mapped data file, or null when the store has no block
  // under the key. Any thread; the reader does not change after construction.
  char const* findBlock(BSIndexKey const& key) const;
  std::size_t blockCount() const { return entries.size(); }

  std::string indexPath;
  std::string dataPath;
  std::vector<BlockStoreIndexEntry> entries;
  std::map<BSIndexKey, int> index;

 private:
  QFile dataFile_;
  uchar* data_ = nullptr;  // null until mapped (and for an empty store)
  int64_t numBlocks_ = 0;
};

// Appends blocks to a store and keeps its index in step. The mutex guards the lists, the
// index stream and the mapping; a pointer from getBlockData or getMmapBase is valid until
// the next putBlock.
class BlockStoreIO {
 public:
  // Opens or creates the store, repairing one whose counts differ by cutting the longer
  // file (both files are removed when either is empty). `truncate` starts a new store.
  // Throws std::runtime_error "can not open index file" / "can not open data file", or
  // naming an index record that points outside the data file.
  BlockStoreIO(std::string const& indexPath, std::string const& dataPath, bool truncate);
  ~BlockStoreIO();
  BlockStoreIO(BlockStoreIO const&) = delete;
  BlockStoreIO& operator=(BlockStoreIO const&) = delete;

  bool blockExists(short varDefIndex, short bx, short by, int timeIndex);
  char const* getBlockData(short varDefIndex, short bx, short by, int timeIndex);
  // Appends the 4096 bytes at `data` as a new block; a key already present keeps its old
  // block in this writer's lookups. Throws std::runtime_error when a write fails.
  void putBlock(short varDefIndex, short bx, short by, int timeIndex, char const* data);
  char* getMmapBase();
  void increaseDataSize(int bytes);
  void close();

  int blockCount();

 private:
  char* mapLocked();
  void unmapLocked();
  // Writes one block at the offset; throws std::runtime_error with the system's reason.
  void writeBlockLocked(int64_t offset, char const* data);
  void flushLocked();

  std::string indexPath_;
  std::string dataPath_;
  QFile dataFile_;
  std::ofstream indexStream_;
  std::mutex mutex_;
  std::vector<BlockStoreIndexEntry> entries_;
  std::map<BlockStoreIndexKey, int> index_;
  int blockCounter_ = 0;
  char* mapping_ = nullptr;
  bool mapped_ = false;
};
