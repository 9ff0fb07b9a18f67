// Virtual burst and event spaces.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <stdexcept>

#include "BurstTestSupport.h"
#include "model/EventSpace.h"
#include "model/IEventsByBursts.h"
#include "model/VirtualBurstSpace.h"
#include "model/VirtualEventSpace.h"

using namespace bursttest;

namespace {
// Member A: 20 samples at 0 and at 10000 ms; member B: 50 samples at 0 ms and 30 at 5000 ms;
// all at 10 Hz. Virtual bursts at 0, 5000 and 10000 ms with 50, 30 and 20 samples, first
// virtual samples 0, 50 and 80, total 100.
struct AB {
  // Member A has real samples 0 to 19 in its burst at 0 ms and 20 to 39 in its burst at 10000 ms.
  std::unique_ptr<BurstSpace> a = makeSpace({{0, 20, 10.0}, {10000, 20, 10.0}});
  // Member B has real samples 0 to 49 and 50 to 79, so wherever B has a burst its virtual and real
  // numbers coincide.
  std::unique_ptr<BurstSpace> b = makeSpace({{0, 50, 10.0}, {5000, 30, 10.0}});
  EventsByBurstsEmptyImpl noFixes;
  VirtualBurstSpace v;
  // Members are numbered in the order they are added (A is 0, B is 1). `rebuild()` lays out the
  // virtual bursts and clears `dirty_`.
  AB() {
    v.add(a.get(), &noFixes, "A");
    v.add(b.get(), &noFixes, "B");
    v.rebuild();
  }
  int64_t real(int member, int64_t virt) const {
    // 7777 is never a valid answer here, so a call that left the output untouched would fail the
    // expectations.
    int64_t r = 7777;
    v.translateVirtToReal(member, virt, r);
    return r;
  }
  int64_t closest(int member, int64_t virt) const {
    int64_t r = 7777;
    v.translateVirtToClosestReal(member, virt, r);
    return r;
  }
  std::pair<int64_t, int64_t> range(int member, int64_t from, int64_t to) const {
    int64_t f = 7777, t = 7777;
    v.translateVirtToReal(member, from, to, f, t);
    return {f, t};
  }
};
constexpr int A = 0, B = 1;
}  // namespace

TEST(VirtualBurstSpace, MergesMembersOnOneLine) {
  AB ab;
  const VirtualBurstSpace& v = ab.v;
  EXPECT_FALSE(v.dirty_);
  ASSERT_EQ(v.getNumBursts(), 3);
  EXPECT_EQ(v.startTimestamps_, (std::vector<int64_t>{0, 5000, 10000}));
  EXPECT_EQ(v.firstSampleNos_, (std::vector<int64_t>{0, 50, 80}));
  EXPECT_EQ(v.totalNumSamples_, 100);
  // Each virtual burst is as long as its longest member burst, so the line's maximum is B's 50
  // samples at 0 ms.
  EXPECT_EQ(v.maxNumSamples_, 50);
  EXPECT_EQ(v.bursts_[0]->maxNumSamples_, 50);
  EXPECT_EQ(v.bursts_[1]->maxNumSamples_, 30);
  EXPECT_EQ(v.bursts_[2]->maxNumSamples_, 20);
  EXPECT_EQ(v.bursts_[1]->maxFrequency_, 10.0);
  EXPECT_EQ(v.bursts_[1]->findSlot(A), nullptr);  // A has no burst at 5000 ms
  // Where `findSlot()` finds nothing, `getSlot()` returns a slot with -1 numbers and offset 0.
  const VirtualBurstSlot none = v.bursts_[1]->getSlot(A);
  EXPECT_EQ(none.burstNo_, -1);
  EXPECT_EQ(none.numSamples_, -1);
  EXPECT_EQ(none.firstSampleNo_, -1);
  EXPECT_EQ(none.offset_, 0);
  const VirtualBurstSlot a1 = v.bursts_[2]->getSlot(A);
  EXPECT_EQ(a1.burstNo_, 1);
  EXPECT_EQ(a1.firstSampleNo_, 20);
  EXPECT_EQ(a1.timestamp_, 10000);
  // The offset is the real first sample minus the virtual one: A's burst 1 starts at real 20 and
  // virtual 80, so 20 - 80 = -60.
  EXPECT_EQ(a1.offset_, -60);
  EXPECT_EQ(v.bursts_[0]->numSlots_, 2);
}

