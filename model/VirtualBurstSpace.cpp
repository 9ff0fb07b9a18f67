/*
 * Merges several members' burst indexes into one run of virtual bursts on a shared sample axis,
 * and translates sample numbers and times between that axis and each member's own samples. add,
 * remove and removeAll mark the space dirty; the lookups read only what the last rebuild built.
 * rebuild joins bursts with equal starts into one virtual burst as long as its longest slot, and
 * records per slot the offset from virtual to real numbers.
 */
#include "model/VirtualBurstSpace.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <new>
#include <stdexcept>

#include "model/BurstIndexEntry.h"
#include "model/BurstSearch.h"
#include "model/BurstSpace.h"

namespace virtual_burst_detail {
namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// Below this a buffer comes from the ordinary heap.
constexpr size_t kLargeBuffer = size_t(4) << 20;

// 5 MiB rounds to 6 MiB; 4 MiB stays.
size_t roundUpToHugePage(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

// deallocateLarge must get the same byte count: it picks heap or mapping by that count alone.
void* allocateLarge(size_t bytes) {
  if (bytes < kLargeBuffer) return ::operator new(bytes);
  const size_t length = roundUpToHugePage(bytes);
  // Map one huge page more than needed and trim, so the buffer starts on a huge-page boundary.
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  // First huge-page boundary at or after the start; the extra page mapped leaves room for length
  // bytes after it.
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  // A mapping 0.5 MiB past a boundary loses its first 1.5 MiB here.
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + length;
  const uintptr_t end = start + length + kHugePage;
  // Head and tail trimmed together come to exactly one huge page, so length bytes stay mapped.
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint; fine when refused
  return reinterpret_cast<void*>(aligned);
}

void deallocateLarge(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kLargeBuffer) {
    ::operator delete(p);
    return;
  }
  munmap(p, roundUpToHugePage(bytes));
}
}  // namespace virtual_burst_detail

namespace {
// Sample numbers far behind a burst (or times near the ends of int64_t) give times held to
// the range of int64_t.
int64_t sampleTime(const VirtualBurst& vb, int64_t k) {
  // Zero, negative or NaN frequency puts every sample at the start; otherwise at 10 Hz sample 3
  // lies 300 ms in.
  if (!(vb.maxFrequency_ > 0.0)) return vb.timestamp_;
  return U_SaturatedMs(static_cast<double>(k) / vb.maxFrequency_ * 1000.0 + static_cast<double>(vb.timestamp_));
}

// An empty slot gives firstSampleNo_ - 1, so no real number falls in its range.
int64_t lastRealSample(const VirtualBurstSlot& s) { return s.firstSampleNo_ + s.numSamples_ - 1; }
}  // namespace

// Binary search by member, correct only because rebuild appends each virtual burst's slots in
// ascending member order; null when the member has no slot.
const VirtualBurstSlot* VirtualBurst::findSlot(int member) const {
  const VirtualBurstSlot* end = slots_ + numSlots_;
  const VirtualBurstSlot* it =
      std::lower_bound(slots_, end, member, [](const VirtualBurstSlot& s, int m) { return s.member_ < m; });
  return it != end && it->member_ == member ? it : nullptr;
}

// A member without a slot gets a default slot carrying only its member number.
VirtualBurstSlot VirtualBurst::getSlot(int member) const {
  const VirtualBurstSlot* s = findSlot(member);
  if (s) return *s;
  VirtualBurstSlot none;
  none.member_ = member;
  return none;
}

VirtualBurstSpace::VirtualBurstSpace() = default;
VirtualBurstSpace::~VirtualBurstSpace() = default;

// The three member lists share indexes; nothing is merged until rebuild.
void VirtualBurstSpace::add(BurstSpace* burstSpace, IEventsByBursts* eventsByBursts, const std::string& name) {
  std::cerr << "VirtualBurstSpace::add: burstSpace=" << static_cast<const void*>(burstSpace)
            << ", eventsByBursts=" << static_cast<const void*>(eventsByBursts) << std::endl;
  dirty_ = true;
  burstSpaces_.push_back(burstSpace);
  eventsByBursts_.push_back(eventsByBursts);
  names_.push_back(name);
}

int VirtualBurstSpace::find(const BurstSpace* burstSpace) const {
  const auto it = std::find(burstSpaces_.begin(), burstSpaces_.end(), burstSpace);
  return it == burstSpaces_.end() ? -1 : static_cast<int>(it - burstSpaces_.begin());
}

