// Colouring the NDVI and chlorophyll tiles of one view: 35 tiles (a 1600 x 1000 map) of
// generated 16-bit grids. A playback step blends every tile of the view anew for the new
// time; NDVI after its last month colours one slice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "FixedStudyTime.h"
#include "loading/StudyTimeControl.h"
#include "map/EnvironmentBaseLayers.h"

namespace {

constexpr int kTiles = 35;

// A smooth field with noise, in the coded range of each product.
std::vector<array2d<uint16_t>> grids(unsigned seed, int lo, int hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-200, 200);
  std::vector<array2d<uint16_t>> out;
  for (int t = 0; t < kTiles; ++t) {
    array2d<uint16_t> g(256, 256);
    for (int r = 0; r < 256; ++r)
      for (int c = 0; c < 256; ++c) {
        const int v = lo + (hi - lo) * ((c + r + 7 * t) % 512) / 512 + noise(rng);
        g.data()[size_t(c + r * 256)] = uint16_t(std::clamp(v, 0, 65535));
      }
    out.push_back(std::move(g));
  }
  return out;
}

void BM_NdviPlaybackStepBlend(benchmark::State& state) {
  const auto a = grids(1, 0, 27000), b = grids(2, 0, 27000);
  double w = 0.1;
  for (auto _ : state) {
    for (int t = 0; t < kTiles; ++t) benchmark::DoNotOptimize(BaseLayerNdviImpl::blend(a[t], b[t], w));
    w = w > 0.9 ? 0.1 : w + 0.01;
  }
}
BENCHMARK(BM_NdviPlaybackStepBlend)->Unit(benchmark::kMillisecond);

void BM_NdviOneSliceTiles(benchmark::State& state) {
  const auto a = grids(3, 0, 27000);
  for (auto _ : state)
    for (int t = 0; t < kTiles; ++t) benchmark::DoNotOptimize(BaseLayerNdviImpl::single(a[t]));
}
BENCHMARK(BM_NdviOneSliceTiles)->Unit(benchmark::kMillisecond);

void BM_ChlorophyllPlaybackStepBlend(benchmark::State& state) {
  benchtime::FixedStudyTime time;
  const BaseLayerModisChlorophyllImpl layer(time);
  const auto a = grids(4, 0, 3000), b = grids(5, 0, 3000);
  // A view at level 7: windows of a quarter of their level-5 ancestors.
  std::vector<BaseLayerModisChlorophyllImpl::TileWindow> windows;
  for (int t = 0; t < kTiles; ++t) windows.push_back(BaseLayerModisChlorophyllImpl::reduce(40 + t % 7, 50 + t / 7, 7));
  double w = 0.1;
  for (auto _ : state) {
    for (int t = 0; t < kTiles; ++t) benchmark::DoNotOptimize(layer.blend(a[t], b[t], w, windows[t]));
    w = w > 0.9 ? 0.1 : w + 0.01;
  }
}
BENCHMARK(BM_ChlorophyllPlaybackStepBlend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
