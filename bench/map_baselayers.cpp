// Repainting the monthly Blue Marble layer over one view: 35 tiles (a 1600 x 1000 map) at one
// current time, as panning the tracks or moving the mouse repaints the map; and the contrast
// layer over a view of that size. The tile server
// is unreachable, so every tile paints its placeholder blended with itself: a blend costs the
// same whatever the pictures are.
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPainter>
#include <QTemporaryDir>

#include "FixedStudyTime.h"
#include "loading/StudyTimeControl.h"
#include "map/BaseLayers.h"
#include "map/SunElevationLayer.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

namespace {

void BM_MonthlyBlueMarbleRepaint(benchmark::State& state) {
  QTemporaryDir dir;
  QNetworkAccessManager nam;
  nam.setProxy(QNetworkProxy::NoProxy);
  tile_cache cache{QDir(dir.path() + "/tiles")};
  tile_manager manager{nam, cache};
  benchtime::FixedStudyTime time{1608120000000LL};  // mid-December 2020
  BaseLayerBmngFullImpl layer(time, "bmngfull-xx", TileServer{"http://127.0.0.1:1", ""});
  QImage view(7 * 256, 5 * 256, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&view);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) layer.paintTile(painter, x * 256, y * 256, manager, 40 + x, 50 + y, 7);
  }
}
BENCHMARK(BM_MonthlyBlueMarbleRepaint)->Unit(benchmark::kMillisecond);

void BM_ContrastLayerRepaint(benchmark::State& state) {
  ContrastLayer contrast;
  mercator_projection projection;
  projection.level = 7;
  projection.map_size = mercator_projection::mapSize(7);
  QImage view(1600, 1000, QImage::Format_RGB32);
  view.fill(QColor(120, 160, 90));
  for (auto _ : state) {
    QPainter painter(&view);
    contrast.paint(painter, nullptr, projection, 0, 0);
  }
}
BENCHMARK(BM_ContrastLayerRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
