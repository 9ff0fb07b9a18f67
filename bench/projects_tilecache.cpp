// The tile-cache layer of a cloud scene painting a 1920 x 1080 view (about 40 tiles at level
// 10) for 100 groupings with rasters and point lists: cold (files read, tiles rendered) and
// warm (rendered tiles reused).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <set>
#include <tuple>

#include "loading/StudyInterfaces.h"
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