void VirtualBurstSpace::remove(int index) {
  if (index < 0 || index >= getNumMembers()) throw std::out_of_range("");
  // Later members shift down one index, so member numbers in existing slots are stale until
  // rebuild.
  dirty_ = true;
  burstSpaces_.erase(burstSpaces_.begin() + index);
  eventsByBursts_.erase(eventsByBursts_.begin() + index);
  names_.erase(names_.begin() + index);
}

void VirtualBurstSpace::removeAll() {
  dirty_ = true;
  burstSpaces_.clear();
  eventsByBursts_.clear();
  names_.clear();
  annotations_.clear();
  annotationGroupingNames_.clear();
}

void VirtualBurstSpace::rebuild() {
  // Pointers from bursts_ and slots_ taken before this die when the storages are cleared.
  ++generation_;
  bursts_.clear();
  burstStorage_.clear();
  slotStorage_.clear();
  firstSampleNos_.clear();
  startTimestamps_.clear();
  totalNumSamples_ = 0;
  maxNumSamples_ = 0;
  const int members = getNumMembers();
  memberBursts_.resize(static_cast<size_t>(members));
  for (std::vector<int32_t>& mine : memberBursts_) mine.clear();

  // Each member's index is in start order: merge the members through a heap of their next
  // starts rather than sorting every burst (a rebuild runs on every tick of a sensor row).
  // Pops come by start, then member, so the slots of a virtual burst are in member order.
  struct Next {
    int64_t start;
    int32_t member;
    bool operator>(const Next& o) const { return start != o.start ? start > o.start : member > o.member; }
  };
  std::vector<Next> heap;
  std::vector<size_t> pos(static_cast<size_t>(members), 0);
  size_t total = 0;
  for (int m = 0; m < members; ++m) {
    const BurstSpace* s = burstSpaces_[static_cast<size_t>(m)];
    // Null or empty members never enter the heap and get no virtual bursts.
    if (!s || s->entries_.empty()) continue;
    total += s->entries_.size();
    memberBursts_[static_cast<size_t>(m)].reserve(s->entries_.size());
    heap.push_back({s->entries_.front().startTimestamp_, m});
  }
  const auto greater = [](const Next& a, const Next& b) { return a > b; };
  std::make_heap(heap.begin(), heap.end(), greater);
  // Each real burst adds at most one slot and one virtual burst, so these never reallocate.
  slotStorage_.reserve(total);
  burstStorage_.reserve(total);
  firstSampleNos_.reserve(total);
  startTimestamps_.reserve(total);

  int64_t v = 0;
  while (!heap.empty()) {
    const int64_t start = heap.front().start;
    const auto vbNo = static_cast<int32_t>(burstStorage_.size());
    VirtualBurst vb;
    vb.timestamp_ = start;
    vb.firstSampleNo_ = v;
    const size_t firstSlot = slotStorage_.size();
    // Every member whose next burst starts at this time joins this one virtual burst.
    while (!heap.empty() && heap.front().start == start) {
      const int32_t m = heap.front().member;
      std::pop_heap(heap.begin(), heap.end(), greater);
      heap.pop_back();
      const std::vector<BurstIndexEntry>& entries = burstSpaces_[static_cast<size_t>(m)]->entries_;
      size_t n = pos[static_cast<size_t>(m)];
      // Of a member's bursts with the same start the later one holds the slot.
      while (n + 1 < entries.size() && entries[n + 1].startTimestamp_ == start) ++n;
      const BurstIndexEntry& e = entries[n];
      VirtualBurstSlot slot;
      slot.member_ = m;
      // The member's own entry index; skipped same-start entries leave gaps.
      slot.burstNo_ = static_cast<int32_t>(n);
      slot.frequency_ = e.frequency_;
      slot.numSamples_ = e.numSamples_;
      slot.firstSampleNo_ = e.firstSampleNo_;
      slot.timestamp_ = e.startTimestamp_;
      // With v = 0, a member burst at real sample 100 gets offset 100, so virtual 10 is real 110.
      slot.offset_ = e.firstSampleNo_ - v;
      vb.maxNumSamples_ = std::max(vb.maxNumSamples_, e.numSamples_);
      vb.maxFrequency_ = std::max(vb.maxFrequency_, e.frequency_);
      maxNumSamples_ = std::max(maxNumSamples_, e.numSamples_);
      slotStorage_.push_back(slot);
      // vbNo only grows, so each member's list stays ascending for the binary searches below.
      memberBursts_[static_cast<size_t>(m)].push_back(vbNo);
      pos[static_cast<size_t>(m)] = ++n;
      if (n < entries.size()) {
        heap.push_back({entries[n].startTimestamp_, m});
        std::push_heap(heap.begin(), heap.end(), greater);
      }
    }
    vb.numSlots_ = static_cast<int32_t>(slotStorage_.size() - firstSlot);
    firstSampleNos_.push_back(v);
    startTimestamps_.push_back(start);
    // Shorter slots are padded to the longest: slots of 50 and 80 samples starting at v = 0 put
    // the next virtual burst at 80.
    v += vb.maxNumSamples_;
    burstStorage_.push_back(vb);
  }
  // The slot storage no longer grows: point each virtual burst at its slots.
  bursts_.reserve(burstStorage_.size());
  // Slots were appended burst by burst, so consecutive runs of numSlots_ belong to consecutive
  // bursts.
  const VirtualBurstSlot* nextSlots = slotStorage_.data();
  for (VirtualBurst& vb : burstStorage_) {
    vb.slots_ = nextSlots;
    nextSlots += vb.numSlots_;
    bursts_.push_back(&vb);
  }
  totalNumSamples_ = v;
  dirty_ = false;
}

