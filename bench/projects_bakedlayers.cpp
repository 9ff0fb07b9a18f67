// The cloud-scene layers as the map paints them at 1920 x 1080: the trail of one track of a
// million fixes (one-day window and "Complete Track", the time one playback step further each
// paint), the heat map of 100 tracks of 100,000 fixes and their current-position dots.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "SceneBenchSupport.h"
#include "WidgetBenchMain.h"
#include "loading/StudyInterfaces.h"
#include "projects/BakedTracksDensityLayer.h"
#include "projects/BakedTracksInterpolationLayer.h"
#include "projects/BakedTracksLayer.h"
#include "projects/PendrovaCloudStudy.h"
#include "tests/projects/SceneWriter.h"
#include "timeviews/time_widget.h"

namespace {

using scenebench::kMinute;
using scenebench::kT0;
// The map level of every paint in this file.
constexpr int kLevel = 11;

struct Bench {
  // The time widget starts with int64 max and min as its bounds; setStartTimeAndEndTime below
  // gives it the span from kT0 to kT0 plus one minute per fix.
  Bench(int tracks, int fixes) : hub(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()) {
    std::vector<scenetest::GroupingRow> rows;
    // One grouping row per track; its key "k" plus the index matches the track file written next.
    for (int i = 0; i < tracks; ++i) rows.push_back({std::to_string(i), "a", "t", "", "k" + std::to_string(i), fixes});
    scenetest::writeGroupings(dir.path(), rows);
    for (int i = 0; i < tracks; ++i)
      scenetest::writeTrack(dir.path(), "k" + std::to_string(i), scenebench::walk(fixes, uint32_t(17 + i), 10.0 + 0.01 * i, 50.0, 0.002));
    study = std::make_unique<PendrovaCloudStudy>(dir.path().toStdString());
    hub.setStartTimeAndEndTime({kT0, kT0 + int64_t(fixes) * kMinute});
    projection.level = kLevel;
    projection.map_size = mercator_projection::mapSize(kLevel);
    // The view centred on the walks' centre.
    x0 = int64_t(projection.lon_to_x(10.0 + 0.005 * tracks)) - 960;
    y0 = int64_t(projection.lat_to_y(50.0)) - 540;
  }
  // Chooses the time window by its position in the widget's combo box.
  void window(int index) { hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(index); }

  QTemporaryDir dir{QDir::tempPath() + "/bench-bakedlayers-XXXXXX"};
  std::unique_ptr<PendrovaCloudStudy> study;
  scenebench::AllShown studies;
  time_widget hub;
  mercator_projection projection;
  int64_t x0 = 0, y0 = 0;
};

Bench& oneTrack() {
  // Each scene is static, built on first use and shared by every benchmark that uses it.
  static Bench b(1, 1000000);
  return b;
}
Bench& hundredTracks() {
  static Bench b(100, 100000);
  return b;
}

// Each paint sets the current time, draws the layer into the same image and then steps the time
// forward, wrapping inside span after from.
void run(benchmark::State& state, Bench& b, layer& l, int64_t from, int64_t step, int64_t span) {
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  int64_t t = from;
  for (auto _ : state) {
    b.hub.set_current_time(nullptr, t);
    QPainter painter(&target);
    l.paint(painter, nullptr, b.projection, b.x0, b.y0);
    painter.end();
    // With step one minute and span 1000 minutes, t runs from, from + 1 min, up to from + 999 min,
    // and the 1000th step brings it back to from.
    t = from + (t - from + step) % span;
  }
}

void BM_TrailOneDay(benchmark::State& state) {
  Bench& b = oneTrack();
  b.window(8);  // one day
  BakedTracksLayer layer(b.study->bakedTracks(), &b.hub, &b.studies);
  // Starts one day in and cycles over 900,000 minutes of the million-minute track.
  run(state, b, layer, kT0 + 86400000, kMinute, 900000 * kMinute);
}
BENCHMARK(BM_TrailOneDay)->Unit(benchmark::kMillisecond);

void BM_TrailCompleteTrack(benchmark::State& state) {
  Bench& b = oneTrack();
  b.window(0);  // "Complete Track"
  BakedTracksLayer layer(b.study->bakedTracks(), &b.hub, &b.studies);
  // The end of the track: every fix is on the trail.
  run(state, b, layer, kT0 + 999000 * kMinute, kMinute, 1000 * kMinute);
}
BENCHMARK(BM_TrailCompleteTrack)->Unit(benchmark::kMillisecond);

void BM_HeatMap(benchmark::State& state) {
  Bench& b = hundredTracks();
  BakedTracksDensityLayer layer(b.study->bakedTracks(), &b.hub, &b.studies);
  // Starts three hours in and cycles over 90,000 minutes, inside the 100,000-minute tracks.
  run(state, b, layer, kT0 + 3 * 3600000, kMinute, 90000 * kMinute);
}
BENCHMARK(BM_HeatMap)->Unit(benchmark::kMillisecond);

void BM_Dots(benchmark::State& state) {
  Bench& b = hundredTracks();
  BakedTracksInterpolationLayer layer(b.study->bakedTracks(), &b.hub, &b.studies);
  run(state, b, layer, kT0 + 3 * 3600000, kMinute, 90000 * kMinute);
}
// Reported in microseconds rather than milliseconds like the other layers.
BENCHMARK(BM_Dots)->Unit(benchmark::kMicrosecond);

}  // namespace

// Runs the registered benchmarks through runWidgetBenchmarks.
int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
