// Elevation for one million fixes spread over four ASTER tiles (written here into a temporary
// folder), tile probing and loading included: the annotation run of "Retrieve Environmental
// Data" without its dialogs.
#include "geodata/EnvDataAnnotation.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/vocabulary.h"

#include "../tests/geodata/AsterTileWriter.h"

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

}  // namespace

BENCHMARK_MAIN();
