// Reading speed of a Movebank-style study CSV: read, split and bind the fields a study
// loader reads per row. The file is generated once (size from PENDROVA_BENCH_CSV_MB,
// default 1024) in a temporary folder. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tabular/CsvReader.h"
#include "tabular/SynonymManager.h"

namespace {

// Writes the header of 24 columns, then rows until at least targetBytes bytes of rows are written,
// so the file ends up to one row past the target; the header is not counted. Row i takes its
// second of day from i % 86400 and its day from 1 + i / 86400 % 28; row 90000, for example, gets
// day 2 at 01:00:00. Longitude repeats every 1000 rows and latitude every 777, and the
// manually-marked-outlier field is always left empty.
std::string makeStudyFile(const std::string& dir, int64_t targetBytes) {
  const std::string path = dir + "/study.csv";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(
      "event-id,visible,timestamp,location-long,location-lat,eobs:battery-voltage,"
      "eobs:fix-battery-voltage,eobs:horizontal-accuracy-estimate,eobs:key-bin-checksum,"
      "eobs:speed-accuracy-estimate,eobs:start-timestamp,eobs:status,eobs:temperature,"
      "eobs:type-of-fix,eobs:used-time-to-get-fix,ground-speed,heading,height-above-ellipsoid,"
      "manually-marked-outlier,sensor-type,individual-taxon-canonical-name,tag-local-identifier,"
      "individual-local-identifier,study-name\r\n",
      f);
  int64_t written = 0;
  char line[512];
  for (int64_t i = 0; written < targetBytes; ++i) {
    const int sec = static_cast<int>(i % 86400);
    const int n = std::snprintf(
        line, sizeof line,
        "%lld,true,2011-02-%02d %02d:%02d:%02d.000,%.7f,%.7f,%d,%d,%.2f,%lld,%.2f,"
        "2011-02-%02d %02d:%02d:%02d.000,\"A\",%d,3,%d,%.2f,%.1f,%.3f,,\"gps\","
        "\"Martes pennanti\",\"%d\",\"F%d\",\"Martes pennanti LaPoint New York\"\r\n",
        static_cast<long long>(170635808 + i), 1 + static_cast<int>(i / 86400 % 28), sec / 3600,
        sec / 60 % 60, sec % 60, -73.9 + (i % 1000) * 1e-5, 44.1 + (i % 777) * 1e-5,
        3600 + static_cast<int>(i % 100), 3500, 12.5, static_cast<long long>(3717396718LL + i),
        1.25, 1 + static_cast<int>(i / 86400 % 28), sec / 3600, sec / 60 % 60, sec % 60,
        20 + static_cast<int>(i % 10), 50 + static_cast<int>(i % 70), 0.5 * (i % 9),
        (i % 3600) * 0.1, 100.0 + (i % 50), 1072 + static_cast<int>(i % 8),
        1 + static_cast<int>(i % 8));
    // snprintf returns the row's length without the terminating zero, so fwrite writes exactly the
    // row and `written` grows by that length.
    std::fwrite(line, 1, static_cast<size_t>(n), f);
    written += n;
  }
  std::fclose(f);
  return path;
}

// The temporary folder lives as long as the fixture and takes the generated file with it when
// removed.
struct Fixture {
  QTemporaryDir dir;
  std::string path;
  Fixture() {
    const char* mb = std::getenv("PENDROVA_BENCH_CSV_MB");
    // The variable gives mebibytes, so the default of 1024 makes a 1 GiB file; a value that atoll
    // reads as 0 leaves only the header, because the row loop needs written < targetBytes.
    const int64_t size = (mb ? std::atoll(mb) : 1024) * 1024 * 1024;
    path = makeStudyFile(dir.path().toStdString(), size);
  }
};

// Built on first use, which comes before each benchmark's timed loop, so file generation is never
// timed and happens once per process.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// These names use underscores while the header uses hyphens and colons, so each is bound through
// the synonym table; accelerations_start_timestamp has no header column of that spelling.
const char* const kFields[] = {
    "timestamp", "location_long", "location_lat", "eobs_battery_voltage", "eobs_status",
    "eobs_temperature", "eobs_type_of_fix", "ground_speed", "heading", "height_above_ellipsoid",
    "manually_marked_outlier", "sensor_type", "tag_local_identifier",
    "individual_local_identifier", "accelerations_start_timestamp"};

// Run with two reader types that must offer the same constructor from a path, nextLine,
// getCurrentSplitter, getCurrentLine and getFileSize.
template <typename Reader>
void BM_ReadSplitBind(benchmark::State& state) {
  const std::string& path = fixture().path;
  const auto table = CSVFieldDefaults::createDefaultSynonymManager();
  int64_t bytes = 0;
  size_t sum = 0;
  for (auto _ : state) {
    Reader reader(path);
    std::vector<CsvField2> fields;
    for (const char* f : kFields) fields.push_back(table->createCsvField(reader, f));
    std::string scratch;
    // Both references are taken once, before the first nextLine, and read after every call, so
    // this relies on them following the reader's current row.
    const StringSplitter& splitter = *reader.getCurrentSplitter();
    const std::string& line = reader.getCurrentLine();
    while (reader.nextLine()) {
      // Summing the view sizes gives the loop a result, so the binding work cannot be dropped.
      for (const CsvField2& f : fields) sum += f.getView(splitter, line, scratch).size();
    }
    // Adds the whole file size each pass; with three passes over 1 GiB that makes 3 GiB, which
    // SetBytesProcessed turns into bytes per second.
    bytes += static_cast<int64_t>(reader.getFileSize());
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(bytes);
}

BENCHMARK_TEMPLATE(BM_ReadSplitBind, CsvReader)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(BM_ReadSplitBind, CsvReaderStdCFileStream)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Reading and splitting only, no field binding.
void BM_ReadSplit(benchmark::State& state) {
  const std::string& path = fixture().path;
  int64_t bytes = 0;
  size_t lines = 0;
  for (auto _ : state) {
    CsvReader reader(path);
    while (reader.nextLine()) ++lines;
    // Counted the same way as in the bound version, so the two rates compare directly.
    bytes += static_cast<int64_t>(reader.getFileSize());
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
