#pragma once
// The last part of reading one Movebank-style CSV file: what the line-wise sample chain
// collected becomes event spaces (TechnoSmart positions) and in-memory burst spaces. The
// spaces go into the maps of the file being assembled; a grouping counts as present when
// either the loader's stored maps (earlier files of the request) or the file's own maps hold
// it. Every failure is an exception; nothing is caught here.
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loading/LineWiseSampleRows.h"
#include "loading/mbstudy.h"
#include "model/InCoreProvider.h"

struct AssemblyMaps {
  StudyMaps& stored;  // what earlier files of the request left
  StudyMaps& fresh;   // what this file adds
};

// The bursts cut from line-wise sample rows, found by their burst number (their position in
// the cut), not by their start time: bursts of a logger that restarts its clock, or of rows
// sharing a timestamp, may start at the same millisecond and must not overwrite each other.
class LineWiseBurstDataProvider : public IBurstDataProvider {
 public:
  // Burst i of `bursts` is burst number i; the vector is taken over and left empty.
  explicit LineWiseBurstDataProvider(std::vector<BurstData>& bursts);
  ~LineWiseBurstDataProvider() override;

  // The burst with the entry's number. std::out_of_range "out of range" when there is none.
  const BurstData* getBurstData(const BurstIndexEntry& entry) override;
  // Replaces the samples of the burst with the entry's number (none beyond the last).
  void updateBurstData(const BurstIndexEntry& entry, BurstData& data) override;
  // Moves the start time of every burst, so a shifted space reads bursts at their new times.
  void shiftTimestamps(int64_t deltaMs) override;

  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<BurstData> bursts_;
};

namespace StudyAssembly {

// Event spaces of TechnoSmart positions with height, speed over ground, satellite count and
// hdop. std::logic_error "MbStudy/Events: there is already an event space with this grouping
// name: '<grouping>'" for a grouping that already has an event space.
void technoSmartEventSpaces(AssemblyMaps maps, LineWiseCollections& collections, const std::string& fileName,
                            std::ostream& log);

// In-memory burst spaces of every line-wise builder but the raw quaternions, in the fixed
// order Ornitela, event-based Ornitela, TechnoSmart, raw magnetometer, TechnoSmart
// magnetometer, Milsar, Vectronic activity, IMU; with the per-sample attributes of
// TechnoSmart acceleration lines and Vectronic activity. `minSamples` and `maxSamples` are
// the loading parameters' burst sample limits. Ornitela acceleration and raw magnetometer
// groupings that already have a space of their kind are skipped; any other duplicate throws
// std::logic_error.
void lineWiseBurstSpaces(AssemblyMaps maps, LineWiseCollections& collections, int minSamples, int maxSamples,
                         const std::string& fileName, std::ostream& log);

// In-memory quaternion burst spaces of the raw quaternion columns (value range -1 to 1);
// groupings that already have a quaternion space are skipped. Runs after the e-obs spaces.
void lineWiseQuaternionSpaces(AssemblyMaps maps, LineWiseCollections& collections, const std::string& fileName,
                              std::ostream& log);

// An in-memory provider that takes the bursts over (they are moved, never copied, so the
// samples exist once while a large space is made). `bursts` is left empty.
std::unique_ptr<LineWiseBurstDataProvider> takeIntoInCoreProvider(std::vector<BurstData>& bursts);

}  // namespace StudyAssembly
