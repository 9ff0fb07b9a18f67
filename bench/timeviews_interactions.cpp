// Interaction episodes of 100 tracks (4,950 pairs) of 10,000 fixes each, one fix every five
// minutes at the same times, as the episode dialog's run detects them with the default
// limits (30 s time slip, 10 m, 600 s between close approaches). The animals roam a shared
// area of a few kilometres, so close approaches happen but most pairs of fixes are far apart.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "timeviews/LocalEpisodeRun.h"

namespace {

constexpr int kTracks = 100;
constexpr int kFixes = 10000;

void BM_InteractionEpisodesOf100Tracks(benchmark::State& state) {
  std::vector<std::unique_ptr<EventSpace>> spaces;
  std::vector<const EventSpace*> tracks;
  for (int i = 0; i < kTracks; ++i) {
    std::mt19937 rng(unsigned(17 + i));
    std::normal_distribution<double> step(0.0, 0.0003);
    double lon = 10 + 0.0002 * (i % 10), lat = 50 + 0.0002 * (i / 10);
    std::vector<std::unique_ptr<GpsData>> events;
    events.reserve(kFixes);
    for (int k = 0; k < kFixes; ++k) {
      // Held within the area: a step back towards the centre when it strays.
      lon += step(rng) - 0.01 * (lon - 10.001);
      lat += step(rng) - 0.01 * (lat - 50.001);
      events.push_back(std::make_unique<GpsData>(GpsData{1600000000000LL + int64_t(k) * 300000, lon, lat}));
    }
    spaces.push_back(std::make_unique<EventSpace>(events, "animal" + std::to_string(100 + i), "bench.csv"));
    tracks.push_back(spaces.back().get());
  }
  LocalEpisodeParameter p;
  p.spatialEpisodeEnabled_ = false;
  p.interactionEpisodeEnabled_ = true;
  size_t episodes = 0;
  for (auto _ : state) {
    const EpisodeResult result = detectEpisodes(p, tracks);
    episodes = 0;
    for (const auto& [name, items] : result) episodes += items.size();
  }
  state.counters["episodes"] = double(episodes);
}
BENCHMARK(BM_InteractionEpisodesOf100Tracks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
