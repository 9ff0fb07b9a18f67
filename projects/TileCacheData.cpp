#include "projects/TileCacheData.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace tile_cache_ns {

namespace {
template <typename T>
T bigEndian(const char* p) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "a field of the format");
  T v{};
  if constexpr (sizeof(T) == 8) {
    uint64_t u;
    std::memcpy(&u, p, 8);
    u = __builtin_bswap64(u);
    std::memcpy(&v, &u, 8);
  } else if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&v, &u, 4);
  } else if constexpr (sizeof(T) == 2) {
    uint16_t u;
    std::memcpy(&u, p, 2);
    u = __builtin_bswap16(u);
    std::memcpy(&v, &u, 2);
  } else {
    std::memcpy(&v, p, 1);
  }
  return v;
}

// Reads exactly n bytes of a file; false at its end.
bool readExact(std::ifstream& in, char* dst, std::streamsize n) { return bool(in.read(dst, n)); }
}  // namespace

void RunReader::need(int64_t n, const char* what) const {
  if (n < 0 || n > left())
    throw std::logic_error(std::string("tile record runs past its end (") + what + ")");
}
void RunReader::bytes(char* dst, int64_t n, const char* what) {
  need(n, what);
  if (data_) {
    std::memcpy(dst, data_ + pos_, size_t(n));
  } else if (n > 0 && !in_->read(dst, std::streamsize(n))) {
    throw std::logic_error("can not read " + name_);
  }
  pos_ += n;
}
void RunReader::skip(int64_t n, const char* what) {
  need(n, what);
  if (!data_ && n > 0) {
    // A seek drops the stream's buffer: short stretches are read through instead.
    if (n <= 65536 ? !in_->ignore(std::streamsize(n)) : !in_->seekg(std::streamoff(n), std::ios::cur))
      throw std::logic_error("can not read " + name_);
  }
  pos_ += n;
}
int16_t RunReader::int2() {
  char b[2];
  bytes(b, 2, "int16");
  return bigEndian<int16_t>(b);
}
int32_t RunReader::int4() {
  char b[4];
  bytes(b, 4, "int32");
  return bigEndian<int32_t>(b);
}
uint64_t RunReader::int8() {
  char b[8];
  bytes(b, 8, "int64");
  return bigEndian<uint64_t>(b);
}
double RunReader::float8() {
  const uint64_t bits = int8();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
int8_t RunReader::byte() {
  char b;
  bytes(&b, 1, "byte");
  return static_cast<int8_t>(b);
}
std::string RunReader::string() {
  const int16_t n = int2();
  if (n <= 0) return std::string();
  std::string out(size_t(n), '\0');
  bytes(out.data(), n, "string");
  return out;
}

namespace {

// A count of a record, checked against what a tile may hold and the bytes left in the run
// (`each` bytes per element) before anything is made for it; then each element's bytes go to
// `take`, read in pieces (no copy of the whole array), or are passed over when `skip` is set.
void checkCount(const RunReader& in, int32_t count, int32_t most, int64_t each, const char* what) {
  if (count > most)
    throw std::logic_error("tile record holds " + std::to_string(count) + " " + what + ", more than a tile can (" +
                           std::to_string(most) + ")");
  in.need(int64_t(count) * each, what);
}

template <typename Take>
void countedElements(RunReader& in, int32_t count, int32_t most, int64_t each, const char* what, bool skip,
                     Take&& take) {
  checkCount(in, count, most, each, what);
  if (skip) {
    in.skip(int64_t(count) * each, what);
    return;
  }
  char piece[65536];
  const int64_t perPiece = int64_t(sizeof piece) / each;
  for (int64_t done = 0; done < count;) {
    const int64_t n = std::min<int64_t>(perPiece, count - done);
    in.bytes(piece, n * each, what);
    for (int64_t i = 0; i < n; ++i) take(size_t(done + i), piece + i * each);
    done += n;
  }
}

}  // namespace

std::unique_ptr<TileData> TileData::readBinaryFormat(RunReader& in, const ActionLog* log) {
  if (getString(in) != "TDBN") throw std::logic_error("expected 'TDBN'");
  auto t = std::make_unique<TileData>();
  t->key = getString(in);
  t->uuid = getString(in);
  t->flags = getInt4Swap(in);
  // A record of another version keeps its counts only.
  bool skip = false;
  if (log) {
    const auto logged = log->current.find(t->key);
    if (logged == log->current.end()) throw std::logic_error("key is not in current state");
    skip = t->uuid != logged->second;
  }
  const int32_t pixels = getInt4Swap(in);
  if (pixels >= 1) {
    auto r = std::make_unique<TileDataIntegerRaster>();
    r->count = pixels;
    checkCount(in, pixels, kMaxPixels, 2, "pixels");
    if (!skip) r->dx.resize(size_t(pixels)), r->dy.resize(size_t(pixels));
    countedElements(in, pixels, kMaxPixels, 2, "pixels", skip, [&r](size_t i, const char* e) {
      r->dx[i] = static_cast<int8_t>(e[0]);
      r->dy[i] = static_cast<int8_t>(e[1]);
    });
    t->raster = std::move(r);
  }
  const int32_t points = getInt4Swap(in);
  if (points >= 1) {
    auto p = std::make_unique<TileDataPointArray>();
    p->count = points;
    checkCount(in, points, kMaxPoints, 16, "points");
    if (!skip) p->x.resize(size_t(points)), p->y.resize(size_t(points));
    double* x = p->x.data();
    double* y = p->y.data();
    countedElements(in, points, kMaxPoints, 16, "points", skip, [x, y](size_t i, const char* e) {
      x[i] = bigEndian<double>(e);
      y[i] = bigEndian<double>(e + 8);
    });
    t->points = std::move(p);
  }
  const int32_t lineValues = getInt4Swap(in);
  if (lineValues >= 1) {
    auto l = std::make_unique<EncodedLines2>();
    l->valueCount = lineValues;
    checkCount(in, lineValues, kMaxLineValues, 2, "line values");
    if (!skip) l->values.resize(size_t(lineValues));
    countedElements(in, lineValues, kMaxLineValues, 2, "line values", skip,
                    [&l](size_t i, const char* e) { l->values[i] = bigEndian<int16_t>(e); });
    l->pointCount = getInt4Swap(in);
    if (l->pointCount > 0) {
      checkCount(in, l->pointCount, kMaxLinePoints, 16, "line points");
      if (!skip) l->a.resize(size_t(l->pointCount)), l->b.resize(size_t(l->pointCount));
      countedElements(in, l->pointCount, kMaxLinePoints, 16, "line points", skip, [&l](size_t i, const char* e) {
        l->a[i] = bigEndian<uint64_t>(e);
        l->b[i] = bigEndian<uint64_t>(e + 8);
      });
    }
    t->lines = std::move(l);
  }
  const int32_t cells = getInt4Swap(in);
  if (cells >= 1) {
    auto d = std::make_unique<TileDataDensityMapEncoded>();
    d->value = in.int2();
    d->count = cells;
    checkCount(in, cells, kMaxCells, 6, "density cells");
    if (!skip) d->u.resize(size_t(cells)), d->v.resize(size_t(cells)), d->w.resize(size_t(cells));
    countedElements(in, cells, kMaxCells, 6, "density cells", skip, [&d](size_t i, const char* e) {
      d->u[i] = uint8_t(e[0]);
      d->v[i] = uint8_t(e[1]);
      d->w[i] = bigEndian<int32_t>(e + 2);
    });
    t->density = std::move(d);
  }
  if (getString(in) != "TDED") throw std::logic_error("expected 'TDED'");
  return t;
}

size_t TileData::heldBytes() const {
  // Each record takes a slot in six lists and its key; each kind an object and its arrays,
  // every array a block of its own.
  constexpr size_t kRecord = 128, kKind = 96, kArray = 32;
  size_t n = kRecord + key.size();
  if (raster) n += kKind + 2 * kArray + size_t(raster->count) * 2;
  if (points) n += kKind + 2 * kArray + size_t(points->count) * 16;
  if (lines) n += kKind + 3 * kArray + size_t(lines->valueCount) * 2 + size_t(std::max(lines->pointCount, 0)) * 16;
  if (density) n += kKind + 3 * kArray + size_t(density->count) * 6;
  return n;
}

void ActionLog::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::logic_error("tile cache files check failed: can not open " + path);
  auto readString = [&in](std::string& out) {
    char len[2];
    if (!readExact(in, len, 2)) return false;
    const int16_t n = bigEndian<int16_t>(len);
    out.assign(size_t(std::max<int16_t>(n, 0)), '\0');
    return n <= 0 || readExact(in, out.data(), n);
  };
  size_t records = 0;
  for (;;) {
    std::string key, uuid, action;
    if (!readString(key) || !readString(uuid) || !readString(action)) break;
    if (action != "replace") {
      std::cerr << "key=" << key << ", uuid=" << uuid << ": unsupported action: " << action << std::endl;
      throw std::logic_error("unsupported action");
    }
    current.emplace(key, uuid);
    ++records;
  }
  std::cerr << "number of actions: " << records << std::endl;
  std::cerr << "number of consolidated actions: " << current.size() << std::endl;
}

