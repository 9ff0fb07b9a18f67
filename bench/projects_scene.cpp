// Opening a cloud scene of 100 tracks with a million fixes each (only the indexes are read and
// the points mapped), and the candidate point range of an hour within one track.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "projects/PendrovaCloudStudy.h"
#include "tests/projects/SceneWriter.h"

namespace {

constexpr int kTracks = 100;
constexpr int kFixes = 1000000;
constexpr int64_t kT0 = 1500000000000LL;

const QString& scene() {
  static QTemporaryDir dir(QDir::tempPath() + "/bench-scene-XXXXXX");
  static bool written = false;
  if (!written) {
    std::vector<scenetest::GroupingRow> rows;
    for (int i = 0; i < kTracks; ++i) rows.push_back({std::to_string(i), "a" + std::to_string(i), "t", "", "k" + std::to_string(i), kFixes});
    scenetest::writeGroupings(dir.path(), rows);
    // Latitudes from -20 to 30: every fix on the world.
    const auto fixes = scenetest::line(kT0, kFixes, 10.0, -20.0);
    for (int i = 0; i < kTracks; ++i) scenetest::writeTrack(dir.path(), "k" + std::to_string(i), fixes);
    written = true;
  }
  static const QString path = dir.path();
  return path;
}

void BM_OpenScene(benchmark::State& state) {
  const std::string path = scene().toStdString();
  for (auto _ : state) {
    PendrovaCloudStudy study(path);
    benchmark::DoNotOptimize(study.bakedTracks().size());
  }
}
BENCHMARK(BM_OpenScene)->Unit(benchmark::kMillisecond);

void BM_CandidateRangeOfAnHour(benchmark::State& state) {
  PendrovaCloudStudy study(scene().toStdString());
  const BakedIndex& index = study.bakedTracks().front()->index();
  int64_t t = kT0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(candidatePointRange(index, t, t + 3600000));
    t = kT0 + (t - kT0 + 7919 * 60000) % (int64_t(kFixes) * 60000);
  }
}
BENCHMARK(BM_CandidateRangeOfAnHour);

}  // namespace

BENCHMARK_MAIN();
