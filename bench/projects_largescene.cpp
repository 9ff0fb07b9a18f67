// A cloud scene of ten million fixes (ten animals of a million fixes a minute apart, each
// roaming some tens of kilometres) as the user sees it whole: the "Complete Track" trail
// repainted at 1920 x 1080 with the time one playback step further each paint, warm (the
// positions kept from the paint before) and cold (a fresh layer each time), and a rectangle
// selection around all of thirty million fixes.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

#include "SceneBenchSupport.h"
#include "WidgetBenchMain.h"
#include "loading/StudyInterfaces.h"
#include "projects/BakedTracksLayer.h"
#include "projects/BakedTracksPicking.h"
#include "projects/PendrovaCloudStudy.h"
#include "tests/projects/SceneWriter.h"
#include "timeviews/time_widget.h"

namespace {

using scenebench::kMinute;
using scenebench::kT0;
constexpr int kFixes = 1000000;
constexpr int kLevel = 7;  // the ten ranges fill a 1920 x 1080 view

struct Scene {
  explicit Scene(int tracks) : hub(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()) {
    std::vector<scenetest::GroupingRow> rows;
    for (int i = 0; i < tracks; ++i) rows.push_back({std::to_string(i), "a", "t", "", "k" + std::to_string(i), kFixes});
    scenetest::writeGroupings(dir.path(), rows);
    for (int i = 0; i < tracks; ++i)
      scenetest::writeTrack(dir.path(), "k" + std::to_string(i),
                            scenebench::walk(kFixes, uint32_t(17 + i), 2.0 + 1.6 * (i % 10), 48.0 + 1.2 * (i / 10), 1e-5));
    study = std::make_unique<PendrovaCloudStudy>(dir.path().toStdString());
    hub.setStartTimeAndEndTime({kT0, kT0 + int64_t(kFixes) * kMinute});
    hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(0);  // "Complete Track"
    projection.level = kLevel;
    projection.map_size = mercator_projection::mapSize(kLevel);
    x0 = int64_t(projection.lon_to_x(9.2)) - 960;
    y0 = int64_t(projection.lat_to_y(48.6)) - 540;
  }
  QTemporaryDir dir{QDir::tempPath() + "/bench-largescene-XXXXXX"};
  std::unique_ptr<PendrovaCloudStudy> study;
  scenebench::AllShown studies;
  time_widget hub;
  mercator_projection projection;
  int64_t x0 = 0, y0 = 0;
};

Scene& tenMillion() {
  static Scene s(10);
  return s;
}

void repaint(benchmark::State& state, bool warm, int level = kLevel) {
  Scene& s = tenMillion();
  mercator_projection projection;
  projection.level = level;
  projection.map_size = mercator_projection::mapSize(level);
  // Centred where the whole-scene view is centred.
  const int64_t x0 = int64_t(projection.lon_to_x(9.2)) - 960, y0 = int64_t(projection.lat_to_y(48.6)) - 540;
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  auto layer = std::make_unique<BakedTracksLayer>(s.study->bakedTracks(), &s.hub, &s.studies);
  // The end of the tracks: every fix is on the trail.
  const int64_t from = kT0 + int64_t(kFixes - 1000) * kMinute;
  int64_t t = from;
  const auto paint = [&] {
    s.hub.set_current_time(nullptr, t);
    QPainter painter(&target);
    layer->paint(painter, nullptr, projection, x0, y0);
    painter.end();
    t = from + (t - from + kMinute) % (1000 * kMinute);
  };
  paint();
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      layer = std::make_unique<BakedTracksLayer>(s.study->bakedTracks(), &s.hub, &s.studies);
      state.ResumeTiming();
    }
    paint();
  }
}

void BM_CompleteTrackTenMillionWarm(benchmark::State& state) { repaint(state, true); }
BENCHMARK(BM_CompleteTrackTenMillionWarm)->Unit(benchmark::kMillisecond);

void BM_CompleteTrackTenMillionFreshLayer(benchmark::State& state) { repaint(state, false); }
BENCHMARK(BM_CompleteTrackTenMillionFreshLayer)->Unit(benchmark::kMillisecond);

// Three levels deeper: about two fixes a pixel, most of the scene outside the view.
void BM_CompleteTrackTenMillionWarmLevel10(benchmark::State& state) { repaint(state, true, 10); }
BENCHMARK(BM_CompleteTrackTenMillionWarmLevel10)->Unit(benchmark::kMillisecond);

void BM_RectangleSelectionThirtyMillion(benchmark::State& state) {
  static Scene s(30);
  BakedTracksRectangleSelectionHandler handler(nullptr, s.study->bakedTracks(), nullptr, s.studies);
  // Around the whole scene: every fix is inside.
  bounding_box box;
  box.extend(-10.0, 40.0);
  box.extend(30.0, 60.0);
  for (auto _ : state) handler.select(box, MapSelectionPolicy(0), MapSelectionType(0));
}
BENCHMARK(BM_RectangleSelectionThirtyMillion)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
