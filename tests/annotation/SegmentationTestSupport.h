#pragma once
// Small burst spaces and a progress channel for the segmentation tests.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/BurstSpace.h"
#include "model/InCoreProvider.h"

namespace segtest {

// Counts polls and reports cancel from the given poll on (never with -1).
class TestProgress : public BackgroundProgress {
 public:
  explicit TestProgress(long cancelAtPoll = -1) : cancelAt_(cancelAtPoll) {}
  bool backgroundProgressCancelled() override { return cancelAt_ >= 0 && polls_++ >= cancelAt_; }
  void backgroundProgressSetProgress(int v) override { lastProgress = v; }
  void backgroundProgressSetText(const std::string& t) override { texts.push_back(t); }
  int lastProgress = -1;
  std::vector<std::string> texts;

 private:
  long cancelAt_;
  long polls_ = 0;
};

// A burst of x, y, z samples (equal lengths) at `hz` starting at t.
inline BurstData burst(int64_t t, std::vector<float> x, std::vector<float> y, std::vector<float> z,
                       double hz = 10.0) {
  const int n = int(x.size());
  return BurstData(t, hz, n, x, y, z);
}

inline std::unique_ptr<BurstSpace> makeSpace(std::vector<BurstData> bursts, BurstSpaceType type = BurstSpaceType_ACC) {
  std::vector<BurstIndexEntry> entries;
  for (size_t i = 0; i < bursts.size(); ++i)
    entries.emplace_back(int(i), std::streampos(0), bursts[i].timestamp_, bursts[i].frequency_, bursts[i].numSamples_,
                         bursts[i]);
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(bursts), type,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "g", "acc.csv");
}

// n bursts of 4 samples, 10 s apart from t0, whose values grow with `level(i)`.
template <class F>
std::unique_ptr<BurstSpace> makeLevels(int n, F level, int64_t t0 = 1000000, BurstSpaceType type = BurstSpaceType_ACC) {
  std::vector<BurstData> bursts;
  for (int i = 0; i < n; ++i) {
    const float v = float(level(i));
    bursts.push_back(burst(t0 + 10000 * i, {v, v + 1, v + 3, v + 2}, {1, 2, 1, 2}, {5, 5, 6, 6}, 2.0));
  }
  return makeSpace(std::move(bursts), type);
}

}  // namespace segtest
