/*
 * Tests TileCacheData, which opens a folder of allocation-group index and data files plus an
 * action log, checks each index record against its data file at opening, reads and caches tiles on
 * demand and remembers tiles that fail. It also tests TileCacheQuery, which walks a path from a
 * tile up to level 0 and hands each grouping key's finest accepted data to a visitor within a byte
 * bound. Last, it tests TileCacheLayer, which renders those results into tile images in the
 * colours an IStudies gives. Test data is written by the scenetest helpers, and peak-memory checks
 * show broken or huge inputs are refused without being loaded.
 */
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <stdexcept>

#include "SceneWriter.h"
#include "projects/TileCacheData.h"

namespace {

using namespace tile_cache_ns;
using scenetest::CacheTile;
using scenetest::TileRecord;

// A query over a tile and its ancestors up to level 0.
TileCacheQueryDefaultVisitor query(TileCacheData& data, int x, int y, int level, std::set<std::string> keys,
                                   std::vector<TileId>* visitedAt = nullptr) {
  // Records the tile of each point-array visit; the using-declaration keeps the base's other visit
  // overloads callable, so only point visits land in at.
  struct Recording : TileCacheQueryDefaultVisitor {
    std::vector<TileId>* at = nullptr;
    void visit(const TileDataPointArray* d, std::string key, int x, int y, int level) override {
      if (at) at->push_back({x, y, level});
      TileCacheQueryDefaultVisitor::visit(d, std::move(key), x, y, level);
    }
    using TileCacheQueryDefaultVisitor::visit;
  } v;
  v.at = visitedAt;
  SetKeyTest test;
  test.keys = std::move(keys);
  TileCacheQuery q(x, y, level, 1, data, test, v);
  // The path runs from the tile up to level 0, halving the coordinates per level: 5/3 at level 3
  // gives 2/1, then 1/0, then 0/0.
  for (int l = level; l >= 0; --l) q.path.push_back({x >> (level - l), y >> (level - l), l});
  q.collect();
  // The results are copied into a plain visitor so the local Recording type does not leave the
  // function.
  TileCacheQueryDefaultVisitor out;
  out.rasterKeys = v.rasterKeys;
  out.rasters = v.rasters;
  out.pointKeys = v.pointKeys;
  out.pointArrays = v.pointArrays;
  return out;
}

// Tile 1/0 of level 1 and tile 3/2 of level 2 fall in the same group 3.
TEST(TileCacheTest, GroupsOfTiles) {
  EXPECT_EQ(allocationGroup(0, 0, 0), 0);
  EXPECT_EQ(allocationGroup(1, 0, 1), 3);
  EXPECT_EQ(allocationGroup(3, 2, 2), 3);
}

// The action log names "a" twice; its current version stays u1 although u0 comes later, and the u0
// record of tile 0/0/0 is then skipped.
TEST(TileCacheTest, FilesVersionsAndRecords) {
  QTemporaryDir tmp;
  TileRecord empty{"a"};
  TileRecord lines{"b"};
  // lineValues 0 with cells 2 shows up as a density of count 2 in the second slot.
  lines.lineValues = 0;
  lines.cells = 2;
  TileRecord old{"a", "u0"};
  old.points = {{0.5, 0.5}};
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"a", "u1"}, {"b", "u1"}, {"a", "u0"}},
                                        {{0, 0, 0, {old, empty, lines}}}));
  TileCacheData data(tmp.path().toStdString());
  EXPECT_EQ(data.actionLog.current.at("a"), "u1");
  TileDataDir* dir = data.tile({0, 0, 0}, 0);
  ASSERT_NE(dir, nullptr);
  ASSERT_EQ(dir->size(), 2u) << "the record of the older version is skipped";
  EXPECT_EQ(dir->keys[0], "a");
  // The empty record for "a" is kept with no data of any kind.
  EXPECT_FALSE(dir->rasters[0] || dir->points[0] || dir->lines[0] || dir->densities[0]);
  ASSERT_TRUE(dir->densities[1]);
  EXPECT_EQ(dir->densities[1]->count, 2);

  // Group order is the names' byte order: ag0, ag1, ag10, ...
  QTemporaryDir named;
  ASSERT_TRUE(scenetest::writeTileCache(named.path(), {}, {}));
  // writeTileCache names groups with two digits; renaming them ag0 to ag15 makes byte order differ
  // from numeric order, with ag10 sorting third after ag0 and ag1.
  for (int g = 0; g < 16; ++g)
    for (const char* ext : {".index", ".data"})
      QFile::rename(QString("%1/mb-tilecache/ag%2%3").arg(named.path()).arg(g, 2, 10, QChar('0')).arg(ext),
                    QString("%1/mb-tilecache/ag%2%3").arg(named.path()).arg(g).arg(ext));
  // One record in ag10 (tile 0/0/0 over a record of its data file) marks it.
  const QByteArray record = scenetest::tileRecord({"a"});
  QByteArray entry;
  // An index entry is five big-endian fields: three of 4 bytes for tile 0/0/0, then an 8-byte
  // offset and an 8-byte length, 28 bytes in all.
  for (const auto& [v, n] : {std::pair<uint64_t, int>{0, 4}, {0, 4}, {0, 4}, {0, 8}, {uint64_t(record.size()), 8}})
    scenetest::be(entry, v, n);
  for (const auto& [ext, bytes] : {std::make_pair(".index", entry), std::make_pair(".data", record)}) {
    QFile marker(named.path() + "/mb-tilecache/ag10" + ext);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(bytes);
  }
  TileCacheData order(named.path().toStdString());
  // Only ag10 has an entry, so the third index in byte order is the one holding one entry.
  EXPECT_EQ(order.indexes[2].entries.size(), 1u) << "ag10 is the third in byte order";

  // Neither 17 groups with the log flag set nor 16 groups without it opens, and the error starts
  // with the given prefix.
  for (const auto& [groups, log] : {std::make_pair(17, true), std::make_pair(16, false)}) {
    QTemporaryDir bad;
    ASSERT_TRUE(scenetest::writeTileCache(bad.path(), {}, {}, groups, log));
    try {
      TileCacheData d(bad.path().toStdString());
      ADD_FAILURE() << groups << " groups, log " << log << " accepted";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("tile cache files check failed", 0), 0u) << e.what();
    }
  }
}

