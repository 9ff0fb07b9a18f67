// Report pages as the viewer builds them, on one core:
// - the PendSom page over 100,000 bursts of 100 samples with a 10 x 10 model over the
//   application's six default features, beside the segmentation's calculate alone;
// - the Basic Track Statistics page of each of 10 groupings of 100,000 fixes, plus their
//   distance matrix;
// - the PendSom page through its factory, shown five times in one run;
// - the scatter page of one grouping of 1,000,000 fixes with four attributes (shown once and
//   five times) and with ten attributes.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <memory>
#include <vector>

#include "WidgetBenchMain.h"
#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "annotation/TrainedModelUtils.h"
#include "app/AccSegmentationParameters.h"
#include "model/Attribute.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/InCoreProvider.h"
#include "model/vocabulary.h"
#include "reports/ApplyPendSomModelReportGenerator.h"
#include "reports/ReportGeneratorFactories.h"

namespace {

class NoProgress : public BackgroundProgress {
 public:
  bool backgroundProgressCancelled() override { return false; }
  void backgroundProgressSetProgress(int) override {}
  void backgroundProgressSetText(const std::string&) override {}
};

// Bursts of 100 samples at 10 Hz every minute; three behaviours in turn.
std::unique_ptr<BurstSpace> makeBursts(int n) {
  std::vector<BurstData> bursts;
  std::vector<BurstIndexEntry> entries;
  bursts.reserve(size_t(n));
  entries.reserve(size_t(n));
  const int64_t t0 = 1546300800000;
  for (int i = 0; i < n; ++i) {
    std::vector<float> x(100), y(100), z(100);
    const float level = float((i / 7) % 3) * 20.0f;
    for (int s = 0; s < 100; ++s) {
      x[size_t(s)] = level + float(std::sin(s * 0.3 + i)) * (1 + level / 10);
      y[size_t(s)] = float(std::cos(s * 0.2)) * 2;
      z[size_t(s)] = 9.8f + float((s * 7 + i) % 5) * 0.1f * level;
    }
    bursts.emplace_back(t0 + int64_t(i) * 60000, 10.0, 100, x, y, z);
    entries.emplace_back(i, std::streampos(0), bursts.back().timestamp_, 10.0, 100, bursts.back());
  }
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(bursts), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{-100, 100}, "g", "acc.csv");
}

struct PendSomCase {
  QTemporaryDir dir;
  std::unique_ptr<BurstSpace> space = makeBursts(100000);
  QString model = dir.filePath("model.json");
  PendSomCase() {
    // Trained on a small space of the same kind; applied to the large one.
    auto small = makeBursts(3000);
    AccSegmentationCalculator2Input input;
    input.parameters = AccSegmentationParameters::applicationDefaults();
    input.parameters.modelWidth_ = input.parameters.modelHeight_ = 10;
    input.parameters.saveModelAfterTraining_ = true;
    input.parameters.saveModelAfterTrainingFile_ = model.toStdString();
    input.accBurstSpace_ = small.get();
    input.selectedBursts_.assign(3000, 1);
    NoProgress progress;
    AccSegmentationCalculatorSomNative().calculate(input, progress);
  }
};

PendSomCase& pendSomCase() {
  static PendSomCase c;
  return c;
}

void BM_PendSomPage(benchmark::State& state) {
  PendSomCase& c = pendSomCase();
  const ReportDataSource source{"g", nullptr, c.space.get()};
  for (auto _ : state) {
    std::unique_ptr<QWidget> page(ApplyPendSomModelReportGenerator().create(c.model, source));
    benchmark::DoNotOptimize(page.get());
  }
}
BENCHMARK(BM_PendSomPage)->Unit(benchmark::kSecond)->Iterations(1);

void BM_PendSomCalculateOnly(benchmark::State& state) {
  PendSomCase& c = pendSomCase();
  AccSegmentationCalculator2Input input;
  input.parameters.useTrainedModel_ = true;
  input.parameters.useTrainedModelFile_ = c.model.toStdString();
  QFile f(c.model);
  f.open(QIODevice::ReadOnly);
  TrainedModelUtils::updateFromJson(QJsonDocument::fromJson(f.readAll()).object(), input.parameters);
  input.accBurstSpace_ = c.space.get();
  input.selectedBursts_.assign(size_t(c.space->getNumBursts()), 1);
  NoProgress progress;
  for (auto _ : state) {
    AccSegmentationCalculator2Output out = AccSegmentationCalculatorSomNative().calculate(input, progress);
    benchmark::DoNotOptimize(out.annotations.get());
  }
}
BENCHMARK(BM_PendSomCalculateOnly)->Unit(benchmark::kSecond)->Iterations(1);

