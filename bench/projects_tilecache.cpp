// The tile-cache layer of a cloud scene painting a 1920 x 1080 view (about 40 tiles at level
// 10) for 100 groupings with rasters and point lists: cold (files read, tiles rendered) and
// warm (rendered tiles reused). Then hostile tile caches, each opened and painted as the map
// does it (a paint per event-loop turn while the layer asks for more), with the peak memory
// and the longest paint: an index of zeros, a long run of records of an old version, tiles on
// 13 levels above one spot, each holding 240 MB, an index naming one run millions of times,
// and a view whose every tile is drawn from two tiles near the tile bound (opened and zoomed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <ctime>
#include <set>
#include <tuple>

#include "BenchMemory.h"
#include "loading/StudyInterfaces.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"
#include "projects/TileCacheLayer.h"
#include "tests/projects/SceneWriter.h"

namespace {

constexpr int kGroupings = 100;
constexpr int kLevel = 10;
constexpr int kX0 = 530, kY0 = 340, kCols = 8, kRows = 5;

class ShownStudies : public IStudies {
 public:
  bool isSensorEnabled(const Identity&) override { return true; }
  QColor getSensorColor(Identity id) override { return QColor::fromHsv(int(id.value() * 3 % 360), 255, 255); }
  std::string getSensorGroupingKey(Identity id) override { return "g" + std::to_string(id.value()); }
  std::vector<Identity> getEnabledSensorIdentities() override {
    std::vector<Identity> out;
    for (int i = 0; i < kGroupings; ++i) out.push_back(Identity(i));
    return out;
  }
  void highlightSensor(Identity) override {}
};

const QString& scene() {
  static QTemporaryDir dir(QDir::tempPath() + "/bench-tilecache-XXXXXX");
  static bool written = false;
  if (!written) {
    std::vector<std::pair<std::string, std::string>> actions;
    for (int g = 0; g < kGroupings; ++g) actions.push_back({"g" + std::to_string(g), "u1"});
    std::set<std::tuple<int, int, int>> tiles;
    for (int x = kX0; x < kX0 + kCols; ++x)
      for (int y = kY0; y < kY0 + kRows; ++y)
        for (int l = kLevel; l >= 0; --l) tiles.insert({x >> (kLevel - l), y >> (kLevel - l), l});
    std::vector<scenetest::CacheTile> cache;
    for (const auto& [x, y, l] : tiles) {
      scenetest::CacheTile t{x, y, l, {}};
      for (int g = 0; g < kGroupings; ++g) {
        scenetest::TileRecord r{"g" + std::to_string(g)};
        if (l == kLevel && g % 2 == 0)
          for (int p = 0; p < 200; ++p) r.pixels.push_back({(p * 7 + g) % 256 - 128, (p * 13 + g) % 256 - 128});
        else
          for (int p = 0; p < 50; ++p)
            r.points.push_back({(x + (p + g) % 256 / 256.0) / double(1 << l), (y + (p * 3 + g) % 256 / 256.0) / double(1 << l)});
        t.records.push_back(std::move(r));
      }
      cache.push_back(std::move(t));
    }
    scenetest::writeTileCache(dir.path(), actions, cache);
    written = true;
  }
  static const QString path = dir.path();
  return path;
}

void paintView(TileCacheLayer& layer, QPainter& painter) {
  for (int x = kX0; x < kX0 + kCols; ++x)
    for (int y = kY0; y < kY0 + kRows; ++y)
      painter.drawImage((x - kX0) * 256, (y - kY0) * 256, layer.renderTile(x, y, kLevel));
}

void BM_TileCacheViewCold(benchmark::State& state) {
  const std::string path = scene().toStdString();
  ShownStudies studies;
  QImage view(kCols * 256, kRows * 256, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    tile_cache_ns::TileCacheData data(path);
    TileCacheLayer layer(&data, &studies);
    QPainter painter(&view);
    paintView(layer, painter);
  }
}
BENCHMARK(BM_TileCacheViewCold)->Unit(benchmark::kMillisecond);

void BM_TileCacheViewWarm(benchmark::State& state) {
  tile_cache_ns::TileCacheData data(scene().toStdString());
  ShownStudies studies;
  TileCacheLayer layer(&data, &studies);
  QImage view(kCols * 256, kRows * 256, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&view);
    paintView(layer, painter);
  }
  for (auto _ : state) {
    QPainter painter(&view);
    paintView(layer, painter);
  }
}
BENCHMARK(BM_TileCacheViewWarm)->Unit(benchmark::kMillisecond);


