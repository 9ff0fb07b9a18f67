// Burst-space sampling per pixel column.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

#include "BurstTestSupport.h"
#include "model/BurstSpaceSampler.h"
#include "model/EventSpace.h"
#include "model/IEventsByBursts.h"
#include "model/vocabulary.h"

using namespace bursttest;

namespace {
constexpr float kFMax = std::numeric_limits<float>::max();

// Six bursts of 5 samples at 20 Hz, one per second; burst b serves X = 100 b + k.
struct SixBursts {
  std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
  std::unique_ptr<BurstSpace> space =
      makeSpace({{0, 5}, {1000, 5}, {2000, 5}, {3000, 5}, {4000, 5}, {5000, 5}}, provider);
};

std::string illegalCompText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "no exception";
}
}  // namespace

TEST(BurstSpaceSampler, RangeBehindTheEndYieldsNothing) {
  SixBursts s;
  const BurstSpaceSampler sampler(*s.space, 31, 40);
  EXPECT_EQ(sampler.firstBurstNo(), -1);
  EXPECT_EQ(sampler.lastBurstNo(), -1);
  float lo, hi, v = 7;
  bool start = true, gps = true, overflow = true;
  float a, b, c, d, e, f;
  sampler.getComp(0, lo, hi);
  EXPECT_EQ(lo, kFMax);
  EXPECT_EQ(hi, -kFMax);
  sampler.getCompNearest(0, v);
  EXPECT_EQ(v, 0.f);
  sampler.getAcc(a, b, c, d, e, f, start);
  EXPECT_FALSE(start);
  EXPECT_EQ(a, kFMax);
  EventsByBurstsEmptyImpl none;
  sampler.getGpsEvent(gps, overflow, &none);
  EXPECT_FALSE(gps);
  EXPECT_FALSE(overflow);
  // A range from the total itself is accepted and lands in the last burst.
  EXPECT_EQ(BurstSpaceSampler(*s.space, 30, 30).firstBurstNo(), 5);
  EXPECT_EQ(s.provider->loads, 0);
}

TEST(BurstSpaceSampler, BurstStartFlag) {
  SixBursts s;
  bool start = true;
  BurstSpaceSampler(*s.space, 6, 8).getBurstStart(start);
  EXPECT_FALSE(start);
  BurstSpaceSampler(*s.space, 8, 11).getBurstStart(start);
  EXPECT_TRUE(start);
  BurstSpaceSampler(*s.space, -5, 3).getBurstStart(start);  // begins before the first burst
  EXPECT_FALSE(start);
}

TEST(BurstSpaceSampler, WideColumnsUseSummariesWithoutLoading) {
  SixBursts s;
  float minX, maxX, minY, maxY, minZ, maxZ;
  bool start = false;
  // Span 10 over bursts of 5: every burst is short.
  BurstSpaceSampler(*s.space, 0, 10).getAcc(minX, maxX, minY, maxY, minZ, maxZ, start);
  EXPECT_EQ(s.provider->loads, 0);
  EXPECT_TRUE(start);
  EXPECT_EQ(minX, 0.f);
  EXPECT_EQ(maxX, 204.f);  // the whole third burst's extremes, from its index entry
  EXPECT_EQ(minY, 10.f);
  EXPECT_EQ(maxZ, 224.f);
  float lo, hi;
  BurstSpaceSampler(*s.space, 3, 20).getComp(1, lo, hi);
  EXPECT_EQ(s.provider->loads, 0);
  EXPECT_EQ(lo, 10.f);
  EXPECT_EQ(hi, 414.f);
}

TEST(BurstSpaceSampler, NarrowColumnsLookAtSamplesInRange) {
  SixBursts s;
  float minX, maxX, minY, maxY, minZ, maxZ, lo, hi, v;
  bool start = true;
  BurstSpaceSampler(*s.space, 6, 8).getAcc(minX, maxX, minY, maxY, minZ, maxZ, start);
  EXPECT_FALSE(start);
  EXPECT_EQ(minX, 101.f);
  EXPECT_EQ(maxX, 103.f);
  EXPECT_EQ(minZ, 121.f);
  EXPECT_GT(s.provider->loads, 0);
  // Across the end of burst 3 and the start of burst 4: the first in-range sample of burst 4.
  BurstSpaceSampler(*s.space, 18, 21).getCompNearest(0, v);
  EXPECT_EQ(v, 400.f);
  BurstSpaceSampler(*s.space, 18, 21).getComp(0, lo, hi);
  EXPECT_EQ(lo, 303.f);
  EXPECT_EQ(hi, 401.f);
  BurstSpaceSampler(*s.space, 3, 3).getCompNearest(2, v);
  EXPECT_EQ(v, 23.f);
}

