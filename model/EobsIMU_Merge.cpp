#include "model/EobsIMU_Merge.h"

#include <stdexcept>

#include "model/InCoreProvider.h"
#include "model/utils.h"

std::unique_ptr<BurstSpace> EobsIMU_CreateInCoreBurstSpace(BurstSpaceType type, BurstSpaceGeneration generation,
                                                           BurstSpaceValueRange valueRange, const std::string& name,
                                                           std::vector<BurstIndexEntry>& entries,
                                                           std::vector<BurstData>& bursts) {
  std::shared_ptr<IBurstDataProvider> provider = u_make_unique<InCoreProvider>(bursts);
  return u_make_unique<BurstSpace>(entries, provider, type, generation, valueRange, name, std::string("IN-CORE"));
}

std::unique_ptr<BurstSpace> EobsIMU_CreateDerivedInCoreBurstSpace(const BurstSpace* source, const std::string& suffix,
                                                                  std::vector<BurstIndexEntry>& entries,
                                                                  std::vector<BurstData>& bursts) {
  return EobsIMU_CreateInCoreBurstSpace(source->type_, BurstSpaceGeneration_DERIVED, BurstSpaceValueRange{-1.0, 1.0},
                                        source->groupingBaseName_ + suffix, entries, bursts);
}

std::unique_ptr<BurstSpace> EobsIMU_Merge(const BurstSpace* first, const BurstSpace* second,
                                          const std::vector<char>& mask) {
  const int n = first->getNumBursts();
  if (n != second->getNumBursts()) throw std::logic_error("burst spaces do not have the same size");
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  entries.reserve(static_cast<size_t>(n));
  bursts.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const BurstSpace* from = static_cast<signed char>(mask.at(static_cast<size_t>(i))) > 0 ? second : first;
    // Through the space, not its provider directly: the space knows which burst its entry means.
    const BurstData* data = from->getBurstData(i);
    entries.push_back(from->entries_.at(static_cast<size_t>(i)));
    bursts.push_back(*data);
    // The new provider finds bursts by the entry's start; a shifted source space may hold
    // samples stamped with the file's own time.
    bursts.back().timestamp_ = entries.back().startTimestamp_;
  }
  return EobsIMU_CreateDerivedInCoreBurstSpace(first, std::string(), entries, bursts);
}