TEST(VirtualBurstSpace, TranslatesWithinTheMembersOwnBursts) {
  AB ab;
  // Virtual 55 lies in the 5000 ms burst, where A has no burst. 85 maps through offset -60 to 25.
  // 100 is one past the total of 100 samples. Member 2 does not exist.
  const std::tuple<int, int64_t, int64_t> realCases[] = {
      {A, 10, 10}, {A, 19, 19}, {A, 25, -1},  // behind A's 20-sample burst: padding, not A's burst 1
      {A, 55, -1}, {A, 85, 25}, {A, 99, 39}, {A, 100, -1}, {A, 101, -1}, {A, -1, -1},
      {B, 25, 25}, {B, 55, 55}, {B, 85, -1}, {2, 10, -1},
  };
  for (auto [m, virt, expect] : realCases) EXPECT_EQ(ab.real(m, virt), expect) << m << " " << virt;

  // With no slot, the closest look-up moves forward to the member's next burst. With no later
  // burst, as for B at 85, it gives -1.
  const std::tuple<int, int64_t, int64_t> closestCases[] = {
      {A, 55, 20},  // no A burst at 5000 ms: its next burst's first sample
      {A, 25, 19},  // behind A's burst: its last sample
      {A, 10, 10}, {B, 85, -1}, {A, 101, -1}, {A, -3, -1},
  };
  for (auto [m, virt, expect] : closestCases) EXPECT_EQ(ab.closest(m, virt), expect) << m << " " << virt;

  using R = std::pair<int64_t, int64_t>;
  // Both ends translate directly: 10 stays 10, and 90 - 60 = 30.
  EXPECT_EQ(ab.range(A, 10, 90), R(10, 30));
  EXPECT_EQ(ab.range(A, 5, 60), R(5, 19));    // ends at A's last sample, not in A's next burst
  EXPECT_EQ(ab.range(A, 25, 85), R(20, 25));  // starts at the first sample of A's next burst
  EXPECT_EQ(ab.range(A, 25, 60), R(-1, -1));  // no A sample in range
  // B has no burst at 10000 ms, so the end 95 is pulled back to B's last sample, 79.
  EXPECT_EQ(ab.range(B, 40, 95), R(40, 79));
  EXPECT_EQ(ab.range(B, 0, 10), R(0, 10));
  EXPECT_EQ(ab.range(A, 101, 120), R(-1, -1));
  // A start below 0 gives no range instead of being clamped, and so does a reversed range.
  EXPECT_EQ(ab.range(A, -5, 10), R(-1, -1));
  EXPECT_EQ(ab.range(A, 60, 10), R(-1, -1));

  int64_t virt = 0;
  // The slot offset is added back: A's real 25 becomes 25 + 60 = 85. Real 40 is past A's samples 0
  // to 39, so it gives -1.
  ab.v.translateRealToVirt(A, 25, virt);
  EXPECT_EQ(virt, 85);
  ab.v.translateRealToVirt(B, 60, virt);
  EXPECT_EQ(virt, 60);
  ab.v.translateRealToVirt(A, 40, virt);
  EXPECT_EQ(virt, -1);
}