// A record with no end and a record claiming 0x7fffffff pixels while holding one each fail only
// their own tile; the good tile 0/1 of level 1 still loads.
TEST(TileCacheTest, BrokenTilesFailAloneWithoutLargeAllocations) {
  QTemporaryDir tmp;
  TileRecord noEnd{"a"};
  noEnd.noEnd = true;
  TileRecord huge{"a"};
  huge.pixels = {{1, 1}};
  huge.pixelCountOverride = 0x7fffffff;
  TileRecord good{"a"};
  good.points = {{0.25, 0.25}};
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"a", "u1"}},
                                        {{0, 0, 1, {noEnd}}, {1, 0, 1, {huge}}, {0, 1, 1, {good}}}));
  TileCacheData data(tmp.path().toStdString());
  EXPECT_EQ(data.tile({0, 0, 1}, allocationGroup(0, 0, 1)), nullptr);
  EXPECT_EQ(data.tile({1, 0, 1}, allocationGroup(1, 0, 1)), nullptr);
  EXPECT_EQ(data.failedTiles.size(), 2u);
  // reads() is unchanged when asking again, because the tile is found in failedTiles.
  const int64_t reads = data.reads();
  EXPECT_EQ(data.tile({0, 0, 1}, allocationGroup(0, 0, 1)), nullptr);
  EXPECT_EQ(data.reads(), reads) << "a failed tile is not read again";
  EXPECT_NE(data.tile({0, 1, 1}, allocationGroup(0, 1, 1)), nullptr);
}

// Peak memory of the process so far, in MiB.
int64_t peakMiB() {
  // ru_maxrss is the peak so far and never falls, so a before/after difference only shows growth
  // past the earlier peak; it is divided by 1024 as a count of KiB.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return int64_t(u.ru_maxrss) / 1024;
}

// Group 0 of the cache: its data file cut or grown (sparse) to `dataSize` after the given bytes,
// and one index entry for tile 0/0/0 over [0, runLength).
void writeGroup0(const QString& folder, const QByteArray& head, int64_t dataSize, int64_t runLength) {
  // The cache is written first, then ag00.data and ag00.index are overwritten; resize pads head
  // with zeros up to dataSize or cuts it there.
  ASSERT_TRUE(scenetest::writeTileCache(folder, {{"a", "u1"}}, {}));
  QFile data(folder + "/mb-tilecache/ag00.data");
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  ASSERT_EQ(data.write(head), head.size());
  ASSERT_TRUE(data.resize(dataSize));
  data.close();
  QByteArray index;
  // The same 28-byte entry as above: tile 0/0/0, offset 0, length runLength.
  scenetest::be(index, 0, 4);
  scenetest::be(index, 0, 4);
  scenetest::be(index, 0, 4);
  scenetest::be(index, 0, 8);
  scenetest::be(index, uint64_t(runLength), 8);
  QFile i(folder + "/mb-tilecache/ag00.index");
  ASSERT_TRUE(i.open(QIODevice::WriteOnly));
  i.write(index);
}

// 3 × 2^30 = 3,221,225,472 bytes, beyond what a signed 32-bit int holds.
constexpr int64_t k3GiB = int64_t(3) << 30;

