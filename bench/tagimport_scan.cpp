// The import job's scan of a large decoded acceleration file (SHA-256, line count and time
// span; PENDROVA_BENCH_EOBS_MB, default 1024), and the archive browser's timeline repainting a
// tag of 2,000 files.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "WidgetBenchMain.h"
#include "tagimport/EobsArchiveBrowserDialog.h"
#include "tagimport/EobsImporterRunnable.h"

namespace {

// A value that atoll reads as 0 gives a target of 0 and a file with only its header.
int64_t targetBytes() {
  const char* mb = std::getenv("PENDROVA_BENCH_EOBS_MB");
  return (mb ? std::atoll(mb) : 1024) * 1024 * 1024;
}

// Writes one decoded acceleration file into an output folder before timing, then times only the
// scan that ImportContext runs over that folder.
void BM_ScanDecodedAccFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString output = dir.path() + QStringLiteral("/output");
  QDir().mkpath(output);
  FILE* f = std::fopen((output + QStringLiteral("/tag4711_acc.csv")).toUtf8().constData(), "wb");
  std::fputs("start-timestamp,tag-local-identifier,eobs:acceleration-axes,eobs:acceleration-sampling-frequency-per-axis,"
             "eobs:accelerations-raw,data-decoding-software\n", f);
  std::string raw;
  // The same 120 space-separated raw values go into every row.
  for (int i = 0; i < 120; ++i) raw += (i ? " " : "") + std::to_string(1900 + i % 300);
  int64_t written = 0;
  const int64_t target = targetBytes();
  for (int64_t i = 0; written < target; ++i) {
    // One row a minute; the month comes from whole 28-day blocks, so row 40320 (s = 2419200) falls
    // on month 2, day 1.
    const int64_t s = i * 60;
    written += std::fprintf(f, "2020-%02d-%02d %02d:%02d:%02d.000,4711,XYZ,20,%s,17\n", int(1 + s / 2419200 % 12),
                            int(1 + s / 86400 % 28), int(s / 3600 % 24), int(s / 60 % 60), int(s % 60), raw.c_str());
  }
  std::fclose(f);
  for (auto _ : state) {
    ImportContext ctx{QString(), QString(), output, {}};
    ctx.scanExtractedFiles();
    benchmark::DoNotOptimize(ctx.extractedFiles.size());
  }
  // written counts data rows only, not the header, and is multiplied by the single iteration.
  state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_ScanDecodedAccFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Types cycle through acc, gps and magnetic, so each group of three files shares one start; files
// 0 to 2 start on day 0 and end on day 5, while files 3 to 5 start on day 3.
std::vector<EobsTagFile> manyFiles(int n) {
  std::vector<EobsTagFile> files;
  const char* types[] = {"acc", "gps", "magnetic"};
  for (int i = 0; i < n; ++i) {
    EobsTagFile f;
    f.second.type = QString::fromLatin1(types[i % 3]);
    f.second.lineCount = 100;
    // Read-outs every 3 days covering 5 days: each overlaps its neighbours.
    f.second.startTimestamp = 1577836800000LL + int64_t(i / 3) * 3 * 86400000LL;
    f.second.endTimestamp = f.second.startTimestamp + 5 * 86400000LL;
    files.push_back(f);
  }
  return files;
}

void BM_TimelineSetModel(benchmark::State& state) {
  const auto files = manyFiles(2000);
  // Never resized or shown, so only the model update is timed.
  TagTimelinePaintPanel panel;
  for (auto _ : state) panel.setModel(files);
}
BENCHMARK(BM_TimelineSetModel)->Unit(benchmark::kMillisecond);

void BM_TimelineRepaint(benchmark::State& state) {
  TagTimelinePaintPanel panel;
  panel.resize(1000, 200);
  panel.setModel(manyFiles(2000));
  // Same size as the panel, and reused by every render.
  QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    panel.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_TimelineRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
