// The Movebank data path against the loopback stand-in: one million GPS rows streamed and
// saved, an update over them (the scan for the newest update time and 100,000 appended rows),
// and a 1 GB answer streamed to disk. Throughput and the peak memory above the start.
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstring>

#include "WidgetBenchMain.h"
#include "loading/StudyInterfaces.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/mb_connector.h"
#include "movebank/mb_rest_request_builder.h"
#include "tests/common/MovebankStandIn.h"

#include "bench/BenchMemory.h"

namespace {
using benchmem::peakRssKb;
using benchmem::startPeakKb;
using benchmem::statusKb;
// The header and the single row are the units of every size here: answer sizes are the header plus
// a count of kRow copies, and the update file is built the same way.
const QByteArray kHeader =
    "location_lat,location_long,timestamp,update_ts,visible,gps_fix_type,gps_satellite_count,gps_hdop,heading,ground_speed,height_above_ellipsoid,external_temperature,battery_charge_percent,tag_voltage,event_id,tag_id,study_id,sensor_type_id,tag_local_identifier,individual_local_identifier,individual_taxon_canonical_name\n";
const QByteArray kRow =
    "52.5123456,13.4012345,2019-04-02 06:00:00.000,2019-04-03 01:12:44.120,true,3D,9,1.2,350.5,12.3,412.1,-0.5,95.0,3.71,123456789012,4001,1001,653,T4001,I4001,Ciconia ciconia\n";

class NoLoader : public IStartProgessLoader {
 public:
  void startProgressLoaderMbStudy(GeneralDataEntity) override {}
};



struct Setup {
  MovebankStandIn standIn;
  QNetworkAccessManager nam;
  NoLoader loader;
  std::string base = standIn.baseUrl();
  QTemporaryDir dir;
};

void BM_StreamAndSaveMillionGpsRows(benchmark::State& state) {
  Setup s;
  // The answer is sized to the header plus a million rows, and the same figure feeds
  // SetBytesProcessed below.
  s.standIn.generatedEventBytes = kHeader.size() + 1000000 * kRow.size();
  // The baseline is taken before any iteration, so the peak counter covers every run of the loop.
  const long before = startPeakKb();
  mb_download_parameters p;
  // All iterations save to the same target path, with overwrite_existing set.
  p.overwrite_existing = true;
  const std::string target = (s.dir.path() + "/gps.csv").toStdString();
  for (auto _ : state) {
    // A new connector per iteration, so no state from the previous download is reused.
    mb_connector c(s.loader, s.nam, s.base, nullptr);
    const std::string saved =
        c.download_mbstudy_data_streamed(1, 653, 7, -1, -1, {"a"}, "Save GPS data", target, p, mb_connector::REPLACE);
    // An empty returned path is taken as a failed save.
    if (saved.empty()) state.SkipWithError("not saved");
  }
  state.SetBytesProcessed(state.iterations() * s.standIn.generatedEventBytes);
  state.counters["peak_rss_above_start_MB"] = double(peakRssKb() - before) / 1024.0;
}
BENCHMARK(BM_StreamAndSaveMillionGpsRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UpdateOverMillionRows(benchmark::State& state) {
  Setup s;
  const QString gps = s.dir.path() + "/gps.csv";
  // The million-row gps.csv is kept in memory and written out again before each iteration, outside
  // the timing, so every update scans the same file rather than one the previous iteration
  // appended to.
  QByteArray base = kHeader + kRow.repeated(1000000);
  const long before = startPeakKb();
  mb_download_parameters p;
  p.overwrite_existing = true;
  p.download_updates = true;
  // Only study 1 with sensor type 653 gets attributes, matching the comment below about GPS.
  s.standIn.attributes[{1, 653}] = {"location_lat", "location_long", "timestamp", "update_ts"};
  // The update's answer is 100,000 rows.
  s.standIn.generatedEventBytes = kHeader.size() + 100000 * kRow.size();
  for (auto _ : state) {
    state.PauseTiming();
    {
      QFile f(gps);
      f.open(QIODevice::WriteOnly | QIODevice::Truncate);
      f.write(base);
    }
    state.ResumeTiming();
    mb_connector c(s.loader, s.nam, s.base, nullptr);
    c.login_accepted("", "");
    // Only GPS has attributes: the update scans gps.csv and appends the new rows.
    if (!c.download_events_for_all_sensor_types(movebank_study("S", 1, 0, 0), 7, -1, -1, s.dir.path(), p))
      state.SkipWithError("update failed");
  }
  // Counts both the scanned file and the appended answer.
  state.SetBytesProcessed(state.iterations() * (base.size() + s.standIn.generatedEventBytes));
  base.clear();
  base.squeeze();
  state.counters["peak_rss_above_start_MB"] = double(peakRssKb() - before) / 1024.0;
}
BENCHMARK(BM_UpdateOverMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StreamOneGigabyte(benchmark::State& state) {
  Setup s;
  // 1 << 30 = 1,073,741,824 bytes.
  s.standIn.generatedEventBytes = qint64(1) << 30;
  const long before = startPeakKb();
  for (auto _ : state) {
    mb_connector c(s.loader, s.nam, s.base, nullptr);
    QFile file(s.dir.path() + "/big.csv");
    QNetworkRequest request = mb_rest_request_builder(s.base, "", "").request_data_from_mb(1, 653, {"a"}, 7, -1, -1, {});
    // The reply writes into the file; a null reply counts as failure, and the file is removed each
    // iteration so only one copy is ever on disk.
    QNetworkReply* reply = c.sendStreamRequest(request, &file, "");
    if (!reply) state.SkipWithError("stream failed");
    delete reply;
    QFile::remove(file.fileName());
  }
  state.SetBytesProcessed(state.iterations() * s.standIn.generatedEventBytes);
  state.counters["peak_rss_above_start_MB"] = double(peakRssKb() - before) / 1024.0;
}
// A single run, and UseRealTime reports wall-clock time, which includes time spent waiting rather
// than computing.
BENCHMARK(BM_StreamOneGigabyte)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}  // namespace

// Runs the registered benchmarks through runWidgetBenchmarks.
int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