TEST(VirtualBurstSpace, SamplesAndTimes) {
  AB ab;
  const VirtualBurstSpace& v = ab.v;
  // A sample number below 0 has no burst, but a number past the total still lands in the last
  // burst.
  EXPECT_EQ(v.findBurstNoBySampleNo(-1), -1);
  EXPECT_EQ(v.findBurstNoBySampleNo(50), 1);
  EXPECT_EQ(v.findBurstNoBySampleNo(500), 2);
  // A time maps to the last burst that starts at or before it.
  EXPECT_EQ(v.findBurstNoByTimestamp(9999), 1);
  EXPECT_EQ(v.findTimestampBySampleNo(-4), 0);
  EXPECT_EQ(v.findTimestampBySampleNo(10), 1000);
  // Sample 55 is 5 samples into the 5000 ms burst: 5 / 10 Hz = 500 ms.
  EXPECT_EQ(v.findTimestampBySampleNo(55), 5500);
  // 5550 ms is 550 ms into burst 1, which is 5.5 samples, so 50 + 5 = 55. 9999 ms would be 49
  // samples in, but that burst has 30, so the result stops at 79. Past the end the result is 99.
  const std::pair<int64_t, int64_t> samples[] = {
      {-1, 0}, {0, 0}, {99, 0}, {100, 1}, {5550, 55}, {9999, 79}, {10000, 80}, {99999, 99}};
  for (auto [t, s] : samples) EXPECT_EQ(v.findSamplNoByTimestamp(t), s) << t;
}

TEST(VirtualBurstSpace, TimeToSampleAtHighFrequencies) {
  // 8 kHz audio: eight samples per millisecond. A time maps to the last sample at or before
  // it (not to the burst's end), and back.
  auto audio = makeSpace({{1000, 8000, 8000.0}, {3000, 3, 3.0}});
  VirtualBurstSpace v;
  v.add(audio.get(), nullptr, "g");
  v.rebuild();
  // Samples 0 to 7 all fall within the millisecond at 1000 ms, so 1000 maps to 7. 1500 ms gives
  // 500 * 8 + 7 = 4007. 2500 ms is past the one-second burst and stops at 7999.
  EXPECT_EQ(v.findSamplNoByTimestamp(1000), 7);
  EXPECT_EQ(v.findSamplNoByTimestamp(1500), 4007);
  EXPECT_EQ(v.findSamplNoByTimestamp(1998), 7991);
  EXPECT_EQ(v.findSamplNoByTimestamp(2500), 7999);
  // Going back to time rounds down to whole milliseconds: 4007 / 8 = 500.875 gives 1500.
  EXPECT_EQ(v.findTimestampBySampleNo(4007), 1500);
  EXPECT_EQ(v.findTimestampBySampleNo(4008), 1501);
  for (int64_t s : {0, 1, 7, 8, 4000, 7999, 8001}) {
    const int64_t t = v.findTimestampBySampleNo(s);
    EXPECT_EQ(v.findTimestampBySampleNo(v.findSamplNoByTimestamp(t)), t) << s;
  }
  // 3 Hz: samples at 0, 333 and 666 ms.
  EXPECT_EQ(v.findSamplNoByTimestamp(3332), 8000);
  // The 3 Hz burst starts at virtual sample 8000. Its sample 1 lies at 3333.3 ms, inside the 3333
  // ms millisecond.
  EXPECT_EQ(v.findSamplNoByTimestamp(3333), 8001);
  EXPECT_EQ(v.findSamplNoByTimestamp(3667), 8002);
}

TEST(VirtualBurstSpace, EmptyLinesAndEmptyBursts) {
  VirtualBurstSpace v;
  // A new space is dirty until its first rebuild.
  EXPECT_TRUE(v.dirty_);
  v.rebuild();
  EXPECT_EQ(v.getNumBursts(), 0);
  EXPECT_EQ(v.totalNumSamples_, 0);
  EXPECT_EQ(v.findSamplNoByTimestamp(5), 0);
  int lo = 0, hi = 0;
  // With no bursts, the sampler leaves its minimum at INT_MAX and its maximum at INT_MIN.
  VirtualBurstSpaceSampler(v, 0, 10).getBurstNumSamples(lo, hi);
  EXPECT_EQ(lo, INT_MAX);
  EXPECT_EQ(hi, INT_MIN);
  int64_t r = 5;
  v.translateVirtToClosestReal(0, 0, r);
  EXPECT_EQ(r, -1);

  // One burst with zero samples: the virtual burst exists, but no time or sample number maps into
  // it.
  auto zero = makeSpace({{1000, 0, 20.0}});
  v.add(zero.get(), nullptr, "z");
  v.rebuild();
  ASSERT_EQ(v.getNumBursts(), 1);
  EXPECT_EQ(v.findSamplNoByTimestamp(1500), -1);
  v.translateVirtToReal(0, 0, r);
  EXPECT_EQ(r, -1);
}