const VirtualBurstSlot* VirtualBurstSpace::slotOf(int member, int b) const {
  // b = -1 from a failed search also gives null.
  if (b < 0 || b >= getNumBursts()) return nullptr;
  return burstStorage_[static_cast<size_t>(b)].findSlot(member);
}

int VirtualBurstSpace::findBurstNoBySampleNo(int64_t sampleNo) const {
  return burst_search::lastAtOrBelow(firstSampleNos_, sampleNo);
}

int VirtualBurstSpace::findBurstNoByTimestamp(int64_t timestamp) const {
  return burst_search::firstEqualOrLastBelow(startTimestamps_, timestamp);
}

int64_t VirtualBurstSpace::findTimestampBySampleNo(int64_t sampleNo) const {
  const int b = findBurstNoBySampleNo(sampleNo);
  // No burst gives 0, not -1; numbers past the burst's end are not clamped and go on at its
  // frequency.
  if (b < 0) return 0;
  const VirtualBurst& vb = burstStorage_[static_cast<size_t>(b)];
  return sampleTime(vb, sampleNo - vb.firstSampleNo_);
}

int64_t VirtualBurstSpace::findSamplNoByTimestamp(int64_t timestamp) const {
  const int b = findBurstNoByTimestamp(timestamp);
  if (b < 0) return 0;
  const VirtualBurst& vb = burstStorage_[static_cast<size_t>(b)];
  const int64_t n = vb.maxNumSamples_;
  // No burst gives 0; a burst of length 0 gives -1.
  if (n < 1) return -1;
  if (!(vb.maxFrequency_ > 0.0)) return vb.firstSampleNo_;
  // Estimate, then settle on the last sample whose time is at or before the given time. The
  // distance is taken in double: both times may lie near opposite ends of int64_t.
  const double distance = static_cast<double>(timestamp) - static_cast<double>(vb.timestamp_);
  const double estimate = distance * vb.maxFrequency_ / 1000.0;
  int64_t k = 0;
  if (estimate >= static_cast<double>(n - 1))
    k = n - 1;
  else if (estimate > 0.0)  // NaN stays at 0
    k = static_cast<int64_t>(estimate);
  while (k + 1 < n && sampleTime(vb, k + 1) <= timestamp) ++k;
  while (k > 0 && sampleTime(vb, k) > timestamp) --k;
  return vb.firstSampleNo_ + k;
}

void VirtualBurstSpace::translateVirtToReal(int member, int64_t virtualSampleNo, int64_t& real) const {
  real = -1;
  if (virtualSampleNo > totalNumSamples_) return;
  const int b = findBurstNoBySampleNo(virtualSampleNo);
  // A failed search gives b = -1, which slotOf turns into null; a burst without this member gives
  // -1 too.
  const VirtualBurstSlot* slot = slotOf(member, b);
  if (!slot) return;
  // Behind the member's own last sample the virtual burst is padding for longer members.
  if (virtualSampleNo - bursts_[static_cast<size_t>(b)]->firstSampleNo_ >= slot->numSamples_) return;
  real = virtualSampleNo + slot->offset_;
}

void VirtualBurstSpace::translateVirtToClosestReal(int member, int64_t virtualSampleNo, int64_t& real) const {
  real = -1;
  if (virtualSampleNo > totalNumSamples_) return;
  const int b = findBurstNoBySampleNo(virtualSampleNo);
  if (b < 0) return;
  const VirtualBurstSlot* slot = slotOf(member, b);
  // Inside the slot the offset maps exactly; in its padding the member's last real sample of that
  // burst stands in.
  if (slot && slot->numSamples_ > 0) {
    const int64_t k = virtualSampleNo - bursts_[static_cast<size_t>(b)]->firstSampleNo_;
    real = k < slot->numSamples_ ? virtualSampleNo + slot->offset_ : lastRealSample(*slot);
    return;
  }
  // No usable slot here: take the first real sample of the member's next non-empty burst, or leave
  // -1.
  if (member < 0 || member >= static_cast<int>(memberBursts_.size())) return;
  const std::vector<int32_t>& mine = memberBursts_[static_cast<size_t>(member)];
  for (auto it = std::upper_bound(mine.begin(), mine.end(), b); it != mine.end(); ++it) {
    const VirtualBurstSlot* next = slotOf(member, *it);
    if (next->numSamples_ > 0) {
      real = next->firstSampleNo_;
      return;
    }
  }
}

