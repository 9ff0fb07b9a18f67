#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/IBurstDataProvider.h"
#include "model/Identity.h"
#include "model/utils.h"

class DoubleAttribute;

enum BurstSpaceType : int32_t {
  BurstSpaceType_ACC = 0,
  BurstSpaceType_ECG = 1,
  BurstSpaceType_MAG = 2,
  BurstSpaceType_QUAT = 3,
  BurstSpaceType_EULER = 4,  // derived spaces only
  BurstSpaceType_AUDIO = 5,
  BurstSpaceType_GYRO = 6,
  BurstSpaceType_ACTIVITY = 7,
};

enum BurstSpaceGeneration : int32_t {
  BurstSpaceGeneration_PRIMARY = 0,  // loaded from a source
  BurstSpaceGeneration_DERIVED = 1,  // computed from other spaces
};

// The nominal sample value range of a sensor as its loader states it; stored, not used here.
struct BurstSpaceValueRange {
  double min_ = 0.0;
  double max_ = 0.0;
};

// All bursts of one sensor of one grouping: a time-sorted index, the shared provider of the
// samples, a global sample numbering across the bursts, overall span and extremes, and
// auxiliary columns per burst and per sample added by analyses.
//
// Members are public: samplers, the virtual burst space and the views read them directly.
// Only the operations below change a space after construction. No lock: a space is used by
// one thread at a time (the provider serialises its own reads).
class BurstSpace {
 public:
  // Copies and sorts `entries` by start time and numbers the samples. Throws
  // std::logic_error "number of components is inconsistent" when the entries differ in
  // component count.
  BurstSpace(std::vector<BurstIndexEntry>& entries, std::shared_ptr<IBurstDataProvider> provider, BurstSpaceType type,
             BurstSpaceGeneration generation, BurstSpaceValueRange valueRange, const std::string& groupingName,
             const std::string& fileName);
  // Takes sole ownership of `provider` and shares it from then on. A template so that a
  // std::unique_ptr to any provider class picks this form rather than the shared one.
  template <typename Provider,
            typename = std::enable_if_t<std::is_base_of<IBurstDataProvider, Provider>::value>>
  BurstSpace(std::vector<BurstIndexEntry>& entries, std::unique_ptr<Provider> provider, BurstSpaceType type,
             BurstSpaceGeneration generation, BurstSpaceValueRange valueRange, const std::string& groupingName,
             const std::string& fileName)
      : BurstSpace(entries, std::shared_ptr<IBurstDataProvider>(std::move(provider)), type, generation, valueRange,
                   groupingName, fileName) {}

  // The index of a space sorted and numbered: the costly part of making a space, free of
  // traces and shared state, so a loader may make those of several groupings side by side.
  // Takes the entries over; throws as the constructor above.
  struct SortedEntries {
    explicit SortedEntries(std::vector<BurstIndexEntry>&& entries);
    std::vector<BurstIndexEntry> entries;
    std::vector<int64_t> firstSampleNos;
    std::vector<int32_t> burstNumSamples;
    std::vector<int64_t> startTimestamps;
    int64_t startTimestamp, endTimestamp, totalNumSamples = 0;
    int32_t maxNumSamples = 0, components = -1;
    float min[4], max[4];
  };
  BurstSpace(SortedEntries&& sorted, std::shared_ptr<IBurstDataProvider> provider, BurstSpaceType type,
             BurstSpaceGeneration generation, BurstSpaceValueRange valueRange, const std::string& groupingName,
             const std::string& fileName);
  ~BurstSpace();
  BurstSpace(const BurstSpace&) = delete;
  BurstSpace& operator=(const BurstSpace&) = delete;

  static bool compare_burst_index_entry_timestamp(const BurstIndexEntry& a, const BurstIndexEntry& b);
  static bool compare_burst_data_timestamp(const std::unique_ptr<const BurstData>& a,
                                           const std::unique_ptr<const BurstData>& b);

  int getNumBursts() const { return static_cast<int>(entries_.size()); }