TEST(TileCacheTest, AnIndexedRunThatHoldsNoRecordIsRefusedAtOpening) {
  QTemporaryDir tmp;
  // 3 GiB of zeros (sparse: no disk used) under one index entry, as unpacked from a small archive.
  writeGroup0(tmp.path(), QByteArray(), k3GiB, k3GiB);
  // The error must name the file, the tile and the expected marker, and the peak must grow by
  // under 64 MiB, so the 3 GiB run is not read into memory.
  const int64_t before = peakMiB();
  try {
    TileCacheData data(tmp.path().toStdString());
    data.tile({0, 0, 0}, 0);
    ADD_FAILURE() << "a data file of zeros was opened";
  } catch (const std::logic_error& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("ag00.data"), std::string::npos) << m;
    EXPECT_NE(m.find("tile 0/0/0"), std::string::npos) << m;
    EXPECT_NE(m.find("expected 'TDBN'"), std::string::npos) << m;
  }
  EXPECT_LT(peakMiB() - before, 64);
  // A run past the end of its file is refused the same way.
  writeGroup0(tmp.path(), scenetest::tileRecord({"a"}), 100, 200);
  EXPECT_THROW(TileCacheData(tmp.path().toStdString()), std::logic_error);
}

void writeFile(const QString& path, const QByteArray& bytes, int64_t size = -1) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
  if (size >= 0) ASSERT_TRUE(f.resize(size));  // zeros after the bytes, sparse
}

// The opening's error, or "" when the cache opened.
std::string openingError(const QString& folder) {
  try {
    TileCacheData data(folder.toStdString());
    return "";
  } catch (const std::logic_error& e) {
    return e.what();
  }
}

// ag05.data holds two copies of one record of n bytes, so its valid runs are [0, n), [n, 2n) and
// [0, 2n).
TEST(TileCacheTest, IndexRecordsAreCheckedBeforeTheyAreKept) {
  QTemporaryDir tmp;
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"a", "u1"}}, {}));
  const QString dir = tmp.path() + "/mb-tilecache/";
  // Group 5 holds two records of its own.
  const QByteArray rec = scenetest::tileRecord({"a"});
  const int64_t n = rec.size();
  writeFile(dir + "ag05.data", rec + rec);

  // A zero-filled index (1 M records for tile 0/0/0 of no length) is refused from its size,
  // before any record is kept.
  writeFile(dir + "ag05.index", QByteArray(), int64_t(28) << 20);
  const int64_t before = peakMiB();
  std::string error = openingError(tmp.path());
  EXPECT_NE(error.find("ag05.index"), std::string::npos) << error;
  EXPECT_LT(peakMiB() - before, 32) << "the records were kept";

  // indexRecord takes level, column, row, offset and length, as the errors show: (1, 2, 0, ...) is
  // tile 1/2/0, column 2 beyond the two columns of level 1, and a 35-byte run is refused as too
  // short for a record.
  const struct {
    const char* what;
    QByteArray index;
    std::string error;  // empty: accepted
  } cases[] = {
      {"two good runs", scenetest::indexRecord(0, 0, 0, 0, n) + scenetest::indexRecord(3, 7, 2, n, n), ""},
      {"one run over both records", scenetest::indexRecord(0, 0, 0, 0, 2 * n), ""},
      {"a record of zeros", scenetest::indexRecord(0, 0, 0, 0, 0), "record 0 (tile 0/0/0)"},
      {"shorter than a record", scenetest::indexRecord(0, 0, 0, 0, 35), "record 0 (tile 0/0/0)"},
      {"column beyond its level", scenetest::indexRecord(0, 0, 0, 0, n) + scenetest::indexRecord(1, 2, 0, n, n), "record 1 (tile 1/2/0): no such tile"},
      {"negative row", scenetest::indexRecord(2, 0, -1, 0, n), "no such tile"},
      {"level too deep", scenetest::indexRecord(31, 0, 0, 0, n), "no such tile"},
      {"negative level", scenetest::indexRecord(-1, 0, 0, 0, n), "no such tile"},
      {"past the data file", scenetest::indexRecord(0, 0, 0, n, n + 1), "inside the data file"},
      {"negative offset", scenetest::indexRecord(0, 0, 0, -1, n), "inside the data file"},
      {"a repeated run", scenetest::indexRecord(0, 0, 0, 0, n) + scenetest::indexRecord(1, 1, 1, 0, n), "record 1 (tile 1/1/1): its run of " + std::to_string(n) + " bytes at offset 0 repeats the run of tile 0/0/0 at offset 0"},
      {"a run into the next one", scenetest::indexRecord(0, 0, 0, n, n) + scenetest::indexRecord(1, 1, 1, 0, n + 1), "record 1 (tile 1/1/1): its run of " + std::to_string(n + 1) + " bytes at offset 0 overlaps the run of tile 0/0/0 at offset " + std::to_string(n)},
      {"a run inside an earlier one", scenetest::indexRecord(0, 0, 0, 0, 2 * n) + scenetest::indexRecord(1, 1, 1, n, n), "record 1 (tile 1/1/1): its run of " + std::to_string(n) + " bytes at offset " + std::to_string(n) + " overlaps the run of tile 0/0/0 at offset 0"},
      {"more records than the data holds", scenetest::indexRecord(0, 0, 0, 0, n) + scenetest::indexRecord(1, 1, 1, n, n) + scenetest::indexRecord(1, 0, 1, 0, n), "holds at most"},
  };
  // Each case replaces ag05.index and reopens the whole cache; a refusal must name ag05 in its
  // message.
  for (const auto& c : cases) {
    writeFile(dir + "ag05.index", c.index);
    error = openingError(tmp.path());
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.what;
      continue;
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("ag05."), std::string::npos) << c.what << ": " << error;
  }
}

