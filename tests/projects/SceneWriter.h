/*
 * Builds on-disk test fixtures byte by byte. writeGroupings writes one CSV row per GroupingRow and
 * adds an empty tile cache when the folder has none. writeTrack cuts a track into chunks of 4096
 * fixes, each with a bounding box. writeTileCache hashes each CacheTile into one of 16 groups of
 * index and data files. Tile-cache values go through be, beString and beDouble, while track files
 * copy each value's in-memory bytes.
 */
#pragma once
// Writes cloud-scene folders for the tests and benchmarks: "groupings.csv" and the
// little-endian index and points files of given tracks.
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scenetest {

struct Fix {
  int64_t time;
  double lon;
  double lat;
};

struct GroupingRow {
  std::string individualId, individualLocal, tagId, tagLocal, key;
  int64_t size = 0;
};

inline void append(QByteArray& b, const void* p, int n) { b.append(static_cast<const char*>(p), n); }

// Declared ahead without defaults so writeGroupings can call it; the defaults appear only on the
// definition below.
inline bool writeTileCache(const QString& folder, const std::vector<std::pair<std::string, std::string>>& actions,
                           const std::vector<struct CacheTile>& tiles, int groups, bool withLog);

inline bool writeGroupings(const QString& folder, const std::vector<GroupingRow>& rows) {
  QDir().mkpath(folder);
  // The cache is created only when missing, because writeTileCache deletes the folder first, so an
  // existing cache survives.
  if (!QDir(folder + "/mb-tilecache").exists() && !writeTileCache(folder, {}, {}, 16, true)) return false;
  QFile f(folder + "/groupings.csv");
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write("studyId,individualId,tagId,deploymentId,sensorId,groupingKey,individualLocalIdentifier,"
          "tagLocalIdentifier,deploymentLocalIdentifier,sensorTypeId,deployOnTs,deployOffTs,size\n");
  for (const GroupingRow& r : rows)
    f.write(QString::fromStdString("7," + r.individualId + "," + r.tagId + ",1,1," + r.key + "," + r.individualLocal +
                                   "," + r.tagLocal + ",d,653,0,0," + std::to_string(r.size) + "\n")
                .toUtf8());
  return true;
}

// The index and points files of one track, fixes sorted by time.
inline bool writeTrack(const QString& folder, const std::string& key, const std::vector<Fix>& fixes) {
  QDir().mkpath(folder + "/mb-track");
  QByteArray index, points;
  points.reserve(int(fixes.size() * 32));
  // Each chunk of up to 4096 fixes gives one 64-byte index entry: 5000 fixes give chunk 0 with
  // 4096 fixes and chunk 1 with 904, and an empty track gives empty files.
  for (size_t c = 0; c * 4096 < fixes.size(); ++c) {
    const size_t from = c * 4096, to = std::min(fixes.size(), from + 4096);
    // The chunk's time range comes from its first and last fix, so it holds only for sorted fixes.
    int64_t start = fixes[from].time, end = fixes[to - 1].time, chunk = int64_t(c), count = int64_t(to - from);
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    for (size_t i = from; i < to; ++i) {
      xMin = std::min(xMin, fixes[i].lon);
      xMax = std::max(xMax, fixes[i].lon);
      yMin = std::min(yMin, fixes[i].lat);
      yMax = std::max(yMax, fixes[i].lat);
    }
    for (const int64_t v : {start, end, chunk, count}) append(index, &v, 8);
    for (const double v : {xMin, xMax, yMin, yMax}) append(index, &v, 8);
  }
  // Each fix takes 32 bytes, the last 8 of them zero, which matches the reserve above.
  for (const Fix& f : fixes) {
    const int64_t pad = 0;
    append(points, &f.time, 8);
    append(points, &f.lon, 8);
    append(points, &f.lat, 8);
    append(points, &pad, 8);
  }
  QFile i(folder + "/mb-track/" + QString::fromStdString(key) + "_index.bin");
  QFile p(folder + "/mb-track/" + QString::fromStdString(key) + "_points.bin");
  if (!i.open(QIODevice::WriteOnly) || !p.open(QIODevice::WriteOnly)) return false;
  // True only when both files took every byte.
  return i.write(index) == index.size() && p.write(points) == points.size();
}

// n fixes a minute apart from t0, along a small line.
inline std::vector<Fix> line(int64_t t0, int n, double lon0 = 10.0, double lat0 = 50.0) {
  std::vector<Fix> out;
  out.reserve(size_t(n));
  // With t0 0 and n 3: times 0, 60000 and 120000; longitudes 10, 10.0001 and 10.0002.
  for (int i = 0; i < n; ++i) out.push_back({t0 + int64_t(i) * 60000, lon0 + i * 1e-4, lat0 + i * 5e-5});
  return out;
}

// Tile-cache files (big-endian).
inline void be(QByteArray& b, uint64_t v, int n) {
  // Writes the low n bytes of v, most significant first: be(b, 0x0102, 2) appends 0x01 then 0x02,
  // and higher bytes are dropped.
  for (int i = n - 1; i >= 0; --i) b.append(char((v >> (8 * i)) & 0xff));
}
// One record of a tile-cache index: the tile's level, x and y, and where its run lies in the
// data file.
inline QByteArray indexRecord(int level, int x, int y, int64_t offset, int64_t length) {
  // 28 bytes, the same layout writeTileCache writes for each tile.
  QByteArray b;
  be(b, uint32_t(level), 4);
  be(b, uint32_t(x), 4);
  be(b, uint32_t(y), 4);
  be(b, uint64_t(offset), 8);
  be(b, uint64_t(length), 8);
  return b;
}

inline void beString(QByteArray& b, const std::string& s) {
  // A two-byte length, then the bytes with no terminator.
  be(b, s.size(), 2);
  b.append(s.data(), int(s.size()));
}
inline void beDouble(QByteArray& b, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  be(b, bits, 8);
}

struct TileRecord {
  std::string key, uuid = "u1";
  int32_t flags = 1;
  std::vector<std::pair<int, int>> pixels;
  std::vector<std::pair<double, double>> points;
  int lineValues = 0;  // with as many line points
  int cells = 0;
  bool noEnd = false;
  int32_t pixelCountOverride = -1;  // a count that disagrees with the data
};

inline QByteArray tileRecord(const TileRecord& r) {
  QByteArray b;
  beString(b, "TDBN");
  beString(b, r.key);
  beString(b, r.uuid);
  be(b, uint32_t(r.flags), 4);
  // A non-negative override replaces the true pixel count, so the count no longer matches the
  // pairs that follow.
  be(b, uint32_t(r.pixelCountOverride >= 0 ? r.pixelCountOverride : int32_t(r.pixels.size())), 4);
  for (const auto& [dx, dy] : r.pixels) {
    // Each offset becomes one signed byte, so values outside -128..127 wrap.
    b.append(char(int8_t(dx)));
    b.append(char(int8_t(dy)));
  }
  be(b, r.points.size(), 4);
  for (const auto& [x, y] : r.points) {
    beDouble(b, x);
    beDouble(b, y);
  }
  be(b, uint32_t(r.lineValues), 4);
  if (r.lineValues > 0) {
    for (int i = 0; i < r.lineValues; ++i) be(b, uint16_t(i), 2);
    be(b, uint32_t(r.lineValues), 4);
    for (int i = 0; i < r.lineValues; ++i) {
      be(b, uint64_t(i), 8);
      be(b, uint64_t(i), 8);
    }
  }
  be(b, uint32_t(r.cells), 4);
  if (r.cells > 0) {
    be(b, 7, 2);
    for (int i = 0; i < r.cells; ++i) {
      b.append(char(i));
      b.append(char(i));
      be(b, uint32_t(i), 4);
    }
  }
  // noEnd swaps the closing marker for another string.
  beString(b, r.noEnd ? "XXXX" : "TDED");
  return b;
}

struct CacheTile {
  int x, y, level;
  std::vector<TileRecord> records;
};

// The 16 groups, the action log and the tiles; names "ag00".."ag15" unless given.
inline bool writeTileCache(const QString& folder, const std::vector<std::pair<std::string, std::string>>& actions,
                           const std::vector<CacheTile>& tiles, int groups = 16, bool withLog = true) {
  const QString dir = folder + "/mb-tilecache";
  // Removes any earlier cache, so each call replaces it completely.
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  std::vector<QByteArray> index(size_t(std::max(groups, 16))), data(size_t(std::max(groups, 16)));
  for (const CacheTile& t : tiles) {
    int64_t s = 0;
    // s counts the tiles of all lower levels; with level 2, x 1 and y 3, s is 5 and 5 + 3 + 4
    // gives group 12.
    for (int k = 0; k < t.level; ++k) s += int64_t(1) << (2 * k);
    const int g = int((s + t.y + int64_t(t.x) * (int64_t(1) << t.level)) % 16);
    QByteArray run;
    for (const TileRecord& r : t.records) run += tileRecord(r);
    QByteArray& ix = index[size_t(g)];
    be(ix, uint32_t(t.level), 4);
    be(ix, uint32_t(t.x), 4);
    be(ix, uint32_t(t.y), 4);
    // The offset is the group's data size before this run is added, so runs sit back to back.
    be(ix, uint64_t(data[size_t(g)].size()), 8);
    be(ix, uint64_t(run.size()), 8);
    data[size_t(g)] += run;
  }
  // Only groups below the count given become files.
  for (int g = 0; g < groups; ++g) {
    const QString name = QString("%1/ag%2").arg(dir).arg(g, 2, 10, QChar('0'));
    QFile i(name + ".index"), d(name + ".data");
    if (!i.open(QIODevice::WriteOnly) || !d.open(QIODevice::WriteOnly)) return false;
    i.write(index[size_t(g)]);
    d.write(data[size_t(g)]);
  }
  if (withLog) {
    QByteArray log;
    // Each action is three length-prefixed strings: the key, the uuid, and replace.
    for (const auto& [key, uuid] : actions) {
      beString(log, key);
      beString(log, uuid);
      beString(log, "replace");
    }
    QFile l(dir + "/actions0.data");
    if (!l.open(QIODevice::WriteOnly)) return false;
    l.write(log);
  }
  return true;
}

}  // namespace scenetest