// A virtual burst without samples shares its first virtual number with the next one: that
// number is the next burst's first sample, in every sample-number look-up.
TEST(VirtualBurstSpace, BurstWithoutSamplesHidesNoSample) {
  auto s = makeSpace({{0, 10, 10.0}, {5000, 0, 10.0}, {8000, 4, 10.0}});
  VirtualBurstSpace v;
  v.add(s.get(), nullptr, "g");
  v.rebuild();
  // The empty 5000 ms burst takes no numbers, so it and the 8000 ms burst both start at 10.
  ASSERT_EQ(v.firstSampleNos_, (std::vector<int64_t>{0, 10, 10}));
  EXPECT_EQ(v.findBurstNoBySampleNo(10), 2);
  EXPECT_EQ(v.findTimestampBySampleNo(10), 8000);
  int64_t r = -7;
  v.translateVirtToReal(0, 10, r);
  EXPECT_EQ(r, 10);
  v.translateVirtToClosestReal(0, 10, r);
  EXPECT_EQ(r, 10);
  int64_t from = -7, to = -7;
  v.translateVirtToReal(0, 10, 12, from, to);
  EXPECT_EQ(from, 10);
  EXPECT_EQ(to, 12);
  bool burstStart = true;
  // Samples 10 and 11 lie in one burst with samples, so the empty burst's shared start is no burst
  // boundary.
  VirtualBurstSpaceSampler(v, 10, 11).getAcc(burstStart);
  EXPECT_FALSE(burstStart);
  // The burst space itself answers the same.
  EXPECT_EQ(s->findBurstNoBySampleNo(10), 2);
  EXPECT_EQ(s->findBurstNoBySampleNo(9), 0);
}

// Look-ups at the ends of int64_t, bursts before 1970 included: answers saturate or say
// "none", nothing overflows (checked by the sanitizer build).
TEST(VirtualBurstSpace, LookUpsAtTheEndsOfTheRange) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Virtual first samples are 0, 20 and 30, with 33 in total. At 0.001 Hz, the middle burst's
  // samples are 1,000,000 ms apart.
  auto s = makeSpace({{-5000000000000, 20, 10.0}, {-1000, 10, 0.001}, {kMax / 2, 3, 10.0}});
  VirtualBurstSpace v;
  v.add(s.get(), nullptr, "g");
  v.rebuild();
  ASSERT_EQ(v.getNumBursts(), 3);
  // The extreme times clamp to samples 0 and 32. Just before `kMax / 2` comes after all of the
  // middle burst's samples, so it gives 29.
  EXPECT_EQ(v.findSamplNoByTimestamp(kMin), 0);
  EXPECT_EQ(v.findSamplNoByTimestamp(kMax), 32);
  EXPECT_EQ(v.findSamplNoByTimestamp(kMax / 2 - 1), 29);
  EXPECT_EQ(v.findSamplNoByTimestamp(-4999999999000), 10);
  EXPECT_EQ(v.findTimestampBySampleNo(kMin), 0);
  EXPECT_EQ(v.findTimestampBySampleNo(kMax), kMax);
  EXPECT_EQ(v.findTimestampBySampleNo(20), -1000);
  EXPECT_EQ(v.findTimestampBySampleNo(21), 999000);
  int64_t r = 0;
  // Extreme virtual numbers give -1 here, with no overflow in the offset arithmetic.
  v.translateVirtToReal(0, kMax, r);
  EXPECT_EQ(r, -1);
  v.translateVirtToClosestReal(0, kMin, r);
  EXPECT_EQ(r, -1);
  int64_t from = 0, to = 0;
  // An end past the total is pulled back to 32, but a start at `kMin` makes the whole range -1.
  v.translateVirtToReal(0, 0, kMax, from, to);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 32);
  v.translateVirtToReal(0, kMin, kMax, from, to);
  EXPECT_EQ(from, -1);
  v.translateRealToVirt(0, kMax, r);
  EXPECT_EQ(r, -1);
  int lo = 0, hi = 0;
  VirtualBurstSpaceSampler(v, 0, kMax).getBurstNumSamples(lo, hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 20);

  // A space of one burst reaching the last millisecond that int64_t holds.
  // Times this large are only approximated in double; the answers stay in range.
  auto late = makeSpace({{kMax - 3000, 3, 1.0}});
  VirtualBurstSpace w;
  w.add(late.get(), nullptr, "late");
  w.rebuild();
  EXPECT_EQ(w.findSamplNoByTimestamp(kMax), 2);
  EXPECT_EQ(w.findSamplNoByTimestamp(kMin), 0);
  // Near the `int64_t` limit, double rounding can shift the exact `kMax - 1000`, so only a lower
  // bound is checked.
  EXPECT_GT(w.findTimestampBySampleNo(2), kMax - 2048);
  EXPECT_EQ(w.findTimestampBySampleNo(kMax), kMax);
}

