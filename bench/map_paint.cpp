// Frames of the map at 1920 x 1080 painted into an image, as the widget's paint event paints
// them: a study read through the real study track data source and drawn by the real track
// layer, over a tiled base layer that blits already decoded 256-pixel tiles (a base layer's
// paint once its tiles are in memory), with the scale bar, the logo and the watermark check.
//
// Two studies of 1 million fixes each:
//  - small_walks: 20 animals with 50,000 fixes each, a minute apart, random walks of about
//    100 m per fix side by side, made in memory;
//  - movebank_1M: a Movebank CSV export with the e-obs attribute columns, 10 animals of
//    100,000 fixes five minutes apart, each a random walk of uniform steps up to 0.001
//    degrees in longitude and latitude, the animals' starts 0.1 degrees apart, written to a
//    temporary folder and opened through the real loader.
//
// Timed: panning at the study's fit level, repaints with the tracks coloured by timestamp and
// with a selection covering every fix, the first paint after a zoom step (draw data of a new
// level) and the first paint of the opened study at its fit level (no draw data at all).
#include <benchmark/benchmark.h>

#include "WidgetBenchMain.h"

#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/StudyInterfaces.h"
#include "loading/mbstudy.h"
#include "map/ILayerRef.h"
#include "map/MapTrackDataSourceLayerPendrovaImpl.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/OptimizedDrawData.h"
#include "map/map_widget.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"
#include "model/EventSpace.h"
#include "tabular/SynonymManager.h"
#include "timeviews/time_widget.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTracks = 20;
constexpr int kFixesPerTrack = 50000;
constexpr int64_t kMinute = 60000;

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

