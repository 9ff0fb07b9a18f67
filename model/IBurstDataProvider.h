#pragma once
#include <cstdint>
#include <vector>

class BurstData;
class BurstIndexEntry;

// Hands out the samples of a burst on demand. The provider owns every BurstData it returns
// and keeps it valid for its own lifetime (or until that burst is replaced); callers never
// delete it. Burst spaces share their provider through std::shared_ptr.
// A provider may be read from a job thread while the GUI thread paints: implementations
// serialise their reads.
class IBurstDataProvider {
 public:
  virtual ~IBurstDataProvider();
  // The samples of the burst described by `entry`. Throws when the burst cannot be delivered
  // (e.g. its file can no longer be read); never returns null.
  virtual const BurstData* getBurstData(const BurstIndexEntry& entry) = 0;
  // Replaces the samples of a burst; the default keeps them.
  virtual void updateBurstData(const BurstIndexEntry& entry, BurstData& data);
  // Called by BurstSpace::shiftStartToTimestamp when its bursts move by `deltaMs`, so a
  // provider that finds or stamps bursts by time follows its space. The default does nothing.
  virtual void shiftTimestamps(int64_t deltaMs);
  // A hint that the bursts of `entries` are about to be read one after the other (a
  // calculation over whole spaces): a provider that reads its bursts from a file may read
  // them ahead in file order. Never throws; a burst that could not be read ahead fails, as
  // before, when getBurstData asks for it. The default does nothing.
  virtual void prefetchBurstData(const std::vector<const BurstIndexEntry*>& entries);
};
