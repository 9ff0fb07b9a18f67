/*
 * Builds and maintains the in-memory index of one sensor's bursts. SortedEntries sorts the entries
 * by start time and derives the parallel per-burst vectors, the global sample numbers, the span
 * and the extremes; the BurstSpace constructor takes those over and traces a summary. Look-ups go
 * through the shared binary searches and sample reads through the provider. Auxiliary columns are
 * kept as parallel vectors indexed alike, so adding or removing a column must touch every vector
 * at the same index. Destroy observers live in one process-wide list behind a mutex, and
 * U_PrefetchBurstData batches read-ahead requests per provider.
 */
#include "model/BurstSpace.h"
#include "model/BurstSearch.h"
#include "model/HugePages.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace {
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr double kDoubleMax = std::numeric_limits<double>::max();

// Starts from an inverted pair, so an empty range, or one holding only NaN, leaves lo at the
// largest double and hi at its negative; callers store that pair as it is.
void minMaxIgnoringNaN(const double* begin, const double* end, double& lo, double& hi) {
  lo = kDoubleMax;
  hi = -kDoubleMax;
  for (const double* p = begin; p != end; ++p) {
    if (*p < lo) lo = *p;
    if (*p > hi) hi = *p;
  }
}

template <typename T>
void eraseAt(std::vector<T>& v, size_t i) {
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
}
}  // namespace

// With no entries the component count stays -1, the start stays at the int64_t maximum, the end at
// the minimum, and every extreme stays inverted.
BurstSpace::SortedEntries::SortedEntries(std::vector<BurstIndexEntry>&& input)
    : entries(std::move(input)),
      startTimestamp(std::numeric_limits<int64_t>::max()),
      endTimestamp(std::numeric_limits<int64_t>::min()) {
  // A space keeps its index for good: room left over from growing it is given back.
  if (entries.capacity() - entries.size() > entries.size() / 32) {
    // Copies into a freshly reserved vector and swaps it in, so the oversized buffer goes away
    // with `exact`. Example: 320 entries with more than 10 spare slots are copied.
    std::vector<BurstIndexEntry> exact;
    reserveHuge(exact, entries.size());
    exact.insert(exact.end(), entries.begin(), entries.end());
    entries.swap(exact);
  }
  // Sorting comes before numbering, so global sample numbers follow start time; std::sort is not
  // stable, so bursts with equal starts keep no particular order among themselves.
  std::sort(entries.begin(), entries.end(), compare_burst_index_entry_timestamp);
  for (int k = 0; k < 4; ++k) {
    min[k] = kFloatMax;
    max[k] = -kFloatMax;
  }
  reserveHuge(firstSampleNos, entries.size());
  reserveHuge(burstNumSamples, entries.size());
  reserveHuge(startTimestamps, entries.size());

  int64_t s = 0;
  for (BurstIndexEntry& e : entries) {
    // The first entry fixes the component count; any later entry with another count aborts the
    // whole construction.
    if (components == -1)
      components = e.components_;
    else if (e.components_ != components)
      throw std::logic_error("number of components is inconsistent");
    // Pushed in sorted order, so index i in each per-burst vector and in entries is burst number
    // i. Example: counts 3, 0, 5 give first sample numbers 0, 3, 3 and a total of 8.
    firstSampleNos.push_back(s);
    burstNumSamples.push_back(e.numSamples_);
    startTimestamps.push_back(e.startTimestamp_);
    e.firstSampleNo_ = s;
    s += e.numSamples_;
    maxNumSamples = std::max(maxNumSamples, e.numSamples_);
    startTimestamp = std::min(startTimestamp, e.startTimestamp_);
    endTimestamp = std::max(endTimestamp, e.startTimestamp_);
    // min and max have four slots, so a larger count folds only the first four components.
    const int nc = std::min(components, 4);
    for (int k = 0; k < nc; ++k) {
      min[k] = std::min(min[k], e.min_[k]);
      max[k] = std::max(max[k], e.max_[k]);
    }
  }
  totalNumSamples = s;
}

// The copy is what gets sorted and numbered; the caller's vector keeps its order and its
// firstSampleNo_ values.
BurstSpace::BurstSpace(std::vector<BurstIndexEntry>& entries, std::shared_ptr<IBurstDataProvider> provider,
                       BurstSpaceType type, BurstSpaceGeneration generation, BurstSpaceValueRange valueRange,
                       const std::string& groupingName, const std::string& fileName)
    : BurstSpace(SortedEntries(std::vector<BurstIndexEntry>(entries)), std::move(provider), type, generation,
                 valueRange, groupingName, fileName) {}

