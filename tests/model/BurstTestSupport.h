#pragma once
// Small builders shared by the burst tests.
#include <map>
#include <memory>
#include <vector>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/IBurstDataProvider.h"

namespace bursttest {

// A three-axis burst whose sample i has the values (base + i, base + 10 + i, base + 20 + i).
inline BurstData makeData(int64_t start, double frequency, int n, float base = 0.f) {
  std::vector<float> x, y, z;
  for (int i = 0; i < n; ++i) {
    x.push_back(base + float(i));
    y.push_back(base + 10.f + float(i));
    z.push_back(base + 20.f + float(i));
  }
  return BurstData(start, frequency, n, x, y, z);
}

inline BurstIndexEntry makeEntry(int burstNo, int64_t start, double frequency, int n, float lo = -1.f, float hi = 1.f) {
  return BurstIndexEntry(burstNo, std::streampos(0), start, frequency, n, lo, hi, lo, hi, lo, hi);
}

// Serves makeData bursts (base = burst number) and counts the loads, so tests can see
// which answers came from summaries alone.
class CountingProvider : public IBurstDataProvider {
 public:
  const BurstData* getBurstData(const BurstIndexEntry& e) override {
    ++loads;
    auto it = cache.find(e.burstNo_);
    if (it == cache.end())
      it = cache.emplace(e.burstNo_, std::make_unique<BurstData>(makeData(e.startTimestamp_, e.frequency_, e.numSamples_,
                                                                          float(e.burstNo_) * 100.f)))
               .first;
    return it->second.get();
  }
  int loads = 0;
  std::map<int, std::unique_ptr<BurstData>> cache;
};

struct BurstSpec {
  int64_t start;
  int numSamples;
  double frequency = 20.0;
};

// A space over the given bursts (burst numbers 0, 1, ... in the given order), each entry's
// extremes being those of the burst the counting provider serves.
inline std::unique_ptr<BurstSpace> makeSpace(const std::vector<BurstSpec>& specs,
                                             std::shared_ptr<CountingProvider> provider = nullptr,
                                             const std::string& grouping = "/data/bird.csv") {
  if (!provider) provider = std::make_shared<CountingProvider>();
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (const BurstSpec& s : specs) {
    entries.emplace_back(no, std::streampos(0), s.start, s.frequency, s.numSamples,
                         makeData(s.start, s.frequency, s.numSamples, float(no) * 100.f));
    ++no;
  }
  return std::make_unique<BurstSpace>(entries, std::shared_ptr<IBurstDataProvider>(provider), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, grouping,
                                      grouping);
}

}  // namespace bursttest
