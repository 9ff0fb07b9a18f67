#pragma once
#include <memory>
#include <string>
#include <vector>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"

// Burst spaces whose samples exist only in memory (source text "IN-CORE"), served by an
// InCoreProvider that holds copies of the given bursts. Entries and bursts come in pairs: every
// entry's start time is the start time of one of the bursts. The caller's vectors are left
// unchanged. Errors of the BurstSpace constructor pass through.
std::unique_ptr<BurstSpace> EobsIMU_CreateInCoreBurstSpace(BurstSpaceType type, BurstSpaceGeneration generation,
                                                           BurstSpaceValueRange valueRange, const std::string& name,
                                                           std::vector<BurstIndexEntry>& entries,
                                                           std::vector<BurstData>& bursts);

// A derived in-memory space named after `source` (its file-name part plus `suffix`), of the
// source's type, with the value range -1.0 to 1.0.
std::unique_ptr<BurstSpace> EobsIMU_CreateDerivedInCoreBurstSpace(const BurstSpace* source, const std::string& suffix,
                                                                  std::vector<BurstIndexEntry>& entries,
                                                                  std::vector<BurstData>& bursts);

// A new in-memory space that takes burst n from `second` where mask[n] (as a signed char) is
// above 0, else from `first`; named and typed after `first`, generation derived, value range
// -1.0 to 1.0; each burst keeps its space's per-burst and per-sample columns (NaN where that space
// has none). Throws std::logic_error "burst spaces do not have the same size" when the burst
// counts differ, std::out_of_range when the mask is shorter than the burst count.
std::unique_ptr<BurstSpace> EobsIMU_Merge(const BurstSpace* first, const BurstSpace* second,
                                          const std::vector<char>& mask);
