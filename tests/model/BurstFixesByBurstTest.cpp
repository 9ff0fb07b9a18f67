// GPS fixes by burst.
#include <gtest/gtest.h>

#include <memory>

#include "BurstTestSupport.h"
#include "model/EventSpace.h"
#include "model/IEventsByBursts.h"

using namespace bursttest;

namespace {
// Builds a track of GPS fixes that all sit at 8.0, 47.0 and differ only in their timestamps, so
// each test controls nothing but timing.
std::unique_ptr<EventSpace> makeTrack(const std::vector<int64_t>& times) {
  std::vector<std::unique_ptr<GpsData>> fixes;
  for (int64_t t : times) fixes.push_back(std::make_unique<GpsData>(GpsData{t, 8.0, 47.0}));
  return std::make_unique<EventSpace>(fixes, "g", "f.csv");
}

// Keeps the order the index returns, so comparing with a sorted vector also checks that the fixes
// come back sorted by time.
std::vector<int64_t> timesOf(const std::vector<const GpsData*>& fixes) {
  std::vector<int64_t> t;
  for (const GpsData* f : fixes) t.push_back(f->timestamp);
  return t;
}
}  // namespace

TEST(BurstFixesByBurst, PlainAndBehindEndVariants) {
  // Bursts 0-999 ms (exclusive end 1000) and 5000-5999 ms: 10 samples at 10 Hz each.
  auto bursts = makeSpace({{0, 10, 10.0}, {5000, 10, 10.0}});
  // -10 lies before the first burst, 1000 sits exactly on burst 0's exclusive end, and 4000 falls
  // in the gap between the two bursts.
  auto track = makeTrack({4000, -10, 0, 500, 1000, 5000});  // given out of order

  const EventsByBurstsMultimapImpl plain(*track, *bursts);
  // Only fixes inside [start, exclusive end) belong to a burst: 0 and 500 are returned sorted even
  // though they were given out of order, and -10 is dropped.
  EXPECT_EQ(timesOf(plain.getAllGpsDataByBurstNo(0)), (std::vector<int64_t>{0, 500}));
  EXPECT_EQ(timesOf(plain.getAllGpsDataByBurstNo(1)), (std::vector<int64_t>{5000}));
  EXPECT_EQ(plain.getNumGpsEventsByBurstNo(0), 2);
  EXPECT_EQ(plain.getNumGpsEventsByBurstNo(1), 1);
  EXPECT_EQ(plain.getNumGpsEventsByBurstNo(2), 0);
  EXPECT_TRUE(plain.hasOverflowGpsEventsByBurstNo(0));  // 1000 (exactly the end) and 4000
  EXPECT_FALSE(plain.hasOverflowGpsEventsByBurstNo(1));

  const EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd behind(*track, *bursts);
  // This variant also files 1000 and 4000 under burst 0, the burst they follow, while 5000 stays
  // with burst 1.
  EXPECT_EQ(timesOf(behind.getAllGpsDataByBurstNo(0)), (std::vector<int64_t>{0, 500, 1000, 4000}));
  EXPECT_EQ(timesOf(behind.getAllGpsDataByBurstNo(1)), (std::vector<int64_t>{5000}));
  EXPECT_TRUE(behind.hasOverflowGpsEventsByBurstNo(0));
  EXPECT_FALSE(behind.hasOverflowGpsEventsByBurstNo(1));
  // A negative burst number gives an empty list rather than failing.
  EXPECT_TRUE(behind.getAllGpsDataByBurstNo(-1).empty());
}

TEST(BurstFixesByBurst, EmptyInputsAndEmptyImpl) {
  auto bursts = makeSpace({{0, 10, 10.0}});
  auto noBursts = makeSpace({});
  auto track = makeTrack({0, 500, 2000});
  auto noTrack = makeTrack({});
  const EventsByBurstsMultimapImpl a(*noTrack, *bursts);
  const EventsByBurstsMultimapImpl_IncludeFixesBehindBurstEnd b(*track, *noBursts);
  const EventsByBurstsEmptyImpl empty;
  // No fixes, no bursts and the empty implementation must all answer identically, including for
  // burst numbers far outside any range.
  const IEventsByBursts* all[] = {&a, &b, &empty};
  for (const IEventsByBursts* idx : all) {
    for (int burst : {-1, 0, 1, 1000}) {
      EXPECT_EQ(idx->getNumGpsEventsByBurstNo(burst), 0);
      EXPECT_TRUE(idx->getAllGpsDataByBurstNo(burst).empty());
      EXPECT_FALSE(idx->hasOverflowGpsEventsByBurstNo(burst));
    }
  }
}
