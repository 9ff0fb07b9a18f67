// One frame of the map at 1920 x 1080 painted into an image while panning and while zooming:
// a tiled base layer drawing cached 256-pixel tiles, four track layers drawing from draw
// caches (one image per level of 250,000 fixes each, 1 million in all, rendered once before
// timing), the scale bar, the logo and the watermark check. Each frame of the real widget
// costs the same paintMap call.
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "map/ILayerRef.h"
#include "map/map_widget.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTracks = 4;
constexpr int kFixesPerTrack = 250000;
constexpr int kLevel = 10;

// Draws cached tiles, as a base layer does once its tiles are decoded.
class CachedTilesLayer : public TiledLayer {
 public:
  CachedTilesLayer() {
    for (int i = 0; i < 4; ++i) {
      QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
      tile.fill(QColor(200 + 10 * i, 220, 200));
      QPainter p(&tile);
      p.setPen(QColor(120, 140, 160));
      for (int k = 0; k < 256; k += 32) {
        p.drawLine(k, 0, 255 - k, 255);
        p.drawLine(0, k, 255, 255 - k);
      }
      tiles_.push_back(QPixmap::fromImage(tile));
    }
  }
  int getMaxLevel() const override { return 18; }
  TileSource const& getTileSource() const override { throw std::logic_error("no source"); }
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager&, int x, int y, int) override {
    painter.drawPixmap(int(px), int(py), tiles_[size_t((x + y) & 3)]);
  }

 private:
  std::vector<QPixmap> tiles_;
};

// One track drawn from a per-level image cache of its projected fixes.
class CachedTrackLayer : public layer {
 public:
  CachedTrackLayer(std::vector<QPointF> worldAtLevel0, QColor color)
      : points_(std::move(worldAtLevel0)), color_(color) {}

  // Renders the cache of a level around a world pixel (outside the timed loop).
  void prepare(int level, int64_t cx, int64_t cy) {
    Cache& c = caches_[level];
    c.ox = cx - 2048;
    c.oy = cy - 2048;
    c.image = QImage(4096, 4096, QImage::Format_ARGB32_Premultiplied);
    c.image.fill(Qt::transparent);
    QPainter p(&c.image);
    p.setPen(QPen(color_, 2));
    const double s = std::ldexp(1.0, level);
    QPolygonF line;
    line.reserve(int(points_.size()));
    for (const QPointF& w : points_)
      line << QPointF(w.x() * s - double(c.ox), w.y() * s - double(c.oy));
    p.drawPolyline(line);
  }

  void paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x, int64_t y) override {
    auto it = caches_.find(projection.level);
    if (it == caches_.end())
      return;
    const Cache& c = it->second;
    painter.drawImage(QPoint(int(c.ox - x), int(c.oy - y)), c.image);
  }

 private:
  struct Cache {
    QImage image;
    int64_t ox = 0;
    int64_t oy = 0;
  };
  std::vector<QPointF> points_;
  QColor color_;
  std::map<int, Cache> caches_;
};

std::vector<QPointF> randomWalk(unsigned seed, QPointF start) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> step(0.0, 0.0004);  // world pixels of level 0
  std::vector<QPointF> pts;
  pts.reserve(kFixesPerTrack);
  QPointF p = start;
  for (int i = 0; i < kFixesPerTrack; ++i) {
    p += QPointF(step(rng), step(rng));
    pts.push_back(p);
  }
  return pts;
}

struct Env {
  QTemporaryDir dir;
  QNetworkAccessManager network;
  tile_cache cache{QDir(dir.path())};
  tile_manager tiles{network, cache};
  map_widget map{tiles};
  CachedTilesLayer base;
  std::vector<CachedTrackLayer*> tracks;
  std::vector<std::unique_ptr<ILayerRef>> refs;
  QImage frame{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  int64_t cx = 0;
  int64_t cy = 0;

  Env() {
    map.resize(kWidth, kHeight);
    map.setBaseLayer(base);
    // Central Europe, about (136.5, 89.5) at level 0.
    const QColor colors[kTracks] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta};
    for (int i = 0; i < kTracks; ++i) {
      auto track = std::make_unique<CachedTrackLayer>(randomWalk(7 + i, QPointF(136.5 + 0.01 * i, 89.5)), colors[i]);
      tracks.push_back(track.get());
      refs.push_back(make_layer_ref(map, std::move(track)));
    }
    map.set_level(kLevel);
    cx = int64_t(136.5 * 1024);
    cy = int64_t(89.5 * 1024);
    map.setCenter(cx, cy);
    for (CachedTrackLayer* t : tracks) {
      t->prepare(kLevel, cx, cy);
      t->prepare(kLevel + 1, 2 * cx, 2 * cy);
    }
  }

  void paint() {
    QPainter p(&frame);
    map.paintMap(p);
  }
};

Env& env() {
  static Env* e = new Env();
  return *e;
}

void BM_PanFrame1080p(benchmark::State& state) {
  Env& e = env();
  e.map.set_level(kLevel);
  int i = 0;
  for (auto _ : state) {
    // A circle of 300 pixels around the start, 3 degrees per frame.
    const double a = (i++ % 120) * 3.0 * M_PI / 180.0;
    e.map.setCenter(e.cx + int64_t(300 * std::cos(a)), e.cy + int64_t(300 * std::sin(a)));
    e.paint();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanFrame1080p)->Unit(benchmark::kMillisecond);

void BM_ZoomFrame1080p(benchmark::State& state) {
  Env& e = env();
  e.map.set_level(kLevel);
  e.map.setCenter(e.cx, e.cy);
  bool deeper = true;
  for (auto _ : state) {
    if (deeper)
      e.map.increase_level();
    else
      e.map.decrease_level();
    deeper = !deeper;
    e.paint();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZoomFrame1080p)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