// Moves the vectors out of `sorted`, which must not be used afterwards; the identity is drawn
// once, here.
BurstSpace::BurstSpace(SortedEntries&& sorted, std::shared_ptr<IBurstDataProvider> provider, BurstSpaceType type,
                       BurstSpaceGeneration generation, BurstSpaceValueRange valueRange,
                       const std::string& groupingName, const std::string& fileName)
    : identity_(U_CreateIdentity()),
      type_(type),
      generation_(generation),
      valueRange_(valueRange),
      groupingName_(groupingName),
      groupingBaseName_(U_GetFileNameFromFilePath(groupingName)),
      fileName_(fileName),
      entries_(std::move(sorted.entries)),
      provider_(std::move(provider)),
      firstSampleNos_(std::move(sorted.firstSampleNos)),
      burstNumSamples_(std::move(sorted.burstNumSamples)),
      startTimestamps_(std::move(sorted.startTimestamps)),
      startTimestamp_(sorted.startTimestamp),
      endTimestamp_(sorted.endTimestamp),
      totalNumSamples_(sorted.totalNumSamples),
      maxNumSamples_(sorted.maxNumSamples),
      components_(sorted.components) {
  for (int k = 0; k < 4; ++k) {
    min_[k] = sorted.min[k];
    max_[k] = sorted.max[k];
  }

  // For an empty space the start and end print as the int64_t extremes and the component count as
  // -1.
  std::cerr << "total sample count: " << totalNumSamples_ << "\n"
            << "total burst count: " << entries_.size() << "\n"
            << "begin timestamp: " << startTimestamp_ << "\n"
            << "end timestamp: " << endTimestamp_ << "\n"
            << "number of components: " << components_ << "\n";
  for (int k = 0; k < components_ && k < 4; ++k) std::cerr << " min[" << k << "]=" << min_[k] << ", max[" << k << "]=" << max_[k] << "\n";
  std::cerr.flush();
}

namespace {
// One list shared by all spaces; the function-local static is built on first use.
std::mutex g_destroyObserversMutex;
std::vector<BurstSpace::DestroyObserver>& destroyObservers() {
  static std::vector<BurstSpace::DestroyObserver> observers;
  return observers;
}
}  // namespace

