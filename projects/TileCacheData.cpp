#include "projects/TileCacheData.h"

#include <QDebug>
#include <QDir>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace tile_cache_ns {

namespace {
template <typename T>
T bigEndian(const char* p) {
  T v{};
  unsigned char b[sizeof(T)];
  std::memcpy(b, p, sizeof(T));
  std::reverse(b, b + sizeof(T));
  std::memcpy(&v, b, sizeof(T));
  return v;
}

// Reads exactly n bytes of a file; false at its end.
bool readExact(std::ifstream& in, char* dst, std::streamsize n) { return bool(in.read(dst, n)); }
}  // namespace

void RunReader::need(int64_t n, const char* what) const {
  if (n < 0 || n > left())
    throw std::logic_error(std::string("tile record runs past its end (") + what + ")");
}
int16_t RunReader::int2() {
  need(2, "int16");
  pos_ += 2;
  return bigEndian<int16_t>(data_ + pos_ - 2);
}
int32_t RunReader::int4() {
  need(4, "int32");
  pos_ += 4;
  return bigEndian<int32_t>(data_ + pos_ - 4);
}
uint64_t RunReader::int8() {
  need(8, "int64");
  pos_ += 8;
  return bigEndian<uint64_t>(data_ + pos_ - 8);
}
double RunReader::float8() {
  const uint64_t bits = int8();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
int8_t RunReader::byte() {
  need(1, "byte");
  return static_cast<int8_t>(data_[pos_++]);
}
std::string RunReader::string() {
  const int16_t n = int2();
  if (n <= 0) return std::string();
  need(n, "string");
  pos_ += n;
  return std::string(data_ + pos_ - n, size_t(n));
}

std::unique_ptr<TileData> TileData::readBinaryFormat(RunReader& in) {
  if (getString(in) != "TDBN") throw std::logic_error("expected 'TDBN'");
  auto t = std::make_unique<TileData>();
  t->key = getString(in);
  t->uuid = getString(in);
  t->flags = getInt4Swap(in);
  // Each count is checked against the bytes left before its arrays are made.
  const int32_t pixels = getInt4Swap(in);
  if (pixels >= 1) {
    in.need(int64_t(pixels) * 2, "pixels");
    auto r = std::make_unique<TileDataIntegerRaster>();
    r->count = pixels;
    r->dx.resize(size_t(pixels));
    r->dy.resize(size_t(pixels));
    for (int32_t i = 0; i < pixels; ++i) {
      r->dx[size_t(i)] = in.byte();
      r->dy[size_t(i)] = in.byte();
    }
    t->raster = std::move(r);
  }
  const int32_t points = getInt4Swap(in);
  if (points >= 1) {
    in.need(int64_t(points) * 16, "points");
    auto p = std::make_unique<TileDataPointArray>();
    p->count = points;
    p->x.resize(size_t(points));
    p->y.resize(size_t(points));
    for (int32_t i = 0; i < points; ++i) {
      p->x[size_t(i)] = in.float8();
      p->y[size_t(i)] = in.float8();
    }
    t->points = std::move(p);
  }
  const int32_t lineValues = getInt4Swap(in);
  if (lineValues >= 1) {
    in.need(int64_t(lineValues) * 2, "line values");
    auto l = std::make_unique<EncodedLines2>();
    l->valueCount = lineValues;
    l->values.resize(size_t(lineValues));
    for (auto& v : l->values) v = in.int2();
    l->pointCount = getInt4Swap(in);
    if (l->pointCount > 0) {
      in.need(int64_t(l->pointCount) * 16, "line points");
      l->a.resize(size_t(l->pointCount));
      l->b.resize(size_t(l->pointCount));
      for (int32_t i = 0; i < l->pointCount; ++i) {
        l->a[size_t(i)] = in.int8();
        l->b[size_t(i)] = in.int8();
      }
    }
    t->lines = std::move(l);
  }
  const int32_t cells = getInt4Swap(in);
  if (cells >= 1) {
    auto d = std::make_unique<TileDataDensityMapEncoded>();
    d->value = in.int2();
    in.need(int64_t(cells) * 6, "density cells");
    d->count = cells;
    d->u.resize(size_t(cells));
    d->v.resize(size_t(cells));
    d->w.resize(size_t(cells));
    for (int32_t i = 0; i < cells; ++i) {
      d->u[size_t(i)] = uint8_t(in.byte());
      d->v[size_t(i)] = uint8_t(in.byte());
      d->w[size_t(i)] = in.int4();
    }
    t->density = std::move(d);
  }
  if (getString(in) != "TDED") throw std::logic_error("expected 'TDED'");
  return t;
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

void AllocationGroupIndex::loadIndex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::logic_error("tile cache files check failed: can not open " + path);
  char rec[28];
  while (readExact(in, rec, 28)) {
    const TileId id{bigEndian<int32_t>(rec + 4), bigEndian<int32_t>(rec + 8), bigEndian<int32_t>(rec)};
    entries.emplace(id, TileEntry{bigEndian<int64_t>(rec + 12), bigEndian<int64_t>(rec + 20)});
  }
  std::cerr << " index entries: " << entries.size() << std::endl;
}

size_t TileDataDir::bytes() const {
  size_t n = sizeof(*this) + keys.size() * 64;
  for (const auto& r : rasters)
    if (r) n += r->dx.size() * 2;
  for (const auto& p : points)
    if (p) n += p->x.size() * 16;
  for (const auto& l : lines)
    if (l) n += l->values.size() * 2 + l->a.size() * 16;
  for (const auto& d : densities)
    if (d) n += d->u.size() * 6;
  return n;
}

AllocationGroupData::AllocationGroupData(const std::string& path) : in_(path, std::ios::binary), path_(path) {
  if (in_) {
    in_.seekg(0, std::ios::end);
    size_ = int64_t(in_.tellg());
  }
}

void AllocationGroupData::read(int64_t offset, int64_t length, const ActionLog& log, TileDataDir& dir) {
  // A run must lie inside the file: a broken index never makes a large allocation.
  if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset)
    throw std::logic_error("tile record run outside " + path_);
  std::string run(size_t(length), '\0');
  in_.clear();
  in_.seekg(offset);
  if (!readExact(in_, run.data(), length)) throw std::logic_error("can not read " + path_);
  RunReader reader(run.data(), length);
  while (reader.left() > 0) {
    std::unique_ptr<TileData> t = TileData::readBinaryFormat(reader);
    const auto logged = log.current.find(t->key);
    if (logged == log.current.end()) throw std::logic_error("key is not in current state");
    if (t->uuid != logged->second) continue;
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
    const std::string indexPath = base + indexNames[g].toStdString();
    std::cerr << "AllocationGroupIndex: " << indexPath << std::endl;
    indexes[size_t(g)].loadIndex(indexPath);
    const std::string dataPath = base + dataNames[g].toStdString();
    auto d = std::make_unique<AllocationGroupData>(dataPath);
    if (!d->isOpen()) throw std::logic_error("tile cache files check failed: can not open " + dataPath);
    std::cerr << "AllocationGroupData: " << dataPath << std::endl;
    data.push_back(std::move(d));
  }
}