  // The burst holding a global sample number: the last burst whose first sample is at or
  // before it (bursts without samples hold none, so they never hide the next burst's first
  // sample); -1 below the first burst (and for an empty space), the last burst beyond the end.
  int findBurstNoBySampleNo(int64_t sampleNo) const;
  // The burst starting at or before a time: the first burst whose start equals the time, else
  // the last one before it; -1 before the first burst, the last burst beyond the end.
  int findBurstNoByTimestamp(int64_t timestamp) const;

  // The samples of a burst, owned by the provider. Throws std::logic_error
  // "burst no out of range" for a bad number; provider errors pass through.
  const BurstData* getBurstData(int burstNo) const;

  // One flag per burst: 1 for each burst that starts inside a range, and for the burst that
  // started last before a range's start.
  std::vector<char> getSelectedBursts(const std::vector<time_range>& ranges) const;

  // Moves the whole space so that its earliest burst starts at `timestamp`; the provider
  // follows (IBurstDataProvider::shiftTimestamps), so a provider that finds bursts by time
  // must not be shared with another space that is shifted too. An empty space stays put.
  void shiftStartToTimestamp(int64_t timestamp);

  // Burst-level column, one value per burst. Throws std::invalid_argument
  // "auxiliary data with name already exists" / "auxiliary data has wrong size".
  void addAuxiliaryBurstData(const DoubleAttribute& attribute, const std::vector<double>& values);
  // Sample-level column, one value per global sample. Throws std::invalid_argument
  // "auxiliary sample data with name already exists" / "auxiliary sample data has wrong size".
  void addAuxiliarySampleData(const DoubleAttribute& attribute, const std::vector<double>& values);
  // Remove a column with its extremes; nothing happens when the attribute has none.
  void removeAuxiliaryBurstData(const DoubleAttribute& attribute);
  void removeAuxiliarySampleData(const DoubleAttribute& attribute);
  // The column index of an attribute, -1 when it has none.
  int findAuxiliaryBurstDataIndex(const DoubleAttribute* attribute) const;
  int findAuxiliarySampleDataIndex(const DoubleAttribute* attribute) const;

  // Per-component extremes over all bursts. Throw std::logic_error "illegal comp: <n>" when
  // the component is not below the component count.
  float getMin(int comp) const;
  float getMax(int comp) const;

  // "ACC", "ECG", "MAG", "QUAT", "EULER", "AUDIO", "GYRO", "ACTIVITY".
  std::string getShortTypeName() const;

  // Called with a space's identity while it is destroyed (on the destroying thread), so
  // caches of results per space can drop its entries. An observer added twice is kept once.
  using DestroyObserver = void (*)(const Identity& identity);
  static void addDestroyObserver(DestroyObserver observer);

  // Drawn at construction and never reused, unlike the address: caches key on it.
  const Identity identity_;
  BurstSpaceType type_;
  BurstSpaceGeneration generation_;
  BurstSpaceValueRange valueRange_;
  std::string groupingName_;
  std::string groupingBaseName_;
  std::string fileName_;
  std::vector<BurstIndexEntry> entries_;
  std::shared_ptr<IBurstDataProvider> provider_;
  std::vector<int64_t> firstSampleNos_;
  std::vector<int32_t> burstNumSamples_;
  std::vector<int64_t> startTimestamps_;
  int64_t startTimestamp_;
  int64_t endTimestamp_;  // latest burst start, not the end of the last burst
  int64_t totalNumSamples_ = 0;
  int32_t maxNumSamples_ = 0;
  int32_t components_ = -1;
  float min_[4];
  float max_[4];
  std::vector<const DoubleAttribute*> burstAuxAttributes_;
  std::vector<std::vector<double>> burstAuxData_;
  std::vector<double> burstAuxMin_;
  std::vector<double> burstAuxMax_;
  std::vector<const DoubleAttribute*> sampleAuxAttributes_;
  std::vector<std::vector<double>> sampleAuxData_;
  std::vector<double> sampleAuxMin_;
  std::vector<double> sampleAuxMax_;
  std::vector<std::vector<double>> sampleAuxBurstMin_;
  std::vector<std::vector<double>> sampleAuxBurstMax_;
};

// Tells the providers of `spaces` that every burst of them is about to be read, each
// provider once with the bursts of all its spaces (the spaces of one file share their
// provider, so the file is read in one pass). Never throws.
void U_PrefetchBurstData(const std::vector<const BurstSpace*>& spaces);