// --- Hostile tile caches ---

class OneShown : public IStudies {
 public:
  bool isSensorEnabled(const Identity&) override { return true; }
  QColor getSensorColor(Identity) override { return QColor(200, 30, 30); }
  std::string getSensorGroupingKey(Identity id) override { return "k" + std::to_string(id.value()); }
  std::vector<Identity> getEnabledSensorIdentities() override {
    std::vector<Identity> out;
    for (int i = 0; i < 15; ++i) out.push_back(Identity(i));
    return out;
  }
  void highlightSensor(Identity) override {}
};

// A record of `points` points, all zeros (left as a hole of the file: sparse).
void writeZeroPointRecord(QFile& f, const std::string& key, const std::string& uuid, int points) {
  QByteArray head;
  scenetest::beString(head, "TDBN");
  scenetest::beString(head, key);
  scenetest::beString(head, uuid);
  scenetest::be(head, 1, 4);
  scenetest::be(head, 0, 4);
  scenetest::be(head, uint32_t(points), 4);
  f.write(head);
  f.seek(f.pos() + int64_t(points) * 16);
  QByteArray tail;
  scenetest::be(tail, 0, 4);
  scenetest::be(tail, 0, 4);
  scenetest::beString(tail, "TDED");
  f.write(tail);
}

// CPU time of this thread: a paint's cost on a machine busy with other work.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct PaintFigures {
  int paints = 0;
  double longestMs = 0, longestCpuMs = 0;
  double mostReadMiB = 0;  // tile data read by one paint
};

// Paints a 1920 x 1080 view at `level` around world pixel (cx, cy) as the map does: a paint,
// then the event loop until the layer asks for the next one.
PaintFigures paintUntilDone(TileCacheLayer& layer, const tile_cache_ns::TileCacheData& data, tile_manager& manager,
                            int level, int64_t cx, int64_t cy) {
  QImage view(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const tiled_window window = tiled_window::make(1920, 1080, cx, cy, 256);
  tiled_env env;
  env.level = level;
  PaintFigures out;
  QSignalSpy more(&manager, &tile_manager::tile_is_ready);
  QElapsedTimer clock;
  while (out.paints < 1000) {
    clock.restart();
    const double cpu0 = threadCpuMs();
    const int64_t read0 = data.bytesRead();
    {
      QPainter painter(&view);
      layer.paintTiled(painter, manager, window, env);
    }
    ++out.paints;
    out.mostReadMiB = std::max(out.mostReadMiB, double(data.bytesRead() - read0) / 1048576.0);
    out.longestMs = std::max(out.longestMs, double(clock.nsecsElapsed()) / 1e6);
    out.longestCpuMs = std::max(out.longestCpuMs, threadCpuMs() - cpu0);
    if (!more.wait(200)) break;  // no further paint asked for
  }
  return out;
}

// Opens the cache and paints a 1920 x 1080 view at `level` around world pixel (cx, cy); then,
// when `zoomTo` is set, zooms to that level at the same place and paints again.
void openAndPaint(benchmark::State& state, const QString& folder, int level, int64_t cx, int64_t cy,
                  int zoomTo = -1) {
  OneShown studies;
  QNetworkAccessManager network;
  QTemporaryDir tileDir;
  tile_cache cache{QDir(tileDir.path())};
  tile_manager manager{network, cache};
  double openMs = 0, readMiB = 0;
  PaintFigures atOpen, atZoom;
  int opened = 0;
  const long startKb = benchmem::startPeakKb();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<tile_cache_ns::TileCacheData> data;
    try {
      data = std::make_unique<tile_cache_ns::TileCacheData>(folder.toStdString());
      opened = 1;
    } catch (const std::exception& e) {
      opened = 0;
    }
    openMs = double(clock.nsecsElapsed()) / 1e6;
    if (!data) continue;
    TileCacheLayer layer(data.get(), &studies);
    atOpen = paintUntilDone(layer, *data, manager, level, cx, cy);
    if (zoomTo >= 0) {
      const int shift = zoomTo - level;
      atZoom = paintUntilDone(layer, *data, manager, zoomTo, shift >= 0 ? cx << shift : cx >> -shift,
                              shift >= 0 ? cy << shift : cy >> -shift);
    }
    readMiB = double(data->bytesRead()) / 1048576.0;
  }
  state.counters["opened"] = opened;
  state.counters["open_ms"] = openMs;
  state.counters["paints"] = atOpen.paints;
  state.counters["read_MiB"] = readMiB;
  state.counters["longest_paint_ms"] = atOpen.longestMs;
  state.counters["longest_paint_cpu_ms"] = atOpen.longestCpuMs;
  state.counters["most_read_a_paint_MiB"] = atOpen.mostReadMiB;
  if (zoomTo >= 0) {
    state.counters["zoom_most_read_a_paint_MiB"] = atZoom.mostReadMiB;
    state.counters["zoom_paints"] = atZoom.paints;
    state.counters["longest_zoom_paint_ms"] = atZoom.longestMs;
    state.counters["longest_zoom_paint_cpu_ms"] = atZoom.longestCpuMs;
  }
  state.counters["peak_MiB"] = double(benchmem::peakRssKb() - startKb) / 1024.0;
}