TEST(TileCacheTest, AnIndexRepeatingOneRunStopsAtTheFirstRepeat) {
  QTemporaryDir tmp;
  // One record at the start of a 64 MiB data file (the rest a hole), and an index naming its
  // run 100,000 times: within what the data file could hold, so only the repeat refuses it.
  const QByteArray rec = scenetest::tileRecord({"a"});
  // The files sit in the temporary folder itself and are loaded through AllocationGroupIndex
  // directly, with the data size given as 64 MiB.
  const QString data = tmp.path() + "/ag00.data", index = tmp.path() + "/ag00.index";
  writeFile(data, rec, int64_t(64) << 20);
  QByteArray records;
  // 100,000 entries × 28 bytes = 2.8 MB of index, all naming the same run.
  for (int i = 0; i < 100000; ++i) records += scenetest::indexRecord(0, 0, 0, 0, rec.size());
  writeFile(index, records);
  AllocationGroupIndex read;
  try {
    read.loadIndex(index.toStdString(), int64_t(64) << 20);
    ADD_FAILURE() << "an index repeating one run was read";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("ag00.index: record 1 (tile 0/0/0)"), std::string::npos) << e.what();
  }
  // Loading stops at record 1, the first repeat, with only record 0 kept.
  EXPECT_EQ(read.entries.size(), 1u) << "the records after the first repeat were kept";
}

TEST(TileCacheTest, RecordsOfOtherVersionsArePassedOverAndBoundedLikeKeptOnes) {
  QTemporaryDir tmp;
  const QString dir = tmp.path() + "/mb-tilecache/";
  // Old records of a million points (zeros, sparse), then the current one.
  TileRecord current{"a"};
  current.points = {{0.25, 0.25}};
  // The old record's head: the marker, key a, version u0, then three 4-byte fields, the last
  // declaring 1 << 20 = 1,048,576 points.
  QByteArray head;
  scenetest::beString(head, "TDBN");
  scenetest::beString(head, "a");
  scenetest::beString(head, "u0");
  scenetest::be(head, 1, 4);
  scenetest::be(head, 0, 4);
  scenetest::be(head, 1 << 20, 4);
  QByteArray tail;
  scenetest::be(tail, 0, 4);
  scenetest::be(tail, 0, 4);
  scenetest::beString(tail, "TDED");
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"a", "u1"}}, {}));
  {
    QFile f(dir + "ag00.data");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 1; ++i) {
      ASSERT_EQ(f.write(head), head.size());
      // Seeking 16 MiB past the head leaves a hole of zeros, 16 bytes for each declared point,
      // before the tail ends the record.
      ASSERT_TRUE(f.seek(f.pos() + (int64_t(16) << 20)));
      ASSERT_EQ(f.write(tail), tail.size());
    }
    ASSERT_EQ(f.write(scenetest::tileRecord(current)), scenetest::tileRecord(current).size());
    const int64_t size = f.pos();
    f.close();
    // One index run covers both the old record and the current one.
    writeFile(dir + "ag00.index", scenetest::indexRecord(0, 0, 0, 0, size));
  }
  const int64_t before = peakMiB();
  {
    TileCacheData data(tmp.path().toStdString());
    TileDataDir* tile = data.tile({0, 0, 0}, 0);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->size(), 1u);
    EXPECT_DOUBLE_EQ(tile->points[0]->x[0], 0.25);
  }
  // Had the old record's 16 MiB of points been read, the peak would have grown past 12 MiB.
  EXPECT_LT(peakMiB() - before, 12) << "the old records' points were read";

  // Many small old records: as if kept they exceed what a tile may hold, and the tile is refused.
  TileRecord old{"a", "u0"};
  old.points = {{0.5, 0.5}};
  CacheTile flood{0, 0, 0, std::vector<TileRecord>(5000, old)};
  flood.records.push_back(current);
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"a", "u1"}}, {flood}));
  TileCacheData data(tmp.path().toStdString());
  // 5,000 one-point old records take under 1 MiB of file, yet with the tile bound at 1 MiB the
  // tile is refused and listed as failed.
  ASSERT_LT(QFileInfo(dir + "ag00.data").size(), 1 << 20);
  data.setTileBytes(1 << 20);
  EXPECT_EQ(data.tile({0, 0, 0}, 0), nullptr);
  EXPECT_EQ(data.failedTiles.count({0, 0, 0}), 1u);
}

