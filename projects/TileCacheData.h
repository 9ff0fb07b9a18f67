#pragma once
// The tile cache of a cloud scene: per map tile and grouping, pre-rendered pixel and point
// lists in 16 allocation groups (an index and a data file each), with an action log naming the
// current version of every grouping's data. All files are big-endian.
#include <cstdint>
#include <cstddef>
#include <fstream>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tile_cache_ns {

struct TileDataIntegerRaster {
  int32_t count = 0;
  std::vector<int8_t> dx, dy;  // offsets from the tile centre (128, 128)
};
struct TileDataPointArray {
  int32_t count = 0;
  std::vector<double> x, y;  // normalised world coordinates, 0 to 1
};
struct EncodedLines2 {
  int32_t valueCount = 0;
  std::vector<int16_t> values;
  int32_t pointCount = 0;
  std::vector<uint64_t> a, b;
};
struct TileDataDensityMapEncoded {
  int16_t value = 0;
  int32_t count = 0;
  std::vector<uint8_t> u, v;
  std::vector<int32_t> w;
};

// A bounded reader over one run of bytes, in memory or read from a stream as it goes: every
// count and length is checked against the bytes left before anything is allocated or read.
class RunReader {
 public:
  RunReader(const char* data, int64_t size) : data_(data), size_(size) {}
  // Reads from the stream's current position; `name` (the file) goes into read errors.
  RunReader(std::istream& in, int64_t size, std::string name) : in_(&in), size_(size), name_(std::move(name)) {}
  int64_t left() const { return size_ - pos_; }
  int64_t pos() const { return pos_; }
  void need(int64_t n, const char* what) const;
  // The next n bytes (n checked by need first).
  void bytes(char* dst, int64_t n, const char* what);
  // Passes over the next n bytes without reading them.
  void skip(int64_t n, const char* what);
  int16_t int2();
  int32_t int4();
  uint64_t int8();
  double float8();
  int8_t byte();
  std::string string();

 private:
  const char* data_ = nullptr;
  std::istream* in_ = nullptr;
  int64_t size_;
  int64_t pos_ = 0;
  std::string name_;
};

class ActionLog;

struct TileData {
  std::string key;
  std::string uuid;
  int32_t flags = 0;
  std::unique_ptr<TileDataIntegerRaster> raster;
  std::unique_ptr<TileDataPointArray> points;
  std::unique_ptr<EncodedLines2> lines;
  std::unique_ptr<TileDataDensityMapEncoded> density;

  // What one record of a 256 x 256 tile may hold: each pixel once, each density cell once, and
  // lists of points and lines far longer than a tile shows. A larger count is a broken file,
  // refused before anything is allocated for it.
  static constexpr int32_t kMaxPixels = 256 * 256;
  static constexpr int32_t kMaxCells = 256 * 256;
  static constexpr int32_t kMaxPoints = 1 << 20;
  static constexpr int32_t kMaxLineValues = 1 << 20;
  static constexpr int32_t kMaxLinePoints = 1 << 20;

  // The smallest record: both markers, empty key and uuid, flags and four zero counts.
  static constexpr int64_t kMinRecordBytes = 36;

  // One record; std::logic_error for a record that is broken, holds more than a tile can or
  // runs past its run. The begin marker is checked before anything else is read. With the
  // action log given, a key it lacks is refused ("key is not in current state") and a record
  // of another version is passed over: its arrays are skipped, not read, only its counts kept.
  static std::unique_ptr<TileData> readBinaryFormat(RunReader& in, const ActionLog* log = nullptr);
  // What the record costs in memory once kept (its arrays and their allocations), from its
  // counts, so a record passed over is counted as if kept.
  size_t heldBytes() const;
  static std::string getString(RunReader& in) { return in.string(); }
  static int32_t getInt4Swap(RunReader& in) { return in.int4(); }
};

class ActionLog {
 public:
  void load(const std::string& path);
  std::map<std::string, std::string> current;  // key -> uuid
};

struct TileId {
  int x = 0, y = 0, level = 0;
  bool operator<(const TileId& o) const {
    if (x != o.x) return x < o.x;
    if (y != o.y) return y < o.y;
    return level < o.level;
  }
  bool operator==(const TileId& o) const { return x == o.x && y == o.y && level == o.level; }
};

struct TileEntry {
  int64_t offset = 0;
  int64_t length = 0;
};