class AllEnabled : public IStudies {
 public:
  bool isSensorEnabled(const Identity&) override { return true; }
  QColor getSensorColor(Identity identity) override { return QColor::fromHsv(int(identity.value() * 37 % 360), 255, 200); }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

// Twenty random walks of about 100 m per fix, one fix a minute, side by side in central Europe.
std::unique_ptr<mbstudy> smallWalks() {
  StudyMaps maps;
  for (int i = 0; i < kTracks; ++i) {
    std::mt19937 rng(unsigned(7 + i));
    std::normal_distribution<double> step(0.0, 0.001);
    double lon = 10.0 + 0.04 * (i % 5), lat = 50.0 + 0.03 * (i / 5);
    std::vector<std::unique_ptr<GpsData>> events;
    events.reserve(kFixesPerTrack);
    for (int k = 0; k < kFixesPerTrack; ++k) {
      lon += step(rng);
      lat += step(rng);
      events.push_back(std::make_unique<GpsData>(GpsData{1600000000000LL + k * kMinute, lon, lat}));
    }
    const std::string name = "animal" + std::to_string(100 + i);
    maps.event_spaces[name] = std::make_unique<EventSpace>(events, name, "bench.csv");
  }
  return std::make_unique<mbstudy>(std::move(maps));
}

constexpr int kExportAnimals = 10;
constexpr int kExportFixes = 100000;
constexpr int64_t kExportStep = 5 * kMinute;

class NoProgress : public ILoaderProgress {
 public:
  bool loaderProgressCancelled() override { return false; }
  void loaderProgressSetProgress(int) override {}
  void loaderProgressSetText(const std::string&) override {}
};

// The Movebank export, written as the platform writes its CSV files (one animal after the
// other), then read by the study loader.
std::unique_ptr<mbstudy> movebankExport(const QString& folder) {
  const std::string path = (folder + "/movebank-1M.csv").toStdString();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(
      "event-id,visible,timestamp,location-long,location-lat,eobs:battery-voltage,eobs:fix-battery-voltage,"
      "eobs:horizontal-accuracy-estimate,eobs:key-bin-checksum,eobs:speed-accuracy-estimate,eobs:start-timestamp,"
      "eobs:status,eobs:temperature,eobs:type-of-fix,eobs:used-time-to-get-fix,ground-speed,heading,"
      "height-above-ellipsoid,sensor-type,individual-taxon-canonical-name,tag-local-identifier,"
      "individual-local-identifier,study-name\n",
      f);
  int64_t id = 1000000;
  for (int a = 0; a < kExportAnimals; ++a) {
    std::mt19937 rng(unsigned(1000 + a));
    std::uniform_real_distribution<double> step(-0.001, 0.001);
    double lon = 8.0 + 0.1 * a, lat = 47.5;
    for (int k = 0; k < kExportFixes; ++k) {
      lon += step(rng);
      lat += step(rng);
      const int64_t t = 1577836800000LL + k * kExportStep;  // from 2020-01-01
      const QDateTime when = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
      const QByteArray stamp = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
      const QByteArray start = when.addSecs(-40).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
      std::fprintf(f,
                   "%lld,true,%s,%.7f,%.7f,%d,%d,%.2f,%lld,%.2f,%s,A,%d,3,%d,%.2f,%.1f,%.1f,gps,Ciconia ciconia,%d,"
                   "Stork %d,White storks (bench)\n",
                   static_cast<long long>(id++), stamp.constData(), lon, lat, 3600 + k % 150, 3500 + k % 120,
                   2.0 + (k % 40) * 0.25, static_cast<long long>(100000 + (k * 7919) % 900000), 0.5 + (k % 9) * 0.1,
                   start.constData(), 15 + k % 20, 20 + k % 60, (k % 300) * 0.05, (k % 3600) * 0.1,
                   300.0 + (k % 500) * 0.2, 4700 + a, a + 1);
    }
  }
  std::fclose(f);
  auto loader = std::make_unique<LoaderMbstudy>();
  static const std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters parameters;
  parameters.synonymManager_ = synonyms.get();
  NoProgress progress;
  std::FILE* quiet = std::freopen("/dev/null", "w", stderr);  // the loader traces every grouping
  loader->loadMbStudy(parameters, path, progress, "", "");
  (void)quiet;
  return std::make_unique<mbstudy>(std::move(loader));
}

time_range timeRangeOf(const mbstudy& study) {
  time_range r{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  for (const std::string& name : study.grouping_names)
    if (const EventSpace* space = study.get_event_space(name))
      for (int i = 0; i < space->getNumEvents(); ++i) {
        r.min = std::min(r.min, space->getEvent(i).timestamp);
        r.max = std::max(r.max, space->getEvent(i).timestamp);
      }
  return r;
}

void setTimeWindow(time_widget& hub, qint64 window) {
  auto* box = hub.findChild<QComboBox*>(QStringLiteral("comboBox_time_window"));
  box->setCurrentIndex(box->findData(QVariant::fromValue<qint64>(window)));
}

struct Env {
  explicit Env(std::unique_ptr<mbstudy> s) : study(std::move(s)) { init(); }
  QTemporaryDir dir;
  QNetworkAccessManager network;
  tile_cache cache{QDir(dir.path())};
  tile_manager tiles{network, cache};
  map_widget map{tiles};
  CachedTilesLayer base;
  AllEnabled studies;
  MapTrackSettings settings;
  std::unique_ptr<mbstudy> study;
  MapTrackDataSourceMbStudySmoothingImpl source{*study, &studies, &settings};
  time_widget hub{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
  std::unique_ptr<ILayerRef> trackLayer;
  QImage frame{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  int fitLevel = 0;
  int64_t cx = 0;
  int64_t cy = 0;

  void init() {
    map.resize(kWidth, kHeight);
    map.setBaseLayer(base);
    hub.setStartTimeAndEndTime(timeRangeOf(*study));
    setTimeWindow(hub, std::numeric_limits<qint64>::max());
    trackLayer = make_layer_ref(map, std::make_unique<MapTrackDataSourceLayerPendrovaImpl>(&source, &hub));
    map.fit_to(study->get_bounding_box_for_all_event_spaces());
    fitLevel = map.getLevel();
    cx = map.getCenterX();
    cy = map.getCenterY();
  }

  void reset(ColorTrackBy colouring, bool selectAll) {
    source.setColorTrackBy(colouring);
    if (selectAll)
      hub.receive_time_selection_range(nullptr, {time_range{std::numeric_limits<int64_t>::min() / 2,
                                                            std::numeric_limits<int64_t>::max() / 2}});
    else
      hub.receive_time_selection_range(nullptr, {});
    map.set_level(fitLevel);
    map.setCenter(cx, cy);
  }

  void paint() {
    QPainter p(&frame);
    map.paintMap(p);
  }
};

Env& smallWalksEnv() {
  static Env* e = new Env(smallWalks());
  return *e;
}

Env& movebankEnv() {
  static QTemporaryDir* folder = new QTemporaryDir();
  static Env* e = new Env(movebankExport(folder->path()));
  return *e;
}

using EnvOf = Env& (*)();

void fpsCounter(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PanFrame1080p(benchmark::State& state, EnvOf env) {
  Env& e = env();
  e.reset(ColorDefault, false);
  e.paint();
  int i = 0;
  for (auto _ : state) {
    // A circle of 300 pixels around the fit view, 3 degrees per frame.
    const double a = (i++ % 120) * 3.0 * M_PI / 180.0;
    e.map.setCenter(e.cx + int64_t(300 * std::cos(a)), e.cy + int64_t(300 * std::sin(a)));
    e.paint();
  }
  fpsCounter(state);
}
BENCHMARK_CAPTURE(BM_PanFrame1080p, small_walks, smallWalksEnv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PanFrame1080p, movebank_1M, movebankEnv)->Unit(benchmark::kMillisecond);

// "Color Tracks by" Timestamp, Complete Track: lines and a coloured dot per visible fix.
void BM_RepaintColouredByTimestamp(benchmark::State& state, EnvOf env) {
  Env& e = env();
  e.reset(ColorTimestamp, false);
  e.paint();
  for (auto _ : state) e.paint();
  fpsCounter(state);
}
BENCHMARK_CAPTURE(BM_RepaintColouredByTimestamp, small_walks, smallWalksEnv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepaintColouredByTimestamp, movebank_1M, movebankEnv)->Unit(benchmark::kMillisecond);

void BM_RepaintSelectionOfEveryFix(benchmark::State& state, EnvOf env) {
  Env& e = env();
  e.reset(ColorDefault, true);
  e.paint();
  for (auto _ : state) e.paint();
  e.reset(ColorDefault, false);
  fpsCounter(state);
}
BENCHMARK_CAPTURE(BM_RepaintSelectionOfEveryFix, small_walks, smallWalksEnv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepaintSelectionOfEveryFix, movebank_1M, movebankEnv)->Unit(benchmark::kMillisecond);

// One step deeper from the fit level with the fit level's draw data kept.
void BM_FirstPaintAfterZoomStep(benchmark::State& state, EnvOf env) {
  Env& e = env();
  e.reset(ColorDefault, false);
  for (auto _ : state) {
    state.PauseTiming();
    OptimizedDrawDataCache::global().clear();
    e.map.set_level(e.fitLevel);
    e.map.setCenter(e.cx, e.cy);
    e.paint();
    state.ResumeTiming();
    e.map.increase_level();
    e.paint();
  }
}
BENCHMARK_CAPTURE(BM_FirstPaintAfterZoomStep, small_walks, smallWalksEnv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPaintAfterZoomStep, movebank_1M, movebankEnv)->Unit(benchmark::kMillisecond);

void BM_FirstPaintOfOpenedStudyAtFitLevel(benchmark::State& state, EnvOf env) {
  Env& e = env();
  e.reset(ColorDefault, false);
  for (auto _ : state) {
    state.PauseTiming();
    OptimizedDrawDataCache::global().clear();
    state.ResumeTiming();
    e.paint();
  }
}
BENCHMARK_CAPTURE(BM_FirstPaintOfOpenedStudyAtFitLevel, small_walks, smallWalksEnv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPaintOfOpenedStudyAtFitLevel, movebank_1M, movebankEnv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
