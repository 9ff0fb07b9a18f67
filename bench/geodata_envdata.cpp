// Elevation for one million fixes spread over four ASTER tiles (written here into a temporary
// folder), tile probing and loading included: the annotation run of "Retrieve Environmental
// Data" without its dialogs.
#include "geodata/EnvDataAnnotation.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/vocabulary.h"

#include "../tests/geodata/AsterTileWriter.h"
#include "BenchMemory.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

void BM_AnnotateMillionFixesOverFourTiles(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  for (int lat : {47, 48})
    for (int lon : {8, 9}) {
      tifftest::AsterTileSpec spec;
      spec.lon = lon;
      spec.lat = lat;
      spec.value = [](uint32_t c, uint32_t r) { return int((c + r) % 4000); };
      const std::string id = "N" + std::to_string(lat) + "E00" + std::to_string(lon);
      if (!tifftest::writeBytes(folder + "/ASTGTMV003_" + id + "_dem.tif", tifftest::asterTile(spec))) {
        state.SkipWithError("cannot write the tiles");
        return;
      }
    }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> lon(8.0, 10.0), lat(47.0, 49.0);
  std::vector<std::unique_ptr<GpsData>> fixes;
  const int n = 1000000;
  for (int i = 0; i < n; ++i) fixes.push_back(std::make_unique<GpsData>(GpsData{int64_t(i) * 1000, lon(random), lat(random)}));
  EventSpace space(fixes, "A", "a.csv");
  space.addAuxiliaryData(vocabulary::height, std::vector<char>(size_t(n), 1), std::vector<double>(size_t(n), 1000.0));
  EnvDataParameter parameter;
  parameter.variables_.push_back("ASTER DEM: Elevation (m amsl)");
  for (auto _ : state) {
    auto result = EnvDataAnnotation(folder).annotate(&space, parameter);
    benchmark::DoNotOptimize(result->attributeValues_.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_AnnotateMillionFixesOverFourTiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// A long track across 40 tiles (8 x 5 degrees), visited row by row as a migration would: the
// time and the peak resident memory of one run, tiles read from disk.
void BM_AnnotateTrackOverFortyTiles(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const int lons = 8, lats = 5;
  for (int lat = 40; lat < 40 + lats; ++lat)
    for (int lon = 10; lon < 10 + lons; ++lon) {
      tifftest::AsterTileSpec spec;
      spec.lon = lon;
      spec.lat = lat;
      spec.value = [](uint32_t c, uint32_t r) { return int((c + r) % 4000); };
      const std::string id = "N" + std::to_string(lat) + "E0" + std::to_string(lon);
      if (!tifftest::writeBytes(folder + "/ASTGTMV003_" + id + "_dem.tif", tifftest::asterTile(spec))) {
        state.SkipWithError("cannot write the tiles");
        return;
      }
    }
  std::vector<std::unique_ptr<GpsData>> fixes;
  const int perTile = 5000;
  int64_t t = 0;
  for (int row = 0; row < lats; ++row)
    for (int k = 0; k < lons * perTile; ++k) {
      const double along = double(k) / perTile;  // degrees of longitude from the west edge
      const double lon = 10 + (row % 2 == 0 ? along : lons - 1e-9 - along);
      fixes.push_back(std::make_unique<GpsData>(GpsData{t += 1000, lon, 40 + row + 0.5}));
    }
  const int n = int(fixes.size());
  EventSpace space(fixes, "A", "a.csv");
  space.addAuxiliaryData(vocabulary::height, std::vector<char>(size_t(n), 1), std::vector<double>(size_t(n), 1000.0));
  EnvDataParameter parameter;
  parameter.variables_.push_back("ASTER DEM: Elevation (m amsl)");
  benchmem::startPeakKb();
  for (auto _ : state) {
    auto result = EnvDataAnnotation(folder).annotate(&space, parameter);
    benchmark::DoNotOptimize(result->attributeValues_.size());
  }
  // The process's peak (run this benchmark alone: the peak cannot always be reset, and the
  // writing of the tiles above holds one tile at a time).
  state.counters["peak_rss_MB"] = double(benchmem::peakRssKb()) / 1024.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_AnnotateTrackOverFortyTiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
