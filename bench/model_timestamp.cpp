// Reading one million Movebank-style timestamp texts ("yyyy-MM-dd hh:mm:ss.zzz"), the
// hot path of loading a large study, and printing them back.
#include "model/Timestamp.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {
// The texts come from the library's own printer, one every 60123 ms, so the millisecond field
// varies and the parser sees exactly the format printMillisToTimestampUTCQt writes.
std::vector<std::string> movebankTexts(int n) {
  std::vector<std::string> texts;
  texts.reserve(size_t(n));
  const int64_t start = 1559392205000;  // 2019-06-01 12:30:05 UTC
  for (int i = 0; i < n; ++i) texts.push_back(Timestamp::printMillisToTimestampUTCQt(start + int64_t(i) * 60123));
  return texts;
}

void BM_ParseMillionMovebankTimestamps(benchmark::State& state) {
  // The texts are built before the loop, so only parsing is timed.
  const std::vector<std::string> texts = movebankTexts(1000000);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& t : texts) sum += Timestamp::parseTimestampToMillisUTCStd(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(BM_ParseMillionMovebankTimestamps)->Unit(benchmark::kMillisecond);

void BM_PrintMillionTimestamps(benchmark::State& state) {
  for (auto _ : state) {
    size_t len = 0;
    // Prints the same times that movebankTexts makes; the lengths are summed only to give the
    // output a use.
    for (int64_t i = 0; i < 1000000; ++i) len += Timestamp::printMillisToTimestampUTCQt(1559392205000 + i * 60123).size();
    benchmark::DoNotOptimize(len);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_PrintMillionTimestamps)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