void BurstSpace::addDestroyObserver(DestroyObserver observer) {
  std::lock_guard<std::mutex> lock(g_destroyObserversMutex);
  auto& list = destroyObservers();
  // Observers are compared by function address, so registering the same function again changes
  // nothing.
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

// The list is copied under the lock and the observers are called after it is released, so an
// observer may register observers without deadlock; one added during the calls is not called for
// this space.
BurstSpace::~BurstSpace() {
  std::vector<DestroyObserver> observers;
  {
    std::lock_guard<std::mutex> lock(g_destroyObserversMutex);
    observers = destroyObservers();
  }
  for (DestroyObserver o : observers) o(identity_);
  std::cerr << "~BurstSpace" << std::endl;
}

bool BurstSpace::compare_burst_index_entry_timestamp(const BurstIndexEntry& a, const BurstIndexEntry& b) {
  return a.startTimestamp_ < b.startTimestamp_;
}

bool BurstSpace::compare_burst_data_timestamp(const std::unique_ptr<const BurstData>& a,
                                              const std::unique_ptr<const BurstData>& b) {
  return a->timestamp_ < b->timestamp_;
}

// Example: first sample numbers 0, 3, 3 (the middle burst empty): sample 3 gives burst 2, sample 2
// gives burst 0, sample -1 gives -1, and a sample past the total gives the last burst.
int BurstSpace::findBurstNoBySampleNo(int64_t sampleNo) const {
  return burst_search::lastAtOrBelow(firstSampleNos_, sampleNo);
}

// Example: starts 100, 200, 200, 300: 200 gives 1, 250 gives 2, 50 gives -1 and 400 gives 3.
int BurstSpace::findBurstNoByTimestamp(int64_t timestamp) const {
  return burst_search::firstEqualOrLastBelow(startTimestamps_, timestamp);
}

const BurstData* BurstSpace::getBurstData(int burstNo) const {
  if (burstNo < 0 || burstNo >= getNumBursts()) throw std::logic_error("burst no out of range");
  if (!provider_) throw std::logic_error("burst space has no data provider");
  return provider_->getBurstData(entries_[static_cast<size_t>(burstNo)]);
}

// Each range is clamped to the span of burst starts, both ends are mapped to the burst at or
// before them, and the run between is flagged. Example: starts 100, 200, 300 and the range 150 to
// 250 give a = 0 and b = 1, flagging bursts 0 and 1. A range ending before the first start gives b
// = -1 and flags nothing. A range starting after the latest start flags the last burst. An
// inverted range flags nothing unless both ends map to one burst.
std::vector<char> BurstSpace::getSelectedBursts(const std::vector<time_range>& ranges) const {
  std::vector<char> flags(entries_.size(), 0);
  for (const time_range& r : ranges) {
    const int a = findBurstNoByTimestamp(std::max(r.min, startTimestamp_));
    const int b = findBurstNoByTimestamp(std::min(r.max, endTimestamp_));
    if (a >= 0 && b >= 0 && b >= a) std::fill(flags.begin() + a, flags.begin() + b + 1, 1);
  }
  return flags;
}

// Only times move: sample numbers stay, and the provider gets the same delta so its records agree
// with the index.
void BurstSpace::shiftStartToTimestamp(int64_t timestamp) {
  if (entries_.empty()) return;  // nothing to move, and no start to measure from
  const int64_t delta = timestamp - startTimestamp_;
  startTimestamp_ = timestamp;
  endTimestamp_ += delta;
  for (int64_t& t : startTimestamps_) t += delta;
  for (BurstIndexEntry& e : entries_) e.startTimestamp_ += delta;
  if (provider_) provider_->shiftTimestamps(delta);
}

// Columns are found by the attribute's address, not by name, so two distinct attributes with equal
// names get two columns.
int BurstSpace::findAuxiliaryBurstDataIndex(const DoubleAttribute* attribute) const {
  const auto it = std::find(burstAuxAttributes_.begin(), burstAuxAttributes_.end(), attribute);
  return it == burstAuxAttributes_.end() ? -1 : static_cast<int>(it - burstAuxAttributes_.begin());
}

int BurstSpace::findAuxiliarySampleDataIndex(const DoubleAttribute* attribute) const {
  const auto it = std::find(sampleAuxAttributes_.begin(), sampleAuxAttributes_.end(), attribute);
  return it == sampleAuxAttributes_.end() ? -1 : static_cast<int>(it - sampleAuxAttributes_.begin());
}

// The duplicate check runs before the size check. The values are copied, and a column of NaN only
// keeps the inverted pair as its extremes.
void BurstSpace::addAuxiliaryBurstData(const DoubleAttribute& attribute, const std::vector<double>& values) {
  if (findAuxiliaryBurstDataIndex(&attribute) >= 0)
    throw std::invalid_argument("auxiliary data with name already exists");
  if (values.size() != entries_.size()) throw std::invalid_argument("auxiliary data has wrong size");
  double lo, hi;
  minMaxIgnoringNaN(values.data(), values.data() + values.size(), lo, hi);
  // The four burst-column vectors grow together, keeping one index per column across all of them.
  burstAuxAttributes_.push_back(&attribute);
  burstAuxData_.push_back(values);
  burstAuxMin_.push_back(lo);
  burstAuxMax_.push_back(hi);
}

void BurstSpace::addAuxiliarySampleData(const DoubleAttribute& attribute, const std::vector<double>& values) {
  if (findAuxiliarySampleDataIndex(&attribute) >= 0)
    throw std::invalid_argument("auxiliary sample data with name already exists");
  if (static_cast<int64_t>(values.size()) != totalNumSamples_)
    throw std::invalid_argument("auxiliary sample data has wrong size");
  double lo, hi;
  minMaxIgnoringNaN(values.data(), values.data() + values.size(), lo, hi);
  // Besides the overall extremes, each burst gets the extremes of its own slice, which samplers
  // use for bursts narrower than their span. Slices follow burstNumSamples_ in burst order; a
  // count below one gives an empty slice and the inverted pair. Example: counts 3, 0, 5 give the
  // slices 0 to 2, none, and 3 to 7.
  std::vector<double> burstMin, burstMax;
  burstMin.reserve(entries_.size());
  burstMax.reserve(entries_.size());
  size_t pos = 0;
  for (int32_t n : burstNumSamples_) {
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    double bl, bh;
    minMaxIgnoringNaN(values.data() + pos, values.data() + pos + count, bl, bh);
    burstMin.push_back(bl);
    burstMax.push_back(bh);
    pos += count;
  }
  sampleAuxAttributes_.push_back(&attribute);
  sampleAuxData_.push_back(values);
  sampleAuxMin_.push_back(lo);
  sampleAuxMax_.push_back(hi);
  sampleAuxBurstMin_.push_back(std::move(burstMin));
  sampleAuxBurstMax_.push_back(std::move(burstMax));
}

// Erases the same index from every parallel vector, so later columns shift down by one and indices
// found earlier go stale.
void BurstSpace::removeAuxiliaryBurstData(const DoubleAttribute& attribute) {
  const int i = findAuxiliaryBurstDataIndex(&attribute);
  if (i < 0) return;
  const auto k = static_cast<size_t>(i);
  eraseAt(burstAuxAttributes_, k);
  eraseAt(burstAuxData_, k);
  eraseAt(burstAuxMin_, k);
  eraseAt(burstAuxMax_, k);
}

// As for burst columns, over all six sample-column vectors.
void BurstSpace::removeAuxiliarySampleData(const DoubleAttribute& attribute) {
  const int i = findAuxiliarySampleDataIndex(&attribute);
  if (i < 0) return;
  const auto k = static_cast<size_t>(i);
  eraseAt(sampleAuxAttributes_, k);
  eraseAt(sampleAuxData_, k);
  eraseAt(sampleAuxMin_, k);
  eraseAt(sampleAuxMax_, k);
  eraseAt(sampleAuxBurstMin_, k);
  eraseAt(sampleAuxBurstMax_, k);
}

float BurstSpace::getMin(int comp) const {
  // The comp > 3 test keeps the index inside the four-slot arrays whatever the component count
  // holds.
  if (comp < 0 || comp >= components_ || comp > 3) throw std::logic_error("illegal comp: " + std::to_string(comp));
  return min_[comp];
}

float BurstSpace::getMax(int comp) const {
  if (comp < 0 || comp >= components_ || comp > 3) throw std::logic_error("illegal comp: " + std::to_string(comp));
  return max_[comp];
}

std::string BurstSpace::getShortTypeName() const {
  // Switches on the stored number, so a value outside the enumeration reaches the default text.
  switch (static_cast<int32_t>(type_)) {
    case 0: return "ACC";
    case 1: return "ECG";
    case 2: return "MAG";
    case 3: return "QUAT";
    case 4: return "EULER";
    case 5: return "AUDIO";
    case 6: return "GYRO";
    case 7: return "ACTIVITY";
    default: return "TODO: BurstSpace.getShortTypeName";
  }
}

// Providers are matched by address with a linear search, so a provider shared by several spaces
// gets one call with all their entries in space order. The pointers point into each space's
// entries_, so the spaces must stay alive and unchanged during the call. Null spaces and spaces
// without a provider are skipped.
void U_PrefetchBurstData(const std::vector<const BurstSpace*>& spaces) {
  // Providers in the order their first space comes, each with the entries of all its spaces.
  std::vector<std::pair<IBurstDataProvider*, std::vector<const BurstIndexEntry*>>> byProvider;
  for (const BurstSpace* space : spaces) {
    if (!space || !space->provider_) continue;
    auto it = std::find_if(byProvider.begin(), byProvider.end(),
                           [&](const auto& p) { return p.first == space->provider_.get(); });
    if (it == byProvider.end()) it = byProvider.insert(byProvider.end(), {space->provider_.get(), {}});
    for (const BurstIndexEntry& e : space->entries_) it->second.push_back(&e);
  }
  for (const auto& p : byProvider) {
    try {
      // Only std::exception is caught here; the remaining providers are still tried after one
      // fails.
      p.first->prefetchBurstData(p.second);
    } catch (const std::exception& e) {
      // Only a hint: the bursts are read one by one later, and fail there with their reason.
      std::cerr << "reading bursts ahead failed: " << e.what() << std::endl;
    }
  }
}