class AllocationGroupIndex {
 public:
  // The deepest level an index may name: tile columns and rows must fit an int.
  static constexpr int kMaxLevel = 30;
  // A run of the data file as the index names it, by its offset: where it ends and its tile.
  struct Run {
    int64_t end;
    TileId tile;
  };
  using Runs = std::map<int64_t, Run>;
  // Reads the index of a data file of `dataSize` bytes. Every record must name a tile that
  // exists at its level and a run inside the data file at least one record long that shares
  // no byte with the run of an earlier record; an index with more records than the data file
  // can hold is refused before any is read. Each record is checked before it is kept, so a
  // refused index has kept only the records before the broken one. std::logic_error naming
  // the file (and the tile) otherwise. The runs, in file order, go to `runs` when given.
  void loadIndex(const std::string& path, int64_t dataSize, Runs* runs = nullptr);
  std::multimap<TileId, TileEntry> entries;
};

struct TileDataDir {
  // What the records of one tile may hold together, those of other versions counted as if
  // kept: a tile larger than this is refused (a broken or hostile file). Two million points,
  // some thirty a pixel, are more than a 256 x 256 tile shows; four such tiles fit the decoded
  // tile cache, and one is read in a fraction of a second.
  static constexpr size_t kMaxBytes = size_t(32) << 20;
  std::vector<std::string> keys;
  std::vector<int32_t> flags;
  std::vector<std::unique_ptr<TileDataIntegerRaster>> rasters;
  std::vector<std::unique_ptr<TileDataPointArray>> points;
  std::vector<std::unique_ptr<EncodedLines2>> lines;
  std::vector<std::unique_ptr<TileDataDensityMapEncoded>> densities;
  size_t size() const { return keys.size(); }
  // Bytes of the records read so far (those passed over included), counted as they are read.
  size_t heldBytes = 0;
  // Bytes held, for the cache bound.
  size_t bytes() const;
};

class AllocationGroupData {
 public:
  explicit AllocationGroupData(const std::string& path);
  bool isOpen() const { return in_.is_open(); }
  // One run of records of a tile; records of other versions are skipped. The records read,
  // skipped ones counted as if kept, may hold at most maxBytes together.
  void read(int64_t offset, int64_t length, const ActionLog& log, TileDataDir& dir,
            size_t maxBytes = TileDataDir::kMaxBytes);
  int64_t fileSize() const { return size_; }

 private:
  std::ifstream in_;
  std::string path_;
  int64_t size_ = 0;
};

class TileCacheData {
 public:
  static constexpr size_t kDefaultCacheBytes = size_t(128) << 20;
  // What one query may hold across all the tiles on its path: two of the largest tiles.
  static constexpr size_t kDefaultQueryBytes = size_t(64) << 20;

  // Opens "<folder>/mb-tilecache"; std::logic_error "tile cache files check failed" (with the
  // file named where one is at fault), or naming the data file and the tile whose run lies
  // outside its file or does not start with a record.
  explicit TileCacheData(const std::string& sceneFolder);

  // The decoded records of a tile, read once; null for a tile without accepted records, one
  // that failed to read or one too large for the cache once it was read (each logged once). A tile returned stays valid until the next call unless
  // it is pinned.
  TileDataDir* tile(const TileId& id, int group);
  void pin(const TileId& id) { ++pins_[id]; }
  void unpin(const TileId& id);
  void setCacheBytes(size_t bytes) { cacheLimit_ = bytes; }
  void setQueryBytes(size_t bytes) { queryLimit_ = bytes; }
  // What one tile may hold (TileDataDir::kMaxBytes unless set).
  void setTileBytes(size_t bytes) { tileLimit_ = bytes; }
  size_t queryBytes() const { return queryLimit_; }
  // What a tile will hold: its decoded size when cached, else the bytes of its runs (a lower
  // bound of what reading it will hold); 0 for an empty or failed tile.
  size_t expectedBytes(const TileId& id, int group) const;
  // Bytes of runs read from the data files so far.
  int64_t bytesRead() const { return bytesRead_; }
  // Whether looking the tile up reads its runs from the data file (it is neither decoded, nor
  // known empty, failed or drawn once already, and the index names runs for it).
  bool needsRead(const TileId& id, int group) const;
  size_t cachedTiles() const { return cache_.size(); }
  size_t cachedBytes() const { return cachedBytes_; }
  // Runs read from the data files so far (to see that the cache answers).
  int64_t reads() const { return reads_; }

  ActionLog actionLog;
  std::vector<AllocationGroupIndex> indexes;
  std::vector<std::unique_ptr<AllocationGroupData>> data;
  std::set<TileId> emptyTiles;
  std::set<TileId> failedTiles;
  // Tiles larger than the cache: read once for the query that asked, never again.
  std::set<TileId> uncacheableTiles;

 private:
  static void checkRuns(const AllocationGroupIndex::Runs& runs, const std::string& dataPath);

