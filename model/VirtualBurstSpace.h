#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace virtual_burst_detail {
// Large buffers on transparent huge pages where the system offers them: a rebuild fills
// its storage for up to millions of bursts at once, and faulting that in page by page costs
// more than the merge itself.
void* allocateLarge(size_t bytes);
void deallocateLarge(void* p, size_t bytes);

template <typename T>
struct LargeBufferAllocator {
  using value_type = T;
  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocateLarge(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { deallocateLarge(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeBufferAllocator<U>&) const { return true; }
  template <typename U>
  bool operator!=(const LargeBufferAllocator<U>&) const { return false; }
};
}  // namespace virtual_burst_detail

class BurstSpace;
class IBurstSpaceAnnotations;
class IEventsByBursts;

// One member's burst inside a virtual burst.
struct VirtualBurstSlot {
  int32_t member_ = -1;        // the member this slot belongs to
  int32_t burstNo_ = -1;       // the member's burst index
  int32_t numSamples_ = -1;
  double frequency_ = 0.0;     // Hz
  int64_t firstSampleNo_ = -1;  // the member burst's first real (global) sample number
  int64_t timestamp_ = -1;      // the member burst's start
  int64_t offset_ = 0;          // real minus virtual sample number inside this virtual burst
};

// Bursts of all members that start at the same millisecond. Slots are kept only for the
// members that have a burst here (sparse), in member order.
struct VirtualBurst {
  int64_t timestamp_ = 0;
  int64_t firstSampleNo_ = 0;   // first virtual sample number
  double maxFrequency_ = 0.0;   // highest member frequency, 0 when none
  int32_t maxNumSamples_ = 0;   // longest member burst, 0 when none
  int32_t numSlots_ = 0;
  const VirtualBurstSlot* slots_ = nullptr;

  // The member's slot, or null when the member has no burst starting here.
  const VirtualBurstSlot* findSlot(int member) const;
  // The member's slot, or the "no burst" values (burst -1, 0 Hz, -1 samples, offset 0).
  VirtualBurstSlot getSlot(int member) const;
};

// Several burst spaces merged on one time line: bursts of different members that start at
// the same millisecond share one virtual burst as long as the longest of them, and virtual
// bursts are numbered with one running virtual sample count. Used on the GUI thread by the
// burst view; the main window refills the member lists and calls rebuild().
//
// Memory is linear in the number of member bursts (slots are stored sparsely), so members
// whose bursts never coincide cost no more than their bursts.
class VirtualBurstSpace {
 public:
  VirtualBurstSpace();
  ~VirtualBurstSpace();
  VirtualBurstSpace(const VirtualBurstSpace&) = delete;
  VirtualBurstSpace& operator=(const VirtualBurstSpace&) = delete;

  void add(BurstSpace* burstSpace, IEventsByBursts* eventsByBursts, const std::string& name);
  // The first member with that address, -1 when absent.
  int find(const BurstSpace* burstSpace) const;
  // Throws std::out_of_range (empty text) for a bad index.
  void remove(int index);
  // Empties the members and the annotation lists.
  void removeAll();
  // Recomputes the virtual bursts. Pointers to VirtualBurst records do not survive it.
  void rebuild();

  int getNumMembers() const { return static_cast<int>(burstSpaces_.size()); }
  int getNumBursts() const { return static_cast<int>(bursts_.size()); }

  // The virtual burst holding a virtual sample / starting at or before a time, by the
  // burst-space search rules (a virtual burst without samples never holds the next one's
  // first sample); -1 before the first one (or when there is none).
  int findBurstNoBySampleNo(int64_t sampleNo) const;
  int findBurstNoByTimestamp(int64_t timestamp) const;
  // The time of a virtual sample; 0 before the first virtual burst; held to the range of
  // int64_t far behind the end.
  int64_t findTimestampBySampleNo(int64_t sampleNo) const;
  // The last virtual sample at or before a time within the virtual burst running then: the
  // exact inverse of findTimestampBySampleNo. 0 before the first virtual burst, -1 for a
  // virtual burst without samples, its last sample behind its end.
  int64_t findSamplNoByTimestamp(int64_t timestamp) const;

  // The member's real sample at a virtual sample; -1 when the sample lies behind the line,
  // before the first virtual burst, where the member has no burst, or behind the end of the
  // member's (shorter) burst.
  void translateVirtToReal(int member, int64_t virtualSampleNo, int64_t& real) const;
  // As above where the member has a sample there; behind the end of its burst, that burst's
  // last sample; where it has no burst, the first sample of its next burst on the line
  // (-1 when there is none).
  void translateVirtToClosestReal(int member, int64_t virtualSampleNo, int64_t& real) const;
  // The member's real samples inside a virtual range: from the first real sample in range
  // (the virtual from's own sample, or the first sample of the member's first burst after
  // it) to the last real sample in range. Both -1 when the member has none there, the range
  // starts behind the line or before the first virtual burst, or ends before it starts.
  void translateVirtToReal(int member, int64_t from, int64_t to, int64_t& realFrom, int64_t& realTo) const;
  // The virtual sample of a member's real sample; -1 when no slot holds it.
  void translateRealToVirt(int member, int64_t real, int64_t& virtualSampleNo) const;

  std::vector<BurstSpace*> burstSpaces_;
  std::vector<IEventsByBursts*> eventsByBursts_;
  std::vector<std::string> names_;
  std::vector<IBurstSpaceAnnotations*> annotations_;
  std::vector<std::string> annotationGroupingNames_;
  bool dirty_ = true;

  // Counts the rebuilds: what a view keeps of positions on the line is good while it stays.
  uint64_t generation_ = 0;
  std::vector<VirtualBurst*> bursts_;  // in start order
  int64_t totalNumSamples_ = 0;
  std::vector<int64_t> firstSampleNos_;
  std::vector<int64_t> startTimestamps_;
  int32_t maxNumSamples_ = 0;

 private:
  // The member's slot in virtual burst b, or null.
  const VirtualBurstSlot* slotOf(int member, int b) const;

  std::vector<VirtualBurst, virtual_burst_detail::LargeBufferAllocator<VirtualBurst>> burstStorage_;
  std::vector<VirtualBurstSlot, virtual_burst_detail::LargeBufferAllocator<VirtualBurstSlot>> slotStorage_;
  // Per member, the virtual bursts in which it has a slot, ascending.
  std::vector<std::vector<int32_t>> memberBursts_;
};

// The virtual bursts of one pixel column [from, to] of virtual samples.
class VirtualBurstSpaceSampler {
 public:
  VirtualBurstSpaceSampler(const VirtualBurstSpace& space, int64_t fromSampleNo, int64_t toSampleNo);
  // True when the column spans more than one virtual burst.
  void getAcc(bool& burstStart) const;
  // Least and greatest virtual-burst length in the column; INT_MAX and INT_MIN when none.
  void getBurstNumSamples(int& min, int& max) const;

  int firstBurstNo() const { return firstBurstNo_; }
  int lastBurstNo() const { return lastBurstNo_; }

 private:
  const VirtualBurstSpace& space_;
  int64_t fromSampleNo_;
  int64_t toSampleNo_;
  int32_t firstBurstNo_ = -1;
  int32_t lastBurstNo_ = -1;
};