TEST(TileCacheTest, RecordsAreCheckedHeaderFirstAndBoundedByWhatATileHolds) {
  QTemporaryDir tmp;
  TileRecord good{"a"};
  good.points = {{0.25, 0.25}};
  // A good first record, then 3 GiB of zeros in the same run: the second record fails at its
  // begin marker without the run being read.
  const QByteArray first = scenetest::tileRecord(good);
  writeGroup0(tmp.path(), first, k3GiB, k3GiB);
  const int64_t before = peakMiB();
  {
    TileCacheData data(tmp.path().toStdString());
    EXPECT_EQ(data.tile({0, 0, 0}, 0), nullptr);
    EXPECT_EQ(data.failedTiles.size(), 1u);
  }
  // Growth under 64 MiB shows the zeros after the first record were not read.
  EXPECT_LT(peakMiB() - before, 64);

  // More pixels than a tile has, each present in the file: refused, not kept.
  TileRecord crowded{"a"};
  // 256 × 256 + 1 = 65,537 pixels, offsets cycling through -128 to 127 both ways, one more than a
  // 256 by 256 tile has.
  for (int i = 0; i < 256 * 256 + 1; ++i) crowded.pixels.push_back({i % 256 - 128, (i / 256) % 256 - 128});
  const QByteArray big = scenetest::tileRecord(crowded);
  writeGroup0(tmp.path(), big, big.size(), big.size());
  TileCacheData data(tmp.path().toStdString());
  EXPECT_EQ(data.tile({0, 0, 0}, 0), nullptr);
  EXPECT_EQ(data.failedTiles.size(), 1u);
  // A full tile's worth is fine.
  crowded.pixels.pop_back();
  const QByteArray full = scenetest::tileRecord(crowded);
  writeGroup0(tmp.path(), full, full.size(), full.size());
  TileCacheData fine(tmp.path().toStdString());
  ASSERT_NE(fine.tile({0, 0, 0}, 0), nullptr);
  // All 65,536 pixels are kept in one raster.
  EXPECT_EQ(fine.tile({0, 0, 0}, 0)->rasters[0]->count, 256 * 256);
}

// The path is 5/3/3, 2/1/2, 1/0/1, 0/0/0: r has a raster at level 3 and points at level 2, t two
// records at level 3, h a flags-2 record at level 3 and points at level 0, and d points only at
// level 0.
TEST(TileCacheTest, QueriesTakeTheFinestDataOfEachGrouping) {
  QTemporaryDir tmp;
  TileRecord raster{"r"};
  raster.pixels = {{-128, 127}, {0, 0}};
  TileRecord parentPoints{"r"};
  parentPoints.points = {{0.1, 0.1}};
  TileRecord deep{"d"};
  deep.points = {{0.2, 0.2}};
  TileRecord hidden{"h"};
  hidden.flags = 2;
  hidden.points = {{0.3, 0.3}};
  TileRecord hiddenCoarse{"h"};
  hiddenCoarse.points = {{0.4, 0.4}};
  TileRecord first{"t"};
  first.points = {{0.5, 0.5}};
  TileRecord second{"t"};
  second.points = {{0.6, 0.6}};
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"r", "u1"}, {"d", "u1"}, {"h", "u1"}, {"t", "u1"}},
                                        {{5, 3, 3, {raster, hidden, first, second}},
                                         {2, 1, 2, {parentPoints}},
                                         {0, 0, 0, {deep, hiddenCoarse}}}));
  TileCacheData data(tmp.path().toStdString());

  // An empty key test visits nothing, but the path is read and cached.
  auto none = query(data, 5, 3, 3, {});
  EXPECT_TRUE(none.rasters.empty() && none.pointArrays.empty());
  const int64_t reads = data.reads();
  query(data, 5, 3, 3, {});
  EXPECT_EQ(data.reads(), reads);

  std::vector<TileId> at;
  // Expected: r's raster from level 3 and none of r's level-2 points, t's first record, then d and
  // h from level 0, h from its coarse record.
  auto all = query(data, 5, 3, 3, {"r", "d", "h", "t"}, &at);
  EXPECT_EQ(all.rasterKeys, std::vector<std::string>{"r"});
  EXPECT_EQ(all.rasters[0]->dx[0], -128);
  EXPECT_EQ(all.pointKeys, (std::vector<std::string>{"t", "d", "h"}));
  EXPECT_DOUBLE_EQ(all.pointArrays[0]->x[0], 0.5) << "only the first record of a key";
  ASSERT_EQ(at.size(), 3u);
  EXPECT_TRUE((at[1] == TileId{0, 0, 0})) << "points three levels up come with the ancestor's tile";
  EXPECT_DOUBLE_EQ(all.pointArrays[2]->x[0], 0.4) << "a record with flags 2 hides nothing";
}