void VirtualBurstSpace::translateVirtToReal(int member, int64_t from, int64_t to, int64_t& realFrom,
                                            int64_t& realTo) const {
  realFrom = -1;
  realTo = -1;
  if (from > totalNumSamples_) return;
  const int a = findBurstNoBySampleNo(from);
  if (a == -1) return;
  const int b = findBurstNoBySampleNo(to);
  if (b < a) return;
  if (member < 0 || member >= static_cast<int>(memberBursts_.size())) return;
  const std::vector<int32_t>& mine = memberBursts_[static_cast<size_t>(member)];

  int64_t first = -1;
  // First real sample at or after from; from in burst a's padding moves on to the member's next
  // burst and its first sample.
  for (auto it = std::lower_bound(mine.begin(), mine.end(), a); it != mine.end() && *it <= b; ++it) {
    const VirtualBurstSlot* s = slotOf(member, *it);
    if (s->numSamples_ <= 0) continue;
    if (*it == a) {
      if (from - bursts_[static_cast<size_t>(a)]->firstSampleNo_ >= s->numSamples_) continue;  // behind its end
      first = from + s->offset_;
    } else {
      first = s->firstSampleNo_;
    }
    break;
  }
  // The member has no real sample in the range: both stay -1.
  if (first == -1) return;

  int64_t last = -1;
  // Last real sample at or before to, scanning back from burst b; the forward scan found a
  // non-empty burst in range, so this one finds one too.
  for (auto it = std::upper_bound(mine.begin(), mine.end(), b); it != mine.begin();) {
    --it;
    if (*it < a) break;
    const VirtualBurstSlot* s = slotOf(member, *it);
    if (s->numSamples_ <= 0) continue;
    // Compared as a distance into the burst: `to` may be as large as int64_t goes.
    const bool inside = *it == b && to - bursts_[static_cast<size_t>(b)]->firstSampleNo_ < s->numSamples_;
    last = inside ? to + s->offset_ : lastRealSample(*s);
    break;
  }
  realFrom = first;
  realTo = last;
}

void VirtualBurstSpace::translateRealToVirt(int member, int64_t real, int64_t& virtualSampleNo) const {
  virtualSampleNo = -1;
  if (member < 0 || member >= static_cast<int>(memberBursts_.size())) return;
  // First slot whose real range holds the number wins; real 110 with offset 100 gives virtual 10.
  for (int32_t b : memberBursts_[static_cast<size_t>(member)]) {
    const VirtualBurstSlot* s = slotOf(member, b);
    if (real >= s->firstSampleNo_ && real <= lastRealSample(*s)) {
      virtualSampleNo = real - s->offset_;
      return;
    }
  }
}

VirtualBurstSpaceSampler::VirtualBurstSpaceSampler(const VirtualBurstSpace& space, int64_t fromSampleNo,
                                                   int64_t toSampleNo)
    : space_(space), fromSampleNo_(fromSampleNo), toSampleNo_(toSampleNo) {
  if (fromSampleNo_ > space_.totalNumSamples_) return;
  firstBurstNo_ = space_.findBurstNoBySampleNo(fromSampleNo_);
  if (firstBurstNo_ != -1) lastBurstNo_ = space_.findBurstNoBySampleNo(toSampleNo_);
}

void VirtualBurstSpaceSampler::getAcc(bool& burstStart) const {
  // True when the two ends fall in different virtual bursts, so a burst start lies inside the
  // range.
  burstStart = firstBurstNo_ >= 0 && firstBurstNo_ != lastBurstNo_;
}

void VirtualBurstSpaceSampler::getBurstNumSamples(int& min, int& max) const {
  // An empty or invalid range leaves min at INT_MAX and max at INT_MIN.
  min = INT_MAX;
  max = INT_MIN;
  if (firstBurstNo_ == -1 || lastBurstNo_ < firstBurstNo_) return;
  for (int b = firstBurstNo_; b <= lastBurstNo_; ++b) {
    const int n = space_.bursts_[static_cast<size_t>(b)]->maxNumSamples_;
    min = std::min(min, n);
    max = std::max(max, n);
  }
}
