/*
 * Builds burst spaces whose samples live only in memory, and merges two spaces of equal burst
 * count into one, burst by burst, under a byte mask. The merge copies the chosen index entry and
 * burst of each position into fresh vectors and wraps them in an InCoreProvider-backed derived
 * space. It then rebuilds the per-burst and per-sample auxiliary columns from whichever space each
 * burst came from. Both passes use the same mask rule, so the columns stay aligned with the
 * bursts.
 */
#include "model/EobsIMU_Merge.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/InCoreProvider.h"
#include "model/utils.h"

std::unique_ptr<BurstSpace> EobsIMU_CreateInCoreBurstSpace(BurstSpaceType type, BurstSpaceGeneration generation,
                                                           BurstSpaceValueRange valueRange, const std::string& name,
                                                           std::vector<BurstIndexEntry>& entries,
                                                           std::vector<BurstData>& bursts) {
  // The unique_ptr converts into a shared_ptr, because the space keeps its provider through shared
  // ownership.
  std::shared_ptr<IBurstDataProvider> provider = u_make_unique<InCoreProvider>(bursts);
  return u_make_unique<BurstSpace>(entries, provider, type, generation, valueRange, name, std::string("IN-CORE"));
}

std::unique_ptr<BurstSpace> EobsIMU_CreateDerivedInCoreBurstSpace(const BurstSpace* source, const std::string& suffix,
                                                                  std::vector<BurstIndexEntry>& entries,
                                                                  std::vector<BurstData>& bursts) {
  // The new space's name is the source's groupingBaseName_ followed by suffix. Its value range is
  // always -1.0 to 1.0, whatever the source's own range is.
  return EobsIMU_CreateInCoreBurstSpace(source->type_, BurstSpaceGeneration_DERIVED, BurstSpaceValueRange{-1.0, 1.0},
                                        source->groupingBaseName_ + suffix, entries, bursts);
}

namespace {

// The attributes of either space, those of `first` first.
std::vector<const DoubleAttribute*> unionOf(const std::vector<const DoubleAttribute*>& a,
                                            const std::vector<const DoubleAttribute*>& b) {
  std::vector<const DoubleAttribute*> all = a;
  for (const DoubleAttribute* x : b)
    if (std::find(all.begin(), all.end(), x) == all.end()) all.push_back(x);
  return all;
}

// The per-burst and per-sample columns (a calibration's field strength and outlier flags) of
// the space each burst came from; NaN where that space has no such column.
void mergeAuxiliaryColumns(BurstSpace& merged, const BurstSpace* first, const BurstSpace* second,
                           const std::vector<char>& mask) {
  const int n = merged.getNumBursts();
  const auto source = [&](int i) {
    // Reading the byte as signed char gives the same choice whether plain char is signed or not.
    // Bytes 1 to 127 pick second; 0 and 128 to 255 (for example char(255), read as -1) pick first.
    return static_cast<signed char>(mask.at(static_cast<size_t>(i))) > 0 ? second : first;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const DoubleAttribute* attribute : unionOf(first->burstAuxAttributes_, second->burstAuxAttributes_)) {
    std::vector<double> values;
    values.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const BurstSpace* from = source(i);
      const int k = from->findAuxiliaryBurstDataIndex(attribute);
      // The per-burst column is indexed by burst number, so it must hold at least n values; .at
      // throws std::out_of_range when it does not.
      values.push_back(k < 0 ? nan : from->burstAuxData_[static_cast<size_t>(k)].at(static_cast<size_t>(i)));
    }
    merged.addAuxiliaryBurstData(*attribute, values);
  }
  for (const DoubleAttribute* attribute : unionOf(first->sampleAuxAttributes_, second->sampleAuxAttributes_)) {
    std::vector<double> values;
    values.reserve(static_cast<size_t>(merged.totalNumSamples_));
    for (int i = 0; i < n; ++i) {
      const BurstSpace* from = source(i);
      // A negative sample count is treated as zero, so such a burst adds no values to the
      // per-sample column.
      const auto count = static_cast<size_t>(std::max<int32_t>(0, from->burstNumSamples_.at(static_cast<size_t>(i))));
      const int k = from->findAuxiliarySampleDataIndex(attribute);
      if (k < 0) {
        values.insert(values.end(), count, nan);
        continue;
      }
      const std::vector<double>& column = from->sampleAuxData_[static_cast<size_t>(k)];
      // firstSampleNos_[i] is where burst i begins inside the source's per-sample column. For
      // example, a start of 1000 and a count of 200 copy entries 1000 to 1199.
      const auto start = static_cast<size_t>(from->firstSampleNos_.at(static_cast<size_t>(i)));
      // This throw leaves the function before the column is added. The exception then passes out
      // of EobsIMU_Merge, where the partly built space held by its unique_ptr is destroyed.
      if (start + count > column.size()) throw std::out_of_range("auxiliary sample data shorter than its bursts");
      values.insert(values.end(), column.begin() + static_cast<std::ptrdiff_t>(start),
                    column.begin() + static_cast<std::ptrdiff_t>(start + count));
    }
    merged.addAuxiliarySampleData(*attribute, values);
  }
}

}  // namespace

std::unique_ptr<BurstSpace> EobsIMU_Merge(const BurstSpace* first, const BurstSpace* second,
                                          const std::vector<char>& mask) {
  // The mask's length is not compared here; a mask that is too short makes mask.at throw during
  // the loop.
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
  // An empty suffix gives the merged space exactly first's base name.
  std::unique_ptr<BurstSpace> merged = EobsIMU_CreateDerivedInCoreBurstSpace(first, std::string(), entries, bursts);
  // Columns are added only after the space exists, because their sizes are taken from the merged
  // space's burst count and totalNumSamples_.
  mergeAuxiliaryColumns(*merged, first, second, mask);
  return merged;
}