TEST(VirtualBurstSpace, LaterBurstOfAMemberWithTheSameStartHoldsTheSlot) {
  // Two bursts of one member share one virtual burst. The later one, burst 1 with 30 samples,
  // holds the slot, and burst 0's 10 samples get no virtual numbers.
  auto s = makeSpace({{0, 10, 10.0}, {0, 30, 10.0}});
  VirtualBurstSpace v;
  v.add(s.get(), nullptr, "g");
  v.rebuild();
  ASSERT_EQ(v.getNumBursts(), 1);
  const VirtualBurstSlot* slot = v.bursts_[0]->findSlot(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->burstNo_, 1);
  EXPECT_EQ(slot->numSamples_, s->entries_[1].numSamples_);
  EXPECT_EQ(v.totalNumSamples_, s->entries_[1].numSamples_);
}

TEST(VirtualBurstSpace, MemberListsAndSampler) {
  auto s0 = makeSpace({{0, 10}});
  auto s1 = makeSpace({{0, 10}});
  auto s2 = makeSpace({{0, 10}});
  auto other = makeSpace({});
  EventsByBurstsEmptyImpl e0, e1, e2;
  VirtualBurstSpace v;
  v.add(s0.get(), &e0, "g0");
  v.add(s1.get(), &e1, "g1");
  v.add(s2.get(), &e2, "g2");
  EXPECT_EQ(v.find(s2.get()), 2);
  EXPECT_EQ(v.find(other.get()), -1);
  v.rebuild();
  // Removing a member marks the space dirty and shifts the later entries of the three parallel
  // lists down together.
  v.remove(1);
  EXPECT_TRUE(v.dirty_);
  EXPECT_EQ(v.burstSpaces_, (std::vector<BurstSpace*>{s0.get(), s2.get()}));
  EXPECT_EQ(v.eventsByBursts_, (std::vector<IEventsByBursts*>{&e0, &e2}));
  EXPECT_EQ(v.names_, (std::vector<std::string>{"g0", "g2"}));
  try {
    v.remove(2);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_THROW(v.remove(-1), std::out_of_range);
  EXPECT_EQ(v.getNumMembers(), 2);
  // `removeAll()` also empties both annotation lists.
  v.annotations_.push_back(nullptr);
  v.annotationGroupingNames_.push_back("g0");
  v.removeAll();
  EXPECT_EQ(v.getNumMembers(), 0);
  EXPECT_TRUE(v.annotations_.empty());
  EXPECT_TRUE(v.annotationGroupingNames_.empty());

  AB ab;
  bool spans = false;
  int lo, hi;
  // The range 45 to 55 crosses the burst start at 50, so the bursts it covers have 30 and 50
  // samples.
  VirtualBurstSpaceSampler(ab.v, 45, 55).getAcc(spans);
  EXPECT_TRUE(spans);
  VirtualBurstSpaceSampler(ab.v, 45, 55).getBurstNumSamples(lo, hi);
  EXPECT_EQ(lo, 30);
  EXPECT_EQ(hi, 50);
  VirtualBurstSpaceSampler(ab.v, 51, 55).getAcc(spans);
  EXPECT_FALSE(spans);
  const VirtualBurstSpaceSampler behind(ab.v, 101, 120);
  EXPECT_EQ(behind.firstBurstNo(), -1);
  behind.getAcc(spans);
  EXPECT_FALSE(spans);
}

TEST(VirtualEventSpace, SpansTheMembersWithFixes) {
  // Builds an event space whose fixes carry the given times, with zeros in their other fields.
  auto track = [](std::vector<int64_t> times) {
    std::vector<std::unique_ptr<GpsData>> fixes;
    for (int64_t t : times) fixes.push_back(std::make_unique<GpsData>(GpsData{t, 0, 0}));
    return std::make_unique<EventSpace>(fixes, "g", "f");
  };
  VirtualEventSpace v;
  v.startTimestamp_ = 5;
  v.rebuild();
  EXPECT_EQ(v.startTimestamp_, 0);
  EXPECT_EQ(v.endTimestamp_, 0);

  auto a = track({100, 900});
  auto b = track({-50, 400});
  auto empty = track({});
  // The span runs from the earliest fix (-50) to the latest (900). The member without fixes does
  // not change it.
  v.eventSpaces_ = {a.get(), empty.get(), b.get()};
  v.rebuild();
  EXPECT_EQ(v.startTimestamp_, -50);
  EXPECT_EQ(v.endTimestamp_, 900);
  v.eventSpaces_ = {empty.get()};
  v.rebuild();
  EXPECT_EQ(v.startTimestamp_, 0);
  EXPECT_EQ(v.endTimestamp_, 0);
}

TEST(VirtualBurstSpace, LargeLinesRebuildAndShrink) {
  // Enough bursts for the line's large-buffer storage: two members, 60,000 bursts each,
  // member 1 starting 1 ms after member 0 except on every tenth burst.
  std::vector<BurstSpec> s0, s1;
  for (int i = 0; i < 60000; ++i) {
    s0.push_back({int64_t(i) * 10000, 4, 20.0});
    // When i % 10 == 0 both members start in the same millisecond and share a virtual burst.
    // Otherwise member 1 starts 1 ms later and gets its own burst.
    s1.push_back({int64_t(i) * 10000 + (i % 10 == 0 ? 0 : 1), 6, 20.0});
  }
  auto a = makeSpace(s0);
  auto b = makeSpace(s1);
  VirtualBurstSpace v;
  v.add(a.get(), nullptr, "a");
  v.add(b.get(), nullptr, "b");
  v.rebuild();
  // 6000 shared bursts plus 54000 lone bursts for each member: 6000 + 108000 = 114000.
  ASSERT_EQ(v.getNumBursts(), 114000);
  EXPECT_EQ(v.totalNumSamples_, 6000 * 6 + 54000 * 4 + 54000 * 6);
  // Burst 10 of each member shares one virtual burst.
  const int shared = v.findBurstNoByTimestamp(100000);
  EXPECT_EQ(v.bursts_[size_t(shared)]->numSlots_, 2);
  int64_t real = 0;
  v.translateVirtToReal(1, v.bursts_[size_t(shared)]->firstSampleNo_ + 5, real);
  EXPECT_EQ(real, b->firstSampleNos_[10] + 5);
  v.translateVirtToReal(0, v.bursts_[size_t(shared)]->firstSampleNo_ + 5, real);
  // Member 0 has only 4 samples in the shared burst, so sample 5 is padding for it.
  EXPECT_EQ(real, -1);  // member 0's burst has 4 samples
  const VirtualBurst* last = v.bursts_.back();
  EXPECT_EQ(last->timestamp_, 59999LL * 10000 + 1);
  EXPECT_EQ(last->getSlot(1).burstNo_, 59999);

  // The former member 1 becomes member 0 and is alone: 60000 bursts of 6 samples, with virtual and
  // real numbers equal.
  v.remove(0);
  v.rebuild();
  EXPECT_EQ(v.getNumBursts(), 60000);
  EXPECT_EQ(v.totalNumSamples_, 360000);
  v.translateRealToVirt(0, 359999, real);
  EXPECT_EQ(real, 359999);
}
