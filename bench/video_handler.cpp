// The mpv command handler waiting for slow answers: 50 commands, each answered by the stand-in
// player after 50 ms. The figure is the handler thread's CPU time as a share of the wall time
// ("cpu_percent"); waiting in the event loop keeps it low, spinning would make it ~100.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <ctime>

#include "WidgetBenchMain.h"
#include "video/MpvProcess.h"

static void BM_HandlerWaitsForSlowAnswers(benchmark::State& state) {
  qputenv("PENDROVA_MPV_STANDIN", "delay=50");
  MpvCommandHandler handler(nullptr, QStringLiteral(PENDROVA_MPV_STANDIN));
  QSignalSpy ready(&handler, &AbstractMediaControl::connectionReady);
  handler.connectMpv();
  if (!handler.ready() && !ready.wait(10000)) {
    state.SkipWithError("the stand-in player did not connect");
    return;
  }
  double cpuMs = 0, wallMs = 0;
  int failed = 0;
  for (auto _ : state) {
    const std::clock_t cpu0 = std::clock();
    QElapsedTimer wall;
    wall.start();
    const size_t first = handler.commands().size();
    for (int i = 0; i < 50; ++i) handler.setSpeedCorrection(1.0);
    cpuMs += double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
    wallMs += double(wall.elapsed());
    for (size_t i = first; i < handler.commands().size(); ++i)
      failed += handler.commands()[i]->getState() != MpvCommand::SUCCEEDED;
  }
  state.counters["cpu_percent"] = wallMs > 0 ? 100.0 * cpuMs / wallMs : 0;
  state.counters["failed_commands"] = failed;
  qunsetenv("PENDROVA_MPV_STANDIN");
}
BENCHMARK(BM_HandlerWaitsForSlowAnswers)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
