// "Events in Interval as KML" on a study of 1 million fixes (10 groupings of 100,000, each
// with a height and four more attributes), written to a temporary folder.
//
// BM_KmlWriter: the KML writer of one grouping after the other, as the export action calls
// it, with the process's peak resident memory above the study ("peak_MB").
// BM_KmlExportBehindDialog: the export as the action runs it, its files written by the job
// behind the progress dialog; "gui_stall_ms" is the longest time the GUI thread's event loop
// went without turning (a 5 ms timer's largest gap).
#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "GuiBlockMeter.h"
#include "WidgetBenchMain.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "app/BackgroundProgressDialog.h"
#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "tabular/EventSpaceExportJob.h"
#include "tabular/EventSpaceKMLExporter.h"

namespace {

constexpr int kGroupings = 10;
constexpr int kFixes = 100000;

Attributes g_benchAttributes;
const DoubleAttribute g_a(g_benchAttributes, "eobs:battery-voltage", "battery", "mV", Qt::black);
const DoubleAttribute g_b(g_benchAttributes, "eobs:temperature", "temperature", "C", Qt::black);
const DoubleAttribute g_c(g_benchAttributes, "ground-speed", "speed", "m/s", Qt::black);
const DoubleAttribute g_d(g_benchAttributes, "heading", "heading", "deg", Qt::black);

struct Study {
  std::vector<std::unique_ptr<EventSpace>> spaces;
  Study() {
    for (int g = 0; g < kGroupings; ++g) {
      std::vector<std::unique_ptr<GpsData>> events;
      events.reserve(kFixes);
      std::vector<char> valid(kFixes, 1);
      std::vector<double> height(kFixes), a(kFixes), b(kFixes), c(kFixes), d(kFixes);
      for (int i = 0; i < kFixes; ++i) {
        events.push_back(std::make_unique<GpsData>(
            GpsData{1600000000000LL + i * 300000LL, 10.0 + g * 0.1 + (i % 1000) * 1e-5, 50.0 + (i % 777) * 1e-5}));
        height[size_t(i)] = 100.0 + i % 50;
        a[size_t(i)] = 3600 + i % 100;
        b[size_t(i)] = 20 + i % 10;
        c[size_t(i)] = 0.5 * (i % 9);
        d[size_t(i)] = (i % 3600) * 0.1;
      }
      auto space = std::make_unique<EventSpace>(events, "animal" + std::to_string(g), "bench.csv");
      space->addAuxiliaryData(vocabulary::height, valid, height);
      space->addAuxiliaryData(g_a, valid, a);
      space->addAuxiliaryData(g_b, valid, b);
      space->addAuxiliaryData(g_c, valid, c);
      space->addAuxiliaryData(g_d, valid, d);
      spaces.push_back(std::move(space));
    }
  }
};

Study& study() {
  static Study* s = new Study();
  return *s;
}

const time_range kAll{INT64_MIN, INT64_MAX};

void BM_KmlWriter(benchmark::State& state) {
  Study& s = study();
  QTemporaryDir dir;
  const long base = benchmem::startPeakKb();
  for (auto _ : state) {
    EventSpaceKMLExporter exporter;
    for (int g = 0; g < kGroupings; ++g)
      exporter.doExportGPSAndEvents("animal" + std::to_string(g), *s.spaces[size_t(g)], kAll,
                                    dir.filePath(QString("a%1.kml").arg(g)).toStdString());
  }
  state.counters["peak_MB"] = double(benchmem::peakRssKb() - base) / 1024.0;
  state.counters["fixes_per_s"] = benchmark::Counter(double(state.iterations()) * kGroupings * kFixes,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KmlWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_KmlExportBehindDialog(benchmark::State& state) {
  Study& s = study();
  QTemporaryDir dir;
  const long base = benchmem::startPeakKb();
  double stall = 0;
  for (auto _ : state) {
    EventSpaceKMLExporter exporter;
    std::vector<EventSpaceExportJob::File> files;
    for (int g = 0; g < kGroupings; ++g)
      files.push_back({"animal" + std::to_string(g), s.spaces[size_t(g)].get(), dir.filePath(QString("a%1.kml").arg(g))});
    EventSpaceExportJob job(exporter, std::move(files), kAll);
    GuiBlockMeter meter;
    BackgroundProgressDialog::start(nullptr, &job, 0, EventSpaceExportJob::kProgressMax);
    stall = std::max(stall, meter.stop());
    if (job.cancelled() || job.written().size() != size_t(kGroupings)) state.SkipWithError("the export failed");
  }
  state.counters["peak_MB"] = double(benchmem::peakRssKb() - base) / 1024.0;
  state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(BM_KmlExportBehindDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
