// The track drawing road of one paint: a million-fix track projected into draw data at one
// level (read through the study's track data source and modification stack), and the kept
// points drawn as a line into a full-HD overlay with the software rasteriser.
#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>
#include <random>
#include <vector>

#include "loading/StudyInterfaces.h"
#include "loading/mbstudy.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/OptimizedDrawData.h"
#include "map/WindPainter.h"
#include "model/EventSpace.h"

namespace {

constexpr int kFixes = 1000000;
constexpr int kLevel = 16;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class AllEnabled : public IStudies {
 public:
  bool isSensorEnabled(const Identity&) override { return true; }
  QColor getSensorColor(Identity) override { return QColor(255, 0, 0); }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

mercator_projection projection() {
  mercator_projection p;
  p.level = kLevel;
  p.map_size = mercator_projection::mapSize(kLevel);
  return p;
}

// A random walk of 0 to 2 world pixels per fix around the centre of the screen, so nearly
// every fix lands on a pixel of its own and the walk reaches past the screen's edges.
struct Fixture {
  Fixture() {
    const mercator_projection p = projection();
    cx = p.map_size / 2 + 12345;
    cy = p.map_size / 2 - 6789;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(-2.0, 2.0);
    double x = double(cx), y = double(cy);
    std::vector<std::unique_ptr<GpsData>> events;
    events.reserve(kFixes);
    for (int i = 0; i < kFixes; ++i) {
      x += step(rng);
      y += step(rng);
      events.push_back(std::make_unique<GpsData>(GpsData{int64_t(i) * 60000, p.x_to_lon(x), p.y_to_lat(y)}));
    }
    StudyMaps maps;
    maps.event_spaces["walk"] = std::make_unique<EventSpace>(events, "walk", "bench.csv");
    study = std::make_unique<mbstudy>(std::move(maps));
    source = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(*study, &studies, &settings);
  }
  int64_t cx, cy;
  AllEnabled studies;
  MapTrackSettings settings;
  std::unique_ptr<mbstudy> study;
  std::unique_ptr<MapTrackDataSourceMbStudySmoothingImpl> source;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_DrawDataOfAMillionFixTrack(benchmark::State& state) {
  Fixture& f = fixture();
  const mercator_projection p = projection();
  size_t kept = 0;
  for (auto _ : state) {
    OptimizedDrawData d(p, *f.source, 0);
    kept = d.xs.size();
    benchmark::DoNotOptimize(d.xs.data());
  }
  state.counters["kept"] = double(kept);
}
BENCHMARK(BM_DrawDataOfAMillionFixTrack)->Unit(benchmark::kMillisecond);

// As the main track layer's full mode draws it: every segment with draw_clipped_line.
void BM_DrawAMillionFixTrackAsALine(benchmark::State& state) {
  Fixture& f = fixture();
  const OptimizedDrawData* d = get_optimized_draw_data(projection(), *f.source, 0);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(0);
  WindPainter painter(image);
  painter.color = 0xFFFF0000u;
  painter.size = 1;
  const int64_t x0 = f.cx - kWidth / 2;
  const int64_t y0 = f.cy - kHeight / 2;
  const size_t m = d->xs.size();
  for (auto _ : state) {
    for (size_t k = 1; k < m; ++k)
      painter.draw_clipped_line(int(d->xs[k - 1] - x0), int(d->ys[k - 1] - y0), int(d->xs[k] - x0),
                                int(d->ys[k] - y0));
    benchmark::ClobberMemory();
  }
  state.counters["segments"] = double(m - 1);
}
BENCHMARK(BM_DrawAMillionFixTrackAsALine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