TileDataDir* TileCacheData::tile(const TileId& id, int group) {
  if (emptyTiles.count(id) || failedTiles.count(id)) return nullptr;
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
    for (auto it = range.first; it != range.second; ++it) {
      ++reads_;
      data[size_t(group)]->read(it->second.offset, it->second.length, actionLog, *dir);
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
  std::set<std::string> served;
  for (size_t p = 0; p < path.size(); ++p) {
    const TileId& id = path[p];
    TileDataDir* dir = data_.tile(id, allocationGroup(id.x, id.y, id.level));
    if (!dir) continue;
    // What the visitor receives stays in the cache until this query ends.
    data_.pin(id);
    pinned_.push_back(id);
    for (size_t r = 0; r < dir->size(); ++r) {
      const std::string& key = dir->keys[r];
      if (served.count(key) || !keys_.contains(key) || !(dir->flags[r] & flagMask_)) continue;
      if (p == 0) {
        if (dir->rasters[r])
          visitor_.visit(dir->rasters[r].get(), key, id.x, id.y, id.level);
        else if (dir->points[r])
          visitor_.visit(dir->points[r].get(), key, id.x, id.y, id.level);
        served.insert(key);
      } else if (dir->points[r]) {
        visitor_.visit(dir->points[r].get(), key, id.x, id.y, id.level);
        served.insert(key);
      }
    }
  }
}

}  // namespace tile_cache_ns
