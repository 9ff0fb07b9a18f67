/*
 * Stores copies of bursts in a map keyed by start time and guarded by one mutex. Lookup,
 * replacement and shifting all take the lock and find a burst by the index entry's start
 * timestamp.
 */
#include "model/InCoreProvider.h"

#include <stdexcept>

#include "model/BurstIndexEntry.h"

InCoreProvider::InCoreProvider(std::vector<BurstData>& bursts) {
  for (const BurstData& d : bursts) bursts_.emplace(d.timestamp_, d);  // emplace keeps the first
}

InCoreProvider::~InCoreProvider() = default;

const BurstData* InCoreProvider::getBurstData(const BurstIndexEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = bursts_.find(entry.startTimestamp_);
  if (it == bursts_.end()) throw std::out_of_range("out of range");
  return &it->second;
}

void InCoreProvider::updateBurstData(const BurstIndexEntry& entry, BurstData& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erase before emplace, because emplace alone keeps an existing record under that key. Pointers
  // to the erased record are no longer valid.
  bursts_.erase(entry.startTimestamp_);
  bursts_.emplace(entry.startTimestamp_, data);
}

void InCoreProvider::shiftTimestamps(int64_t deltaMs) {
  if (deltaMs == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Re-keying through node handles keeps every record at its address.
  std::map<int64_t, BurstData> shifted;
  while (!bursts_.empty()) {
    auto node = bursts_.extract(bursts_.begin());
    // The same delta on every key keeps their order, so appending at shifted.end() is a correct
    // hint. Example: keys 1000 and 2000 with delta -500 become 500 and 1500.
    node.key() += deltaMs;
    node.mapped().timestamp_ += deltaMs;
    shifted.insert(shifted.end(), std::move(node));
  }
  bursts_.swap(shifted);
}

size_t InCoreProvider::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bursts_.size();
}