// A wandering track of `n` fixes a minute apart; `shift` moves it in time and space.
std::unique_ptr<EventSpace> makeTrack(int n, int shift) {
  std::vector<std::unique_ptr<GpsData>> fixes;
  fixes.reserve(size_t(n));
  const int64_t t0 = 1546300800000 + int64_t(shift) * 7000;
  double lon = 8 + shift * 0.01, lat = 47;
  for (int i = 0; i < n; ++i) {
    lon += std::sin(i * 0.013 + shift) * 0.001;
    lat += std::cos(i * 0.017 + shift) * 0.001;
    fixes.push_back(std::make_unique<GpsData>(GpsData{t0 + int64_t(i) * 60000, lon, lat}));
  }
  return std::make_unique<EventSpace>(fixes, "g" + std::to_string(shift), "gps.csv");
}

void BM_TrackStatisticsPagesAndDistanceMatrix(benchmark::State& state) {
  std::vector<std::unique_ptr<EventSpace>> tracks;
  ReportDataSources sources;
  for (int g = 0; g < 10; ++g) {
    tracks.push_back(makeTrack(100000, g));
    sources.sources.push_back({QString::number(g), tracks.back().get(), nullptr});
    sources.timeFilters.push_back({tracks.back()->getFirstTimestamp(), tracks.back()->getLastTimestamp()});
  }
  BasicTrackStatisticsReportGeneratorFactory stats;
  TrackTrackDistancesGeneratorFactory distances;
  for (auto _ : state) {
    for (size_t g = 0; g < sources.sources.size(); ++g) {
      std::unique_ptr<QWidget> page(stats.create(sources.timeFilters[g], sources.sources[g]));
      benchmark::DoNotOptimize(page.get());
    }
    std::unique_ptr<QWidget> matrix(distances.create(sources));
    benchmark::DoNotOptimize(matrix.get());
  }
}
BENCHMARK(BM_TrackStatisticsPagesAndDistanceMatrix)->Unit(benchmark::kSecond)->Iterations(1);

// A track of 1,000,000 fixes with `attributes` auxiliary attributes.
std::unique_ptr<EventSpace> scatterTrack(int attributes) {
  auto track = makeTrack(1000000, 0);
  const DoubleAttribute* all[] = {&vocabulary::speedOverGround, &vocabulary::headingDegree, &vocabulary::height,
                                  &vocabulary::temperature,     &vocabulary::batteryVoltage, &vocabulary::pressure,
                                  &vocabulary::light_level,     &vocabulary::timeToGetFix,   &vocabulary::satelliteCount,
                                  &vocabulary::hdop};
  for (int a = 0; a < attributes; ++a) {
    std::vector<double> v(1000000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(double(i) * 0.001 * (a + 1)) * 100 + a;
    track->addAuxiliaryData(*all[a], std::vector<char>(v.size(), 1), v);
  }
  return track;
}

// The page as the viewer shows it: the first time, then four more times (Previous/Next back
// to it) from the same factory, as one report run does.
void scatterShows(benchmark::State& state, int attributes, int shows) {
  auto track = scatterTrack(attributes);
  const ReportTimeFilter all{track->getFirstTimestamp(), track->getLastTimestamp()};
  const ReportDataSource source{"g", track.get(), nullptr};
  for (auto _ : state) {
    ScatterPlotReportGeneratorFactory scatter;
    for (int i = 0; i < shows; ++i) {
      std::unique_ptr<QWidget> page(scatter.create(all, source));
      benchmark::DoNotOptimize(page.get());
    }
  }
}

void BM_ScatterPageOfAMillionFixes(benchmark::State& state) { scatterShows(state, 4, 1); }
BENCHMARK(BM_ScatterPageOfAMillionFixes)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ScatterPageOfAMillionFixesShownFiveTimes(benchmark::State& state) { scatterShows(state, 4, 5); }
BENCHMARK(BM_ScatterPageOfAMillionFixesShownFiveTimes)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ScatterPageOfAMillionFixesTenAttributes(benchmark::State& state) { scatterShows(state, 10, 1); }
BENCHMARK(BM_ScatterPageOfAMillionFixesTenAttributes)->Unit(benchmark::kSecond)->Iterations(1);

// The PendSom page through its factory, shown five times in one report run.
void BM_PendSomPageShownFiveTimes(benchmark::State& state) {
  PendSomCase& c = pendSomCase();
  const ReportDataSource source{"g", nullptr, c.space.get()};
  for (auto _ : state) {
    ApplyPendSomModelReportGeneratorFactory factory(c.model);
    for (int i = 0; i < 5; ++i) {
      std::unique_ptr<QWidget> page(factory.create({0, 0}, source));
      benchmark::DoNotOptimize(page.get());
    }
  }
}
BENCHMARK(BM_PendSomPageShownFiveTimes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