// "ag05.index" of 256 MiB of zeros: every 28-byte record names tile 0/0/0.
void BM_TileCacheZeroIndex(benchmark::State& state) {
  QTemporaryDir dir(QDir::tempPath() + "/bench-zeroindex-XXXXXX");
  scenetest::writeTileCache(dir.path(), {{"k0", "u1"}}, {});
  QFile index(dir.path() + "/mb-tilecache/ag05.index");
  index.open(QIODevice::WriteOnly);
  index.resize(int64_t(256) << 20);
  index.close();
  openAndPaint(state, dir.path(), 2, 512, 512);
}
BENCHMARK(BM_TileCacheZeroIndex)->Unit(benchmark::kMillisecond)->Iterations(1);

// Tile 0/0/0 with a 100 MB run of records of a version that is not current, then one of the
// current version: small records (one point each) or large ones (a million points each).
void BM_TileCacheOldVersionRun(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  QTemporaryDir dir(QDir::tempPath() + "/bench-oldversions-XXXXXX");
  scenetest::writeTileCache(dir.path(), {{"k0", "u1"}}, {});
  QFile data(dir.path() + "/mb-tilecache/ag00.data");
  data.open(QIODevice::WriteOnly);
  if (large) {
    while (data.pos() < 100000000) writeZeroPointRecord(data, "k0", "u0", 1 << 20);
  } else {
    scenetest::TileRecord old{"k0", "u0"};
    old.points = {{0.5, 0.5}};
    const QByteArray one = scenetest::tileRecord(old);
    QByteArray block;
    for (int i = 0; i < 10000; ++i) block += one;
    while (data.pos() < 100000000) data.write(block);
  }
  scenetest::TileRecord current{"k0"};
  current.points = {{0.5, 0.5}};
  data.write(scenetest::tileRecord(current));
  const int64_t size = data.pos();
  data.close();
  QFile index(dir.path() + "/mb-tilecache/ag00.index");
  index.open(QIODevice::WriteOnly);
  index.write(scenetest::indexRecord(0, 0, 0, 0, size));
  index.close();
  openAndPaint(state, dir.path(), 0, 128, 128);
}
BENCHMARK(BM_TileCacheOldVersionRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A tile cache of 15 groupings written tile by tile straight into its 16 data files (records of
// points at zero, so sparse files hold them cheaply), its indexes written at the end.
class LargeTileCacheWriter {
 public:
  explicit LargeTileCacheWriter(const QString& folder) : folder_(folder), index_(16) {
    std::vector<std::pair<std::string, std::string>> actions;
    for (int k = 0; k < 15; ++k) actions.push_back({"k" + std::to_string(k), "u1"});
    scenetest::writeTileCache(folder, actions, {});
    for (int g = 0; g < 16; ++g) {
      data_.push_back(std::make_unique<QFile>(groupFile(g, "data")));
      data_.back()->open(QIODevice::ReadWrite);
    }
  }
  // The groupings firstKey to firstKey + keys - 1, each with `points` points, as tile x/y/level.
  void writeTile(int x, int y, int level, int firstKey, int keys, int points) {
    const int g = tile_cache_ns::allocationGroup(x, y, level);
    QFile& f = *data_[size_t(g)];
    const int64_t from = f.pos();
    for (int k = firstKey; k < firstKey + keys; ++k) writeZeroPointRecord(f, "k" + std::to_string(k), "u1", points);
    index_[size_t(g)] += scenetest::indexRecord(level, x, y, from, f.pos() - from);
  }
  void finish() {
    for (int g = 0; g < 16; ++g) {
      data_[size_t(g)]->close();
      QFile i(groupFile(g, "index"));
      i.open(QIODevice::WriteOnly);
      i.write(index_[size_t(g)]);
    }
  }

 private:
  QString groupFile(int g, const char* ending) const {
    return QString("%1/mb-tilecache/ag%2.%3").arg(folder_).arg(g, 2, 10, QChar('0')).arg(ending);
  }
  QString folder_;
  std::vector<QByteArray> index_;
  std::vector<std::unique_ptr<QFile>> data_;
};

// The tiles of levels 0 to 12 above world pixel (0, 0), each with 15 current records of a
// million points (240 MB a tile, 3.1 GB in all, holes on disk), the view at level 12 there;
// or of 130,000 points (30 MiB a tile, just within what a tile may hold).
void BM_TileCacheHostileScene(benchmark::State& state) {
  const int points = int(state.range(0));
  QTemporaryDir dir(QDir::tempPath() + "/bench-hostilescene-XXXXXX");
  LargeTileCacheWriter cache(dir.path());
  for (int level = 0; level <= 12; ++level) cache.writeTile(0, 0, level, 0, 15, points);
  cache.finish();
  openAndPaint(state, dir.path(), 12, 960, 540);
}
BENCHMARK(BM_TileCacheHostileScene)->Arg(1000000)->Arg(130000)->Unit(benchmark::kMillisecond)->Iterations(1);

// "ag00.data" of 1 GiB holding one record at its start (the rest a hole), and an index naming
// that record's run 9.6 million times: fewer records than the data file could hold, so only
// the repeat refuses it. Time to the refusal and the peak memory.
void BM_TileCacheRepeatedRunIndex(benchmark::State& state) {
  QTemporaryDir dir(QDir::tempPath() + "/bench-repeatedrun-XXXXXX");
  scenetest::writeTileCache(dir.path(), {{"k0", "u1"}}, {});
  const QByteArray record = scenetest::tileRecord({"k0"});
  QFile data(dir.path() + "/mb-tilecache/ag00.data");
  data.open(QIODevice::WriteOnly);
  data.write(record);
  data.resize(int64_t(1) << 30);
  data.close();
  QByteArray block;
  for (int i = 0; i < 40000; ++i) block += scenetest::indexRecord(0, 0, 0, 0, record.size());
  QFile index(dir.path() + "/mb-tilecache/ag00.index");
  index.open(QIODevice::WriteOnly);
  for (int i = 0; i < 240; ++i) index.write(block);  // 9.6 million records
  index.close();
  openAndPaint(state, dir.path(), 0, 128, 128);
}
BENCHMARK(BM_TileCacheRepeatedRunIndex)->Unit(benchmark::kMillisecond)->Iterations(1);

// A view at level 4 whose 48 tiles each hold 7 groupings of 290,000 points (31 MiB, just within
// what a tile may hold) and whose 16 parents at level 3 hold 8 other groupings of 260,000
// points (31.7 MiB): the query of every tile reads two tiles near the tile bound. Opened and
// painted, then zoomed in to level 5 (tiles without data of their own, drawn from levels 4 and
// 3 again).
void BM_TileCacheTwoLargeTilesAQuery(benchmark::State& state) {
  QTemporaryDir dir(QDir::tempPath() + "/bench-twolargetiles-XXXXXX");
  LargeTileCacheWriter cache(dir.path());
  // Level 4 around world pixel (2048, 2048): columns 4 to 11, rows 5 to 10.
  for (int x = 4; x <= 11; ++x)
    for (int y = 5; y <= 10; ++y) cache.writeTile(x, y, 4, 0, 7, 290000);
  for (int x = 2; x <= 5; ++x)
    for (int y = 2; y <= 5; ++y) cache.writeTile(x, y, 3, 7, 8, 260000);
  cache.finish();
  openAndPaint(state, dir.path(), 4, 2048, 2048, 5);
}
BENCHMARK(BM_TileCacheTwoLargeTilesAQuery)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