void AllocationGroupIndex::loadIndex(const std::string& path, int64_t dataSize, Runs* runsOut) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::logic_error("tile cache files check failed: can not open " + path);
  // Every record names a run of at least one tile record, and runs do not share bytes: an
  // index with more records than its data file can hold is refused before any is kept.
  const int64_t records = int64_t(in.tellg()) / 28;
  const int64_t most = std::max<int64_t>(dataSize, 0) / TileData::kMinRecordBytes;
  if (records > most)
    throw std::logic_error("broken tile cache file " + path + ": " + std::to_string(records) +
                           " index records, but its data file of " + std::to_string(dataSize) +
                           " bytes holds at most " + std::to_string(most));
  in.seekg(0);
  // The runs so far by offset: a repeated or overlapping run is refused as it arrives, so a
  // hostile index naming one run millions of times is not kept first.
  Runs ownRuns;
  Runs& runs = runsOut ? *runsOut : ownRuns;
  runs.clear();
  const auto tileName = [](const TileId& t) {
    return std::to_string(t.level) + "/" + std::to_string(t.x) + "/" + std::to_string(t.y);
  };
  char rec[28];
  while (readExact(in, rec, 28)) {
    const TileId id{bigEndian<int32_t>(rec + 4), bigEndian<int32_t>(rec + 8), bigEndian<int32_t>(rec)};
    const TileEntry entry{bigEndian<int64_t>(rec + 12), bigEndian<int64_t>(rec + 20)};
    const auto broken = [&](const std::string& why) {
      return std::logic_error("broken tile cache file " + path + ": record " + std::to_string(entries.size()) +
                              " (tile " + tileName(id) + "): " + why);
    };
    if (id.level < 0 || id.level > kMaxLevel || id.x < 0 || id.y < 0 || (int64_t(id.x) >> id.level) != 0 ||
        (int64_t(id.y) >> id.level) != 0)
      throw broken("no such tile");
    if (entry.offset < 0 || entry.length < TileData::kMinRecordBytes || entry.offset > dataSize ||
        entry.length > dataSize - entry.offset)
      throw broken("its run of " + std::to_string(entry.length) + " bytes at offset " + std::to_string(entry.offset) +
                   " is not a record inside the data file of " + std::to_string(dataSize) + " bytes");
    const int64_t end = entry.offset + entry.length;
    // Only two runs can share bytes with it: the first that starts after it and the last that
    // starts at or before it.
    const auto next = runs.upper_bound(entry.offset);
    auto other = runs.end();
    if (next != runs.end() && next->first < end)
      other = next;
    else if (next != runs.begin() && std::prev(next)->second.end > entry.offset)
      other = std::prev(next);
    if (other != runs.end())
      throw broken("its run of " + std::to_string(entry.length) + " bytes at offset " + std::to_string(entry.offset) +
                   (other->first == entry.offset && other->second.end == end ? " repeats" : " overlaps") +
                   " the run of tile " + tileName(other->second.tile) + " at offset " + std::to_string(other->first));
    runs.emplace_hint(next, entry.offset, Run{end, id});
    entries.emplace(id, entry);
  }
  std::cerr << " index entries: " << entries.size() << std::endl;
}

