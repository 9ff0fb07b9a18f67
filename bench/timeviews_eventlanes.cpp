// Repainting the event view's lanes at 2,000 pixels wide, on the offscreen platform:
//   - 20 lanes over one space of 1 million fixes (every lane walks all fixes), whole data in
//     view and zoomed to a quarter of it;
//   - 20 spaces of 50,000 fixes with one lane each (1 million fixes in all).
// One iteration renders the panel into an image, as a repaint does: of the same view (the
// time marker moved), or of a view dragged by a pixel since the last one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <vector>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/VirtualEventSpace.h"
#include "model/vocabulary.h"
#include "timeviews/EventPaintPanel.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kLaneRows = 40;

const std::vector<const DoubleAttribute*>& twentyAttributes() {
  using namespace vocabulary;
  static const std::vector<const DoubleAttribute*> list = {
      &height,        &temperature,    &temperature_external, &batteryVoltage, &speedOverGround,
      &speedByLocation, &headingDegree, &pressure,           &barometric_height, &barometric_depth,
      &light_level,   &timeToGetFix,   &satelliteCount,       &hdop,           &dop,
      &dbbmmAverageWindowVariance, &ecgSampleInput, &ecgSampleBeat, &ecgBurstBpm, &accOdba};
  return list;
}

// Fixes a minute apart; each attribute a noisy wave with every 20th value invalid.
std::unique_ptr<EventSpace> makeSpace(int fixes, const std::vector<const DoubleAttribute*>& attributes, int seed) {
  std::vector<std::unique_ptr<GpsData>> events;
  events.reserve(size_t(fixes));
  for (int i = 0; i < fixes; ++i)
    events.push_back(std::make_unique<GpsData>(GpsData{1500000000000LL + int64_t(i) * 60000, 8.0, 47.0}));
  auto space = std::make_unique<EventSpace>(events, "bench-" + std::to_string(seed), "bench.csv");
  for (size_t a = 0; a < attributes.size(); ++a) {
    std::vector<double> values(static_cast<size_t>(fixes));
    std::vector<char> valid(static_cast<size_t>(fixes), 1);
    for (int i = 0; i < fixes; ++i) {
      values[size_t(i)] = std::sin(i * 1e-3 * double(a + 1 + seed)) * 100 + double((int64_t(i) * 7919) % 13);
      if (i % 20 == 0) valid[size_t(i)] = 0;
    }
    space->addAuxiliaryData(*attributes[a], std::move(valid), std::move(values));
  }
  return space;
}

// The spaces and the virtual space that lists them; panels point into it, so it stays put.
struct Scene {
  std::vector<std::unique_ptr<EventSpace>> spaces;
  VirtualEventSpace ves;

  void finish() {
    for (auto& s : spaces) ves.eventSpaces_.push_back(s.get());
    ves.rebuild();
  }
};

const Scene& oneSpaceTwentyLanes() {
  static Scene* scene = [] {
    auto* s = new Scene;
    s->spaces.push_back(makeSpace(1000000, twentyAttributes(), 0));
    s->finish();
    return s;
  }();
  return *scene;
}

const Scene& twentySpaces() {
  static Scene* scene = [] {
    auto* s = new Scene;
    for (int i = 0; i < 20; ++i) s->spaces.push_back(makeSpace(50000, {twentyAttributes()[size_t(i)]}, i));
    s->finish();
    return s;
  }();
  return *scene;
}

// 80 lanes: four spaces of 250,000 fixes (1 million in all), twenty attributes each.
const Scene& fourSpacesEightyLanes() {
  static Scene* scene = [] {
    auto* s = new Scene;
    for (int i = 0; i < 4; ++i) s->spaces.push_back(makeSpace(250000, twentyAttributes(), i));
    s->finish();
    return s;
  }();
  return *scene;
}

// A panel 2,000 pixels wide over the whole data, centred; `notches` wheel steps in. With
// `panning` every repaint follows a drag by one more pixel, so no column is as before.
void repaint(benchmark::State& state, const Scene& scene, int notches, int laneRows = kLaneRows,
             bool panning = false, bool resizing = false) {
  VirtualEventSpace ves = scene.ves;
  EventPaintPanel panel(&ves, nullptr);
  panel.resize(kWidth, 20 * laneRows);
  panel.show();  // the first resize event sets the window; zooming comes after it
  panel.virtualEventSpaceChanged();
  panel.scrollTo((ves.startTimestamp_ + ves.endTimestamp_) / 2);
  const QPointF at(kWidth / 2.0, 10);
  for (int i = 0; i < notches; ++i) {
    QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&panel, &e);
  }
  QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
  panel.begin_x_offset_drag();
  int dragged = 0;
  for (auto _ : state) {
    if (panning) panel.dragging_x_offset_drag(++dragged);
    if (resizing) panel.resize(kWidth, 20 * laneRows + (++dragged % 2));
    panel.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["lanes"] = double(panel.getAttributeLanes(panel.height()).size());
  state.counters["visible_ms"] = panel.getTimeWindow();
}

void BM_TwentyLanesOneMillionFixes(benchmark::State& state) { repaint(state, oneSpaceTwentyLanes(), 0); }
BENCHMARK(BM_TwentyLanesOneMillionFixes)->Unit(benchmark::kMillisecond);

// 13 notches in: 0.9^13, about a quarter of the data in view.
void BM_TwentyLanesOneMillionFixesQuarterInView(benchmark::State& state) {
  repaint(state, oneSpaceTwentyLanes(), 13);
}
BENCHMARK(BM_TwentyLanesOneMillionFixesQuarterInView)->Unit(benchmark::kMillisecond);

// 2,000 x 800 pixels, 80 lanes of 10 rows, whole data in view.
void BM_EightyLanesOneMillionFixes(benchmark::State& state) { repaint(state, fourSpacesEightyLanes(), 0, 40); }
BENCHMARK(BM_EightyLanesOneMillionFixes)->Unit(benchmark::kMillisecond);

// The same views repainted while the user drags them along: the columns are sampled anew.
void BM_TwentyLanesOneMillionFixesPanning(benchmark::State& state) {
  repaint(state, oneSpaceTwentyLanes(), 0, kLaneRows, true);
}
BENCHMARK(BM_TwentyLanesOneMillionFixesPanning)->Unit(benchmark::kMillisecond);

void BM_EightyLanesOneMillionFixesPanning(benchmark::State& state) {
  repaint(state, fourSpacesEightyLanes(), 0, 40, true);
}
BENCHMARK(BM_EightyLanesOneMillionFixesPanning)->Unit(benchmark::kMillisecond);

// A repaint after the window grew or shrank by a row: every lane's rows are read anew.
void BM_EightyLanesOneMillionFixesResized(benchmark::State& state) {
  repaint(state, fourSpacesEightyLanes(), 0, 40, false, true);
}
BENCHMARK(BM_EightyLanesOneMillionFixesResized)->Unit(benchmark::kMillisecond);

void BM_TwentySpacesOf50000Fixes(benchmark::State& state) { repaint(state, twentySpaces(), 0); }
BENCHMARK(BM_TwentySpacesOf50000Fixes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
