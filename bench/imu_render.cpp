// One paint of the IMU preview with the tag mesh at 1000 x 1000: every orientation update of
// the burst view repaints it.
#include <benchmark/benchmark.h>

#include <QImage>

#include "WidgetBenchMain.h"
#include "app/settings.h"
#include "imu/ImuPreviewWidget.h"
#include "resources/PendrovaResources.h"

namespace {

void BM_PreviewPaintTag1000(benchmark::State& state) {
  initPendrovaResources();
  settings().setIMURenderType(settings::IMU_TAG);
  settings().setIMUShowGround(true);
  ImuPreviewWidget preview;
  preview.resize(1000, 1000);
  QImage image(preview.size(), QImage::Format_ARGB32_Premultiplied);
  double angle = 0;
  preview.setOrientation(0.2, 0.3, 0.4);
  preview.render(&image);  // loads the mesh once
  for (auto _ : state) {
    angle += 0.01;
    preview.setOrientation(0.2 + angle, 0.3, 0.4 - angle);
    preview.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_PreviewPaintTag1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