  struct Cached {
    std::unique_ptr<TileDataDir> dir;
    std::list<TileId>::iterator lru;
    size_t bytes;
  };
  void evict(const TileId* keep = nullptr);

  std::map<TileId, Cached> cache_;
  std::list<TileId> lru_;  // most recent first
  std::map<TileId, int> pins_;
  size_t cacheLimit_ = kDefaultCacheBytes;
  size_t queryLimit_ = kDefaultQueryBytes;
  size_t tileLimit_ = TileDataDir::kMaxBytes;
  size_t cachedBytes_ = 0;
  int64_t reads_ = 0;
  int64_t bytesRead_ = 0;
};

// The allocation group of a tile: its position in a pyramid numbered level by level, column by
// column, spread over 16 groups.
int allocationGroup(int x, int y, int level);

class TileCacheQuery {
 public:
  class KeyTest {
   public:
    virtual ~KeyTest();
    virtual bool contains(const std::string& key) const = 0;
    virtual bool isEmpty() const = 0;
    // How many keys it holds, when known: once that many are served, coarser tiles have
    // nothing left to give and are not read.
    virtual size_t knownCount() const { return SIZE_MAX; }
  };
  class Visitor {
   public:
    virtual ~Visitor();
    virtual void visit(const TileDataIntegerRaster* data, std::string key, int x, int y, int level) = 0;
    virtual void visit(const TileDataPointArray* data, std::string key, int x, int y, int level) = 0;
    virtual void visit(const EncodedLines2* data, std::string key, int x, int y, int level) = 0;
    virtual void visit(const TileDataDensityMapEncoded* data, std::string key, int x, int y, int level) = 0;
  };

  TileCacheQuery(int x, int y, int level, int flagMask, TileCacheData& data, const KeyTest& keys, Visitor& visitor);
  ~TileCacheQuery();
  // The tile asked for and its ancestors, finest first.
  std::vector<TileId> path;
  // Visits the finest data of every grouping; the visited records stay valid until the query
  // is destroyed. The tiles it holds together stay within the data's query bound: a tile that
  // would take it beyond is left out (its groupings fall back to coarser tiles).
  void collect();
  // Bytes the next collect or resume may read from the data files (tiles already decoded cost
  // nothing); it stops before a tile whose runs would take it past them, and complete() is
  // false until a resume has walked the rest of the path. With `oneTileAtLeast` the first tile
  // that call reads is read whatever its size, so a tile larger than the budget is still drawn.
  // A negative budget (the default) reads without bound.
  void setReadBudget(int64_t bytes, bool oneTileAtLeast = false) {
    readBudget_ = bytes;
    oneTileAtLeast_ = oneTileAtLeast;
  }
  // Goes on where a collect stopped for its read budget; the tiles read so far stay pinned.
  void resume();
  bool complete() const { return complete_; }
  // Tiles left out for the bound by the last collect.
  int leftOut() const { return leftOut_; }

 private:
  int x_, y_, level_, flagMask_;
  TileCacheData& data_;
  const KeyTest& keys_;
  Visitor& visitor_;
  std::vector<TileId> pinned_;
  int leftOut_ = 0;
  // Where a collect stopped: the next position on the path, the keys served, the bytes held.
  size_t next_ = 0;
  std::set<std::string> served_;
  size_t held_ = 0;
  bool complete_ = false;
  int64_t readBudget_ = -1;
  bool oneTileAtLeast_ = false;
};

class SetKeyTest : public TileCacheQuery::KeyTest {
 public:
  std::set<std::string> keys;
  bool contains(const std::string& key) const override { return keys.count(key) > 0; }
  bool isEmpty() const override { return keys.empty(); }
  size_t knownCount() const override { return keys.size(); }
};

class TileCacheQueryDefaultVisitor : public TileCacheQuery::Visitor {
 public:
  std::vector<std::string> rasterKeys;
  std::vector<const TileDataIntegerRaster*> rasters;
  std::vector<std::string> pointKeys;
  std::vector<const TileDataPointArray*> pointArrays;
  void visit(const TileDataIntegerRaster* d, std::string key, int, int, int) override {
    rasterKeys.push_back(std::move(key));
    rasters.push_back(d);
  }
  void visit(const TileDataPointArray* d, std::string key, int, int, int) override {
    pointKeys.push_back(std::move(key));
    pointArrays.push_back(d);
  }
  void visit(const EncodedLines2*, std::string, int, int, int) override {}
  void visit(const TileDataDensityMapEncoded*, std::string, int, int, int) override {}
};

}  // namespace tile_cache_ns