// Seven tiles, one for each level 0 to 6 at 0/0, each with 200 points at 0.5; with the cache bound
// at 1 byte every tile is over it.
TEST(TileCacheTest, VisitedRecordsStayValidWithATinyCache) {
  QTemporaryDir tmp;
  std::vector<CacheTile> tiles;
  for (int l = 0; l <= 6; ++l) {
    TileRecord r{"k" + std::to_string(l)};
    r.points.assign(200, {0.5, 0.5});
    tiles.push_back({0, 0, l, {r}});
  }
  std::vector<std::pair<std::string, std::string>> actions;
  for (int l = 0; l <= 6; ++l) actions.push_back({"k" + std::to_string(l), "u1"});
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), actions, tiles));
  TileCacheData data(tmp.path().toStdString());
  data.setCacheBytes(1);
  std::set<std::string> keys;
  for (const auto& a : actions) keys.insert(a.first);
  struct Summing : TileCacheQueryDefaultVisitor {};
  Summing v;
  SetKeyTest test;
  test.keys = keys;
  {
    TileCacheQuery q(0, 0, 6, 1, data, test, v);
    for (int l = 6; l >= 0; --l) q.path.push_back({0, 0, l});
    q.collect();
    ASSERT_EQ(v.pointArrays.size(), 7u);
    double sum = 0;
    for (const TileDataPointArray* p : v.pointArrays) sum += p->x[199];
    // x[199] of each of the seven arrays is 0.5, so the sum is 3.5 only if no array was freed
    // during the query.
    EXPECT_DOUBLE_EQ(sum, 3.5);
    EXPECT_EQ(data.cachedTiles(), 7u) << "tiles in use are not evicted";
  }
  // The query ends at the closing brace, its tiles are released, and the 1-byte bound leaves the
  // cache empty.
  EXPECT_EQ(data.cachedTiles(), 0u) << "released once the query is over";
}

TEST(TileCacheTest, AQueryHoldsAtMostItsBoundAcrossTilesAndTilesTooLargeForTheCacheAreReadOnce) {
  QTemporaryDir tmp;
  // Levels 0 to 4 above one spot, each with its own grouping of 1,000 points (about 16 KB).
  std::vector<CacheTile> tiles;
  std::vector<std::pair<std::string, std::string>> actions;
  std::set<std::string> keys;
  for (int l = 0; l <= 4; ++l) {
    TileRecord r{"k" + std::to_string(l)};
    r.points.assign(1000, {0.1, 0.1});
    tiles.push_back({0, 0, l, {r}});
    actions.push_back({r.key, "u1"});
    keys.insert(r.key);
  }
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), actions, tiles));
  {
    TileCacheData data(tmp.path().toStdString());
    // Room for two of the tiles: the finest two are visited, the rest are not even read.
    data.setQueryBytes(40000);
    TileCacheQueryDefaultVisitor v;
    SetKeyTest test;
    test.keys = keys;
    TileCacheQuery q(0, 0, 4, 1, data, test, v);
    for (int l = 4; l >= 0; --l) q.path.push_back({0, 0, l});
    q.collect();
    EXPECT_EQ(v.pointKeys, (std::vector<std::string>{"k4", "k3"}));
    // Five tiles are on the path and two are visited, so three are left out and only two reads
    // happen.
    EXPECT_EQ(q.leftOut(), 3);
    EXPECT_EQ(data.reads(), 2);
    EXPECT_LE(data.cachedBytes(), 40000u);
  }
  // A cache smaller than a tile: the tile is drawn for the query that read it, then never read
  // again.
  TileCacheData data(tmp.path().toStdString());
  data.setCacheBytes(10000);
  for (int pass = 0; pass < 3; ++pass) {
    const auto v = query(data, 0, 0, 1, keys);
    EXPECT_EQ(v.pointKeys, pass == 0 ? (std::vector<std::string>{"k1", "k0"}) : std::vector<std::string>{}) << pass;
    EXPECT_EQ(data.reads(), 2) << pass;
  }
  EXPECT_EQ(data.cachedTiles(), 0u);
}

}  // namespace

#include "loading/StudyInterfaces.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"
#include "projects/TileCacheLayer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

