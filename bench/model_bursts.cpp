// Burst-space lookups and the virtual burst space rebuild that runs on every tick of a
// sensor row in the study tree.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "model/BurstSpace.h"
#include "model/VirtualBurstSpace.h"

namespace {
// Resident memory of the process in bytes.
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The benchmarks never read samples.
class NoSamples : public IBurstDataProvider {
 public:
  const BurstData* getBurstData(const BurstIndexEntry&) override { throw std::logic_error("no samples"); }
};

// `numBursts` bursts of 40 samples at 20 Hz, one every 10 s from `firstStart`.
std::unique_ptr<BurstSpace> makeSpace(int numBursts, int64_t firstStart) {
  std::vector<BurstIndexEntry> entries;
  entries.reserve(static_cast<size_t>(numBursts));
  for (int i = 0; i < numBursts; ++i)
    entries.emplace_back(i, std::streampos(0), firstStart + int64_t(i) * 10000, 20.0, 40, -1.f, 1.f, -1.f, 1.f, -1.f,
                         1.f);
  std::cerr.setstate(std::ios::failbit);  // keep the construction summary out of the figures
  auto space = std::make_unique<BurstSpace>(entries, std::make_shared<NoSamples>(), BurstSpaceType_ACC,
                                            BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "g", "f");
  std::cerr.clear();
  return space;
}

// Rebuilds of one line as the burst view keeps it, over `members` spaces of `bursts` bursts
// each. Member m starts m ms after member 0: no two members' bursts coincide.
void BM_VirtualBurstSpaceRebuild(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  const int burstsPerMember = static_cast<int>(state.range(1));
  std::vector<std::unique_ptr<BurstSpace>> spaces;
  for (int m = 0; m < members; ++m) spaces.push_back(makeSpace(burstsPerMember, 1600000000000LL + m));
  VirtualBurstSpace v;
  std::cerr.setstate(std::ios::failbit);
  for (auto& s : spaces) v.add(s.get(), nullptr, "g");
  std::cerr.clear();
  for (auto _ : state) {
    v.rebuild();
    benchmark::DoNotOptimize(v.totalNumSamples_);
  }
  state.counters["virtual_bursts"] = double(v.getNumBursts());
}
BENCHMARK(BM_VirtualBurstSpaceRebuild)->Args({20, 50000})->Args({20, 5000})->Unit(benchmark::kMillisecond);

// The first rebuild of a new line, with no storage to reuse yet; also what the line then
// keeps in memory per member burst.
void BM_VirtualBurstSpaceFirstRebuild(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  const int burstsPerMember = static_cast<int>(state.range(1));
  std::vector<std::unique_ptr<BurstSpace>> spaces;
  for (int m = 0; m < members; ++m) spaces.push_back(makeSpace(burstsPerMember, 1600000000000LL + m));
  double kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto v = std::make_unique<VirtualBurstSpace>();
    std::cerr.setstate(std::ios::failbit);
    for (auto& s : spaces) v->add(s.get(), nullptr, "g");
    std::cerr.clear();
    const double before = residentBytes();
    state.ResumeTiming();
    v->rebuild();
    benchmark::DoNotOptimize(v->totalNumSamples_);
    state.PauseTiming();
    kept = residentBytes() - before;
    v.reset();
    state.ResumeTiming();
  }
  state.counters["resident_bytes_per_burst"] = kept / (double(members) * burstsPerMember);
}
BENCHMARK(BM_VirtualBurstSpaceFirstRebuild)->Args({20, 50000})->Args({20, 5000})->Unit(benchmark::kMillisecond);

void BM_FindBurstNoByTimestamp(benchmark::State& state) {
  const auto space = makeSpace(static_cast<int>(state.range(0)), 0);
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int64_t> when(-10000, space->endTimestamp_ + 20000);
  std::vector<int64_t> times(4096);
  for (int64_t& t : times) t = when(rng);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(space->findBurstNoByTimestamp(times[i++ & 4095]));
  }
}
BENCHMARK(BM_FindBurstNoByTimestamp)->Arg(1000000);

void BM_FindBurstNoBySampleNo(benchmark::State& state) {
  const auto space = makeSpace(static_cast<int>(state.range(0)), 0);
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> which(0, space->totalNumSamples_);
  std::vector<int64_t> samples(4096);
  for (int64_t& s : samples) s = which(rng);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(space->findBurstNoBySampleNo(samples[i++ & 4095]));
  }
}
BENCHMARK(BM_FindBurstNoBySampleNo)->Arg(1000000);
}  // namespace

BENCHMARK_MAIN();
