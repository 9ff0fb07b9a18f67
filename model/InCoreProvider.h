#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "model/BurstData.h"
#include "model/IBurstDataProvider.h"

// Burst samples held in memory, keyed by burst start time: the provider of burst spaces whose
// samples exist in no file (calibration and fusion results, bursts assembled line by line).
class InCoreProvider : public IBurstDataProvider {
 public:
  // Copies every burst under its own start time; of two bursts with the same start the first
  // stays. The vector is left unchanged.
  explicit InCoreProvider(std::vector<BurstData>& bursts);
  ~InCoreProvider() override;

  // The stored burst starting at the entry's start time. Throws std::out_of_range
  // "out of range" when none is stored.
  const BurstData* getBurstData(const BurstIndexEntry& entry) override;
  // Replaces (or adds) the burst stored under the entry's start time by a copy of `data`.
  void updateBurstData(const BurstIndexEntry& entry, BurstData& data) override;
  // Moves every stored burst (its key and its own start time) by `deltaMs`, so a shifted
  // burst space still finds its bursts. Pointers handed out stay valid.
  void shiftTimestamps(int64_t deltaMs) override;

  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<int64_t, BurstData> bursts_;
};