namespace {

// Stands in for IStudies with a list of sensors: each lookup returns the setting of the first
// sensor with that identity, or false, an invalid colour or an empty key when none matches;
// highlighting does nothing.
class FakeStudies : public IStudies {
 public:
  struct Sensor {
    Identity id;
    std::string key;
    QColor color;
    bool enabled = true;
  };
  // Tests edit this list between renders to change what the layer shows.
  std::vector<Sensor> sensors;
  bool isSensorEnabled(const Identity& identity) override {
    for (const auto& s : sensors)
      if (s.id == identity) return s.enabled;
    return false;
  }
  QColor getSensorColor(Identity identity) override {
    for (const auto& s : sensors)
      if (s.id == identity) return s.color;
    return QColor();
  }
  std::string getSensorGroupingKey(Identity identity) override {
    for (const auto& s : sensors)
      if (s.id == identity) return s.key;
    return {};
  }
  std::vector<Identity> getEnabledSensorIdentities() override {
    std::vector<Identity> out;
    for (const auto& s : sensors)
      if (s.enabled) out.push_back(s.id);
    return out;
  }
  void highlightSensor(Identity) override {}
};

// A raster r and points p on tile 0/0/0, and a record with no end on tile 3/3 of level 2.
TEST(TileCacheLayerTest, PixelsAndPointsInTheSensorColours) {
  QTemporaryDir tmp;
  TileRecord raster{"r"};
  raster.pixels = {{-128, 127}, {0, 0}};
  TileRecord point{"p"};
  point.points = {{0.5, 0.5}};
  TileRecord broken{"r"};
  broken.noEnd = true;
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"r", "u1"}, {"p", "u1"}},
                                        {{0, 0, 0, {raster, point}}, {3, 3, 2, {broken}}}));
  TileCacheData data(tmp.path().toStdString());
  FakeStudies studies;
  TileCacheLayer layer(&data, &studies);
  EXPECT_EQ(layer.getCategory(), "tilecache");
  EXPECT_EQ(layer.getMaxLevel(), 22);

  // Nothing shown: transparent, and cached.
  QImage none = layer.renderTile(0, 0, 0);
  EXPECT_EQ(none.pixel(128, 128), 0u);
  EXPECT_EQ(layer.cachedImages(), 1u);

  // With sensors now set, the next render sees a change and invalidates once.
  studies.sensors = {{Identity(11), "r", QColor(255, 0, 0)}, {Identity(12), "p", QColor(0, 255, 0)}};
  const int before = layer.invalidations();
  QImage at0 = layer.renderTile(0, 0, 0);
  EXPECT_EQ(layer.invalidations(), before + 1);
  // The raster pixel (-128, 127) is drawn 128 right and down, at (0, 255).
  EXPECT_EQ(at0.pixel(0, 255), QColor(255, 0, 0).rgba());
  EXPECT_EQ(at0.pixel(128, 128), QColor(0, 255, 0).rgba()) << "the point (0.5, 0.5) of level 0, drawn after the raster";
  // Level 1: the point lands at (0, 0) of tile (1, 1) and nowhere on (0, 0).
  EXPECT_EQ(layer.renderTile(1, 1, 1).pixel(0, 0), QColor(0, 255, 0).rgba());
  QImage other = layer.renderTile(0, 0, 1);
  for (int yy = 0; yy < 256; yy += 5)
    for (int xx = 0; xx < 256; xx += 5) ASSERT_EQ(qAlpha(other.pixel(xx, yy)), 0) << xx << "," << yy;

  // One colour change invalidates once.
  studies.sensors[1].color = QColor(0, 0, 0);
  layer.renderTile(0, 0, 0);
  layer.renderTile(0, 0, 0);
  EXPECT_EQ(layer.invalidations(), before + 2);

  // A broken tile is transparent and the paint goes on.
  QImage bad = layer.renderTile(3, 3, 2);
  EXPECT_EQ(qAlpha(bad.pixel(128, 128)), 0);
  QImage img(512, 512, QImage::Format_ARGB32);
  img.fill(0);
  QPainter painter(&img);
  QNetworkAccessManager network;
  tile_cache cache{QDir(tmp.path() + "/tiles")};
  tile_manager tiles{network, cache};
  // The broken tile is painted first at (0, 0), then tile 0/0/0 at (256, 256), whose centre point
  // shows in the new black at (384, 384).
  layer.paintTile(painter, 0, 0, tiles, 3, 3, 2);
  layer.paintTile(painter, 256, 256, tiles, 0, 0, 0);
  painter.end();
  EXPECT_EQ(img.pixel(256 + 128, 256 + 128), QColor(0, 0, 0).rgba());
}

