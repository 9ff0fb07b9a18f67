// Repainting a geometry overlay of 100,000 polygons (1 million vertices) at 1920 x 1080: at an
// unchanged zoom level (projected vertices kept) and right after a zoom change.
#include "geodata/LayerStateGeometryFile.h"
#include "geodata/OverlayLayerGeometryFileImpl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

#include "FixedStudyTime.h"
#include "loading/StudyTimeControl.h"
#include "map/mercator_projection.h"

namespace {

// 100,000 decagons spread over Europe, 10 vertices each.
std::unique_ptr<GeometryBuilder::GeometryFile> districts() {
  GeometryBuilder b;
  b.beginFolder();
  for (int i = 0; i < 100000; ++i) {
    // Centres wrap over longitudes -10 to 30 and latitudes 36 to 66. For example, i = 5000 gives
    // cx = -10 + fmod(68.5, 40) = 18.5 and cy = 36 + fmod(35.5, 30) = 41.5.
    const double cx = -10 + std::fmod(i * 0.0137, 40), cy = 36 + std::fmod(i * 0.0071, 30);
    b.beginPlacemark();
    b.beginPolygon();
    b.beginRing(GeometryBuilder::outer);
    for (int v = 0; v < 10; ++v) {
      // v % 9 makes vertex 9 repeat vertex 0. Each ring therefore has ten coordinates, nine
      // distinct points, and closes on its start.
      const double a = 2 * M_PI * (v % 9) / 9;
      b.addRingCoordinate(Vector2{cx + 0.05 * std::cos(a), cy + 0.05 * std::sin(a)});
    }
    b.endRing();
    b.endPolygon();
    b.endPlacemark();
  }
  b.endFolder();
  return b.create();
}

// Members are set up in declaration order, so the file exists before the constructor attaches the
// state and builds the layer. In reverse order, the layer is destroyed before the file and the
// state.
struct Scene {
  std::unique_ptr<GeometryBuilder::GeometryFile> file = districts();
  LayerStateGeometryFile state;
  benchtime::FixedStudyTime time;
  std::unique_ptr<OverlayLayerGeometryFileImpl> layer;
  QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
  Scene() {
    state.attachTo(file.get());
    layer = std::make_unique<OverlayLayerGeometryFileImpl>(file.get(), &state, time);
  }
  // The view's top-left corner is placed 960 by 540 pixels up and left of longitude 10, latitude
  // 50. The image is painted over without clearing between calls.
  void paint(int level) {
    mercator_projection p;
    p.level = level;
    p.map_size = mercator_projection::mapSize(level);
    // Centred on central Europe.
    const int64_t x0 = int64_t(p.lon_to_x(10.0)) - 960, y0 = int64_t(p.lat_to_y(50.0)) - 540;
    QPainter painter(&image);
    layer->paint(painter, nullptr, p, x0, y0);
  }
};

void BM_RepaintSameLevel(benchmark::State& state) {
  Scene scene;
  const int level = int(state.range(0));
  // The untimed first paint projects the vertices, so the timed paints at the same level reuse
  // them.
  scene.paint(level);
  for (auto _ : state) scene.paint(level);
}
BENCHMARK(BM_RepaintSameLevel)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RepaintAfterZoom(benchmark::State& state) {
  Scene scene;
  int level = 6;
  scene.paint(level);
  for (auto _ : state) {
    // Swapping between levels 6 and 7 on each iteration makes every timed paint follow a zoom
    // change.
    level = level == 6 ? 7 : 6;
    scene.paint(level);
  }
}
BENCHMARK(BM_RepaintAfterZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first paint of a new layer projects every vertex once.
void BM_FirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    // Building the 100,000 polygons is left out of the timing, so only the first paint is
    // measured.
    state.PauseTiming();
    Scene scene;
    state.ResumeTiming();
    scene.paint(6);
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The application object is created before any benchmark runs and lives for the whole run.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