size_t TileDataDir::bytes() const { return sizeof(*this) + heldBytes; }

AllocationGroupData::AllocationGroupData(const std::string& path) : in_(path, std::ios::binary), path_(path) {
  if (in_) {
    in_.seekg(0, std::ios::end);
    size_ = int64_t(in_.tellg());
  }
}

void AllocationGroupData::read(int64_t offset, int64_t length, const ActionLog& log, TileDataDir& dir,
                               size_t maxBytes) {
  if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset)
    throw std::logic_error("tile record run outside " + path_);
  // Record by record from the file: a run is never held whole, and a record's size is only
  // trusted once its begin marker has been seen and its counts are within a tile's bounds.
  in_.clear();
  in_.seekg(offset);
  if (!in_) throw std::logic_error("can not read " + path_);
  RunReader reader(in_, length, path_);
  while (reader.left() > 0) {
    // The version is known before the arrays: those of another version are passed over.
    const std::unique_ptr<TileData> t = TileData::readBinaryFormat(reader, &log);
    // Records of other versions count as if kept: a long run of them is bounded as well.
    dir.heldBytes += t->heldBytes();
    if (dir.heldBytes > maxBytes)
      throw std::logic_error("tile holds more than " + std::to_string(maxBytes) + " bytes in " + path_);
    if (t->uuid != log.current.at(t->key)) continue;
    dir.keys.push_back(std::move(t->key));
    dir.flags.push_back(t->flags);
    dir.rasters.push_back(std::move(t->raster));
    dir.points.push_back(std::move(t->points));
    dir.lines.push_back(std::move(t->lines));
    dir.densities.push_back(std::move(t->density));
  }
}
TileCacheData::TileCacheData(const std::string& sceneFolder) {
  const QDir folder(QString::fromStdString(sceneFolder + "/mb-tilecache"));
  const auto list = [&folder](const char* pattern) {
    QStringList names = folder.entryList(QStringList{QString::fromLatin1(pattern)}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(names.begin(), names.end());  // byte order, whatever the locale
    qDebug() << pattern << names;
    return names;
  };
  const QStringList indexNames = list("ag*.index"), dataNames = list("ag*.data"), logNames = list("actions*.data");
  if (indexNames.size() != 16 || dataNames.size() != 16 || logNames.size() != 1)
    throw std::logic_error("tile cache files check failed");
  const std::string base = folder.path().toStdString() + "/";
  actionLog.load(base + logNames[0].toStdString());
  indexes.resize(16);
  for (int g = 0; g < 16; ++g) {
    // The data file first: its size bounds what the index may name.
    const std::string dataPath = base + dataNames[g].toStdString();
    auto d = std::make_unique<AllocationGroupData>(dataPath);
    if (!d->isOpen()) throw std::logic_error("tile cache files check failed: can not open " + dataPath);
    const std::string indexPath = base + indexNames[g].toStdString();
    std::cerr << "AllocationGroupIndex: " << indexPath << std::endl;
    AllocationGroupIndex::Runs runs;
    indexes[size_t(g)].loadIndex(indexPath, d->fileSize(), &runs);
    std::cerr << "AllocationGroupData: " << dataPath << std::endl;
    checkRuns(runs, dataPath);
    data.push_back(std::move(d));
  }
}

void TileCacheData::checkRuns(const AllocationGroupIndex::Runs& runs, const std::string& dataPath) {
  // Runs lie in the data file and share no bytes (checked as the index was read); here each
  // must start with a record's begin marker: a broken or hostile file is refused when the scene
  // opens, with the file and the tile named, instead of while the map paints.
  // Buffered and in file order, so many small runs cost few reads.
  QFile file(QString::fromStdString(dataPath));
  if (!file.open(QIODevice::ReadOnly))
    throw std::logic_error("tile cache files check failed: can not open " + dataPath);
  for (const auto& run : runs) {
    const int64_t offset = run.first;
    const TileId& id = run.second.tile;
    static const char kBegin[6] = {0, 4, 'T', 'D', 'B', 'N'};
    char head[6];
    if (!file.seek(offset) || file.read(head, 6) != 6 || std::memcmp(head, kBegin, 6) != 0)
      throw std::logic_error("broken tile cache file " + dataPath + ": tile " + std::to_string(id.level) + "/" +
                             std::to_string(id.x) + "/" + std::to_string(id.y) + " at offset " +
                             std::to_string(offset) + ": expected 'TDBN'");
  }
}

bool TileCacheData::needsRead(const TileId& id, int group) const {
  if (emptyTiles.count(id) || failedTiles.count(id) || uncacheableTiles.count(id) || cache_.count(id)) return false;
  return group >= 0 && size_t(group) < indexes.size() && indexes[size_t(group)].entries.count(id) > 0;
}

size_t TileCacheData::expectedBytes(const TileId& id, int group) const {
  if (emptyTiles.count(id) || failedTiles.count(id) || uncacheableTiles.count(id)) return 0;
  const auto hit = cache_.find(id);
  if (hit != cache_.end()) return hit->second.bytes;
  if (group < 0 || size_t(group) >= indexes.size()) return 0;
  size_t n = 0;
  const auto range = indexes[size_t(group)].entries.equal_range(id);
  for (auto it = range.first; it != range.second; ++it) n += size_t(it->second.length);
  return n;
}

TileDataDir* TileCacheData::tile(const TileId& id, int group) {
  if (emptyTiles.count(id) || failedTiles.count(id) || uncacheableTiles.count(id)) return nullptr;
  auto hit = cache_.find(id);
  if (hit != cache_.end()) {
    lru_.splice(lru_.begin(), lru_, hit->second.lru);
    return hit->second.dir.get();
  }
  if (group < 0 || size_t(group) >= indexes.size() || size_t(group) >= data.size())
    throw std::logic_error("agNo out of range");
  auto dir = std::make_unique<TileDataDir>();
  try {
    const auto range = indexes[size_t(group)].entries.equal_range(id);
    // The runs' bytes bound what reading them costs: a tile beyond is refused unread.
    int64_t runBytes = 0;
    for (auto it = range.first; it != range.second; ++it) runBytes += it->second.length;
    if (uint64_t(runBytes) > tileLimit_)
      throw std::logic_error("its records take " + std::to_string(runBytes) + " bytes, more than a tile may hold (" +
                             std::to_string(tileLimit_) + ")");
    for (auto it = range.first; it != range.second; ++it) {
      ++reads_;
      bytesRead_ += it->second.length;
      data[size_t(group)]->read(it->second.offset, it->second.length, actionLog, *dir, tileLimit_);
    }
  } catch (const std::exception& e) {
    // The tile stays failed: it is not read again on every paint.
    qWarning().noquote() << QString("cloud scene tile %1/%2/%3 could not be read: %4")
                                .arg(id.level).arg(id.x).arg(id.y).arg(e.what());
    failedTiles.insert(id);
    return nullptr;
  }
  if (dir->size() == 0) {
    emptyTiles.insert(id);
    return nullptr;
  }
  lru_.push_front(id);
  const size_t bytes = dir->bytes();
  TileDataDir* out = dir.get();
  cache_.emplace(id, Cached{std::move(dir), lru_.begin(), bytes});
  cachedBytes_ += bytes;
  if (bytes > cacheLimit_) {
    // It would be read again on every paint: this query has it, later ones go without.
    qWarning().noquote() << QString("cloud scene tile %1/%2/%3 holds %4 bytes, more than the tile cache (%5): drawn once")
                                .arg(id.level).arg(id.x).arg(id.y).arg(bytes).arg(cacheLimit_);
    uncacheableTiles.insert(id);
  }
  // The tile just read is the caller's: it goes last, once the caller is done with it.
  evict(&id);
  return out;
}

void TileCacheData::unpin(const TileId& id) {
  auto it = pins_.find(id);
  if (it != pins_.end() && --it->second <= 0) pins_.erase(it);
  evict();
}

void TileCacheData::evict(const TileId* keep) {
  auto it = lru_.end();
  while (cachedBytes_ > cacheLimit_ && it != lru_.begin()) {
    --it;
    if (pins_.count(*it) || (keep && *it == *keep)) continue;
    auto c = cache_.find(*it);
    cachedBytes_ -= c->second.bytes;
    cache_.erase(c);
    it = lru_.erase(it);
  }
}

int allocationGroup(int x, int y, int level) {
  int64_t s = 0;
  for (int k = 0; k < level; ++k) s += int64_t(1) << (2 * k);
  const int64_t v = s + int64_t(y) + int64_t(x) * (int64_t(1) << level);
  return int((v < 0 ? -v : v) % 16);
}

TileCacheQuery::KeyTest::~KeyTest() = default;
TileCacheQuery::Visitor::~Visitor() = default;

TileCacheQuery::TileCacheQuery(int x, int y, int level, int flagMask, TileCacheData& data, const KeyTest& keys,
                               Visitor& visitor)
    : x_(x), y_(y), level_(level), flagMask_(flagMask), data_(data), keys_(keys), visitor_(visitor) {}

TileCacheQuery::~TileCacheQuery() {
  for (const TileId& id : pinned_) data_.unpin(id);
}

void TileCacheQuery::collect() {
  served_.clear();
  leftOut_ = 0;
  held_ = 0;
  next_ = 0;
  resume();
}

void TileCacheQuery::resume() {
  complete_ = false;
  const size_t limit = data_.queryBytes();
  const int64_t readAtStart = data_.bytesRead();
  for (; next_ < path.size(); ++next_) {
    if (!keys_.isEmpty() && served_.size() >= keys_.knownCount()) break;
    const TileId& id = path[next_];
    const int group = allocationGroup(id.x, id.y, id.level);
    // A tile that would take the query beyond its bound is not read (or not used): its
    // groupings are drawn from coarser tiles that fit, if any.
    const size_t expected = data_.expectedBytes(id, group);
    if (expected > limit - held_) {
      ++leftOut_;
      continue;
    }
    // A tile whose reading would pass the read budget waits for the next resume.
    if (readBudget_ >= 0 && data_.needsRead(id, group)) {
      const int64_t read = data_.bytesRead() - readAtStart;
      if (int64_t(expected) > readBudget_ - read && !(oneTileAtLeast_ && read == 0)) return;
    }
    TileDataDir* dir = data_.tile(id, group);
    if (!dir) continue;
    if (dir->bytes() > limit - held_) {
      ++leftOut_;
      continue;
    }
    held_ += dir->bytes();
    // What the visitor receives stays in the cache until this query ends.
    data_.pin(id);
    pinned_.push_back(id);
    for (size_t r = 0; r < dir->size(); ++r) {
      const std::string& key = dir->keys[r];
      if (served_.count(key) || !keys_.contains(key) || !(dir->flags[r] & flagMask_)) continue;
      if (next_ == 0) {
        if (dir->rasters[r])
          visitor_.visit(dir->rasters[r].get(), key, id.x, id.y, id.level);
        else if (dir->points[r])
          visitor_.visit(dir->points[r].get(), key, id.x, id.y, id.level);
        served_.insert(key);
      } else if (dir->points[r]) {
        visitor_.visit(dir->points[r].get(), key, id.x, id.y, id.level);
        served_.insert(key);
      }
    }
  }
  complete_ = true;
}

}  // namespace tile_cache_ns