TEST(TileCacheLayerTest, APaintReadsABoundedAmountAndAsksForTheNextPaint) {
  QTemporaryDir tmp;
  // Four tiles of level 1, each with its own points (about 16 KB a tile).
  std::vector<CacheTile> tiles;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) {
      TileRecord r{"p"};
      // Points are fractions of the whole map: (x + 0.5) / 2 is 0.25 or 0.75, which on level 1's
      // 512 pixels lands at 128 or 384, the centre of each tile.
      r.points.assign(1000, {(x + 0.5) / 2, (y + 0.5) / 2});
      tiles.push_back({x, y, 1, {r}});
    }
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"p", "u1"}}, tiles));
  TileCacheData data(tmp.path().toStdString());
  FakeStudies studies;
  studies.sensors = {{Identity(1), "p", QColor(0, 0, 255)}};
  TileCacheLayer layer(&data, &studies);
  layer.setPaintReadBytes(70000);  // room for two tiles read and drawn, not three
  QNetworkAccessManager network;
  tile_cache cache{QDir(tmp.path() + "/tiles")};
  tile_manager manager{network, cache};
  QSignalSpy ready(&manager, &tile_manager::tile_is_ready);
  tiled_window window;
  // The window spans columns and rows 0 to 1, all four tiles of level 1.
  window.x2 = window.y2 = 1;
  tiled_env env;
  env.level = 1;
  QImage view(512, 512, QImage::Format_ARGB32);
  view.fill(0);
  const auto paint = [&] {
    QPainter painter(&view);
    layer.paintTiled(painter, manager, window, env);
  };
  std::vector<int> deferred;
  paint();
  deferred.push_back(layer.deferredTiles());
  // Each paint asks for the next one until every tile is drawn.
  while (deferred.back() > 0 && deferred.size() < 10) {
    ASSERT_TRUE(ready.wait(5000));
    paint();
    deferred.push_back(layer.deferredTiles());
  }
  // The first paint draws two tiles and defers two; the paint that tile_is_ready leads to draws
  // the rest.
  EXPECT_EQ(deferred, (std::vector<int>{2, 0})) << "two tiles a paint";
  for (const auto& [x, y] : {std::pair<int, int>{128, 128}, {384, 128}, {128, 384}, {384, 384}})
    EXPECT_EQ(view.pixel(x, y), QColor(0, 0, 255).rgba()) << x << "," << y;
  // A painted view reads nothing and asks for nothing.
  const int64_t read = data.bytesRead();
  const int asked = ready.count();
  paint();
  EXPECT_EQ(layer.deferredTiles(), 0);
  EXPECT_EQ(data.bytesRead(), read);
  // Events are processed so that a queued tile_is_ready would have arrived before it is counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(ready.count(), asked);
}

TEST(TileCacheLayerTest, OnePaintStaysWithinItsBoundWhenOneTileNeedsSeveral) {
  QTemporaryDir tmp;
  // Tile 1/0/0 draws grouping "a" from its own points and "b" from its parent's: its query
  // reads two tiles of about 16 KB each, drawn as 32 KB, while a paint may take 20 KB.
  TileRecord own{"a"};
  own.points.assign(1000, {0.1, 0.1});  // pixel (51, 51) of tile 1/0/0
  TileRecord parent{"b"};
  parent.points.assign(1000, {0.2, 0.3});  // pixel (102, 153)
  ASSERT_TRUE(scenetest::writeTileCache(tmp.path(), {{"a", "u1"}, {"b", "u1"}}, {{0, 0, 1, {own}}, {0, 0, 0, {parent}}}));
  // 0.1 × 512 = 51.2, and 0.2 and 0.3 × 512 = 102.4 and 153.6, the pixels checked below.
  TileCacheData data(tmp.path().toStdString());
  FakeStudies studies;
  studies.sensors = {{Identity(1), "a", QColor(255, 0, 0)}, {Identity(2), "b", QColor(0, 0, 255)}};
  TileCacheLayer layer(&data, &studies);
  constexpr int64_t kBound = 20000;
  layer.setPaintReadBytes(kBound);
  QNetworkAccessManager network;
  tile_cache cache{QDir(tmp.path() + "/tiles")};
  tile_manager manager{network, cache};
  tiled_window window;  // the one tile 1/0/0
  tiled_env env;
  env.level = 1;
  QImage view(256, 256, QImage::Format_ARGB32);
  // Paints until the tile is drawn; the bytes each paint read.
  const auto paintAll = [&] {
    std::vector<int64_t> reads;
    do {
      const int64_t before = data.bytesRead();
      view.fill(0);
      QPainter painter(&view);
      layer.paintTiled(painter, manager, window, env);
      reads.push_back(data.bytesRead() - before);
    } while (layer.deferredTiles() > 0 && reads.size() < 20);
    return reads;
  };
  const std::vector<int64_t> reads = paintAll();
  // Each paint's reading is measured from bytesRead before and after it.
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_LE(reads[i], kBound) << "paint " << i;
  EXPECT_EQ(layer.deferredTiles(), 0);
  EXPECT_EQ(data.reads(), 2) << "a tile read by one paint is not read again by the next";
  EXPECT_EQ(view.pixel(51, 51), QColor(255, 0, 0).rgba());
  EXPECT_EQ(view.pixel(102, 153), QColor(0, 0, 255).rgba());

  // Drawn again from the decoded tiles in a new colour: nothing read, and the 32 KB drawn
  // over more than one paint.
  studies.sensors[1].color = QColor(0, 255, 0);
  const std::vector<int64_t> redraw = paintAll();
  EXPECT_EQ(data.reads(), 2);
  EXPECT_GE(redraw.size(), 2u);
  EXPECT_EQ(layer.deferredTiles(), 0);
  // Grouping a keeps its red, and b takes the new green.
  EXPECT_EQ(view.pixel(51, 51), QColor(255, 0, 0).rgba());
  EXPECT_EQ(view.pixel(102, 153), QColor(0, 255, 0).rgba());
}

}  // namespace