TEST(BurstSpaceSampler, IllegalComponents) {
  SixBursts s;
  float lo, hi, v;
  EXPECT_EQ(illegalCompText([&] { BurstSpaceSampler(*s.space, 1, 3).getComp(5, lo, hi); }), "illegal comp: 5");
  EXPECT_EQ(illegalCompText([&] { BurstSpaceSampler(*s.space, 0, 29).getComp(3, lo, hi); }), "illegal comp: 3");
  EXPECT_EQ(illegalCompText([&] { BurstSpaceSampler(*s.space, 1, 3).getCompNearest(-1, v); }), "illegal comp: -1");

  // A two-component space has no Z for the acceleration envelope.
  BurstData two = makeData(0, 20, 5);
  two.components_ = 2;
  std::vector<BurstIndexEntry> entries{BurstIndexEntry(0, std::streampos(0), 0, 20, 5, two)};
  BurstSpace space(entries, std::make_unique<CountingProvider>(), BurstSpaceType_MAG, BurstSpaceGeneration_PRIMARY,
                   {0, 1}, "g", "f");
  float a, b, c, d, e, f;
  bool start;
  EXPECT_EQ(illegalCompText([&] { BurstSpaceSampler(space, 0, 20).getAcc(a, b, c, d, e, f, start); }),
            "illegal comp: 2");
}

TEST(BurstSpaceSampler, GpsMarksAndOverflow) {
  // Bursts of 10 samples at 10 Hz: 0-999, 1000-1999, 5000-5999 ms. Sample k (from 0) covers
  // [100 k, 100 (k + 1)] ms after the burst start, both ends included.
  auto provider = std::make_shared<CountingProvider>();
  auto space = makeSpace({{0, 10, 10.0}, {1000, 10, 10.0}, {5000, 10, 10.0}}, provider);
  std::vector<std::unique_ptr<GpsData>> fixes;
  for (int64_t t : {300, 1200, 3000}) fixes.push_back(std::make_unique<GpsData>(GpsData{t, 0, 0}));
  EventSpace track(fixes, "g", "f");
  const EventsByBurstsMultimapImpl index(track, *space);
  ASSERT_TRUE(index.hasOverflowGpsEventsByBurstNo(1));  // 3000 lies after burst 1

  bool gps, overflow;
  // A fix on the boundary between samples 2 and 3 marks both.
  BurstSpaceSampler(*space, 2, 2).getGpsEvent(gps, overflow, &index);
  EXPECT_TRUE(gps);
  BurstSpaceSampler(*space, 3, 3).getGpsEvent(gps, overflow, &index);
  EXPECT_TRUE(gps);
  BurstSpaceSampler(*space, 4, 5).getGpsEvent(gps, overflow, &index);
  EXPECT_FALSE(gps);
  EXPECT_FALSE(overflow);

  // Wide column (span 25 > 10): counts only, no loads.
  provider->loads = 0;
  BurstSpaceSampler(*space, 0, 25).getGpsEvent(gps, overflow, &index);
  EXPECT_TRUE(gps);
  EXPECT_TRUE(overflow);
  // Burst 1 overflows and burst 2, the last of the column, does not: the column still
  // shows the overflow.
  BurstSpaceSampler(*space, 10, 29).getGpsEvent(gps, overflow, &index);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(provider->loads, 0);
  BurstSpaceSampler(*space, 0, 5).getGpsEvent(gps, overflow, &index);
  EXPECT_FALSE(overflow);
}

TEST(BurstSpaceSampler, AuxiliaryColumns) {
  SixBursts s;
  s.space->addAuxiliaryBurstData(vocabulary::accOdba, {6, 1, 5, 2, 4, 3});
  std::vector<double> perSample;
  for (int i = 0; i < 30; ++i) perSample.push_back(i % 7);
  s.space->addAuxiliarySampleData(vocabulary::statZScore, perSample);
  float lo, hi;
  BurstSpaceSampler(*s.space, 7, 16).getAuxilaryBurstData(0, lo, hi);  // bursts 1 to 3
  EXPECT_EQ(lo, 1.f);
  EXPECT_EQ(hi, 5.f);
  EXPECT_EQ(BurstSpaceSampler(*s.space, 0, 1).getAuxilarySampleAttribute(0), &vocabulary::statZScore);
  // Narrow: samples 12..13 only (values 5, 6).
  BurstSpaceSampler(*s.space, 12, 13).getAuxilarySampleData(0, lo, hi);
  EXPECT_EQ(lo, 5.f);
  EXPECT_EQ(hi, 6.f);
  // Wide (span 20): per-burst extremes of bursts 0..4.
  BurstSpaceSampler(*s.space, 2, 22).getAuxilarySampleData(0, lo, hi);
  EXPECT_EQ(lo, 0.f);
  EXPECT_EQ(hi, 6.f);
  EXPECT_EQ(s.provider->loads, 0);
}
