// Burst index entries, burst data and the in-memory provider.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "BurstTestSupport.h"
#include "model/EobsIMU_Merge.h"
#include "model/InCoreProvider.h"
#include "model/utils.h"
#include "model/vocabulary.h"

using namespace bursttest;

namespace {
// The extremes of an entry without samples start from this sentinel: minima at +max float and
// maxima at -max float.
constexpr float kFMax = std::numeric_limits<float>::max();
}

TEST(BurstIndexEntry, EndTimesFollowTheRoundingRule) {
  struct Case {
    int64_t start;
    int n;
    double f;
    int64_t end, endExclusive;
  };
  // The cases fit end = start + round((n - 1) * 1000 / f) ms and exclusive end = start + round(n *
  // 1000 / f) ms. For example, 1000 + 2/20 s gives 1100 and 1000 + 3/20 s gives 1150, while 0 +
  // 2000/3 ms = 666.7 rounds to 667.
  const Case cases[] = {
      {1000, 3, 20.0, 1100, 1150},   // worked example
      {0, 2, 3.0, 333, 667},         // thirds round half up
      {500, 1, 20.0, 500, 550},      // one sample ends where it starts
      {500, 0, 20.0, 500, 500},      // no samples: ends where it starts
      {-1000, 3, 20.0, -900, -850},  // before 1970
  };
  for (const Case& c : cases) {
    const BurstIndexEntry e = makeEntry(0, c.start, c.f, c.n);
    EXPECT_EQ(e.getStartTimestamp(), c.start);
    EXPECT_EQ(e.getEndTimestamp(), c.end) << c.start << " n=" << c.n << " f=" << c.f;
    EXPECT_EQ(e.getEndTimestampEndExclusive(), c.endExclusive) << c.start << " n=" << c.n << " f=" << c.f;
  }
}

TEST(BurstIndexEntry, FrequencyNotPositiveIsRefusedAndNeverDivided) {
  // Zero, negative, NaN and infinite frequencies must be refused by all three builders: the entry
  // helper, the entry constructor and the data helper.
  for (double f : {0.0, -20.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(makeEntry(0, 0, f, 10), std::invalid_argument);
    EXPECT_THROW(BurstIndexEntry(0, std::streampos(0), 0, f, 3, makeData(0, 20, 3)), std::invalid_argument);
    EXPECT_THROW(makeData(0, f, 3), std::invalid_argument);
  }
  // Times past int64_t: a tiny frequency, or a late start pushed over the end by the samples.
  EXPECT_THROW(makeEntry(0, 0, 1e-300, 2), std::invalid_argument);
  // At 1e-300 Hz one sample period of 1e300 s is far beyond the int64_t millisecond range, so
  // construction refuses it.
  EXPECT_THROW(BurstIndexEntry(0, std::streampos(0), 0, 1e-300, 3, makeData(0, 20, 3)), std::invalid_argument);
  // With 2 samples at 1 Hz the exclusive end is start + 2000 ms, which overflows from max - 10 but
  // fits from max - 10000.
  EXPECT_THROW(makeEntry(0, std::numeric_limits<int64_t>::max() - 10, 1.0, 2), std::invalid_argument);
  EXPECT_NO_THROW(makeEntry(0, std::numeric_limits<int64_t>::max() - 10000, 1.0, 2));
  // No samples at a tiny frequency: the last sample's offset (-1 / 1e-300 s) is no time, the
  // burst ends where it starts.
  const BurstIndexEntry empty = makeEntry(0, 4000, 1e-300, 0);
  // Neither end may come out before the start, even when the period is huge.
  EXPECT_EQ(empty.getEndTimestamp(), 4000);
  EXPECT_EQ(empty.getEndTimestampEndExclusive(), 4000);
  // A record damaged after construction still gives finite times.
  BurstIndexEntry e = makeEntry(0, 7000, 20.0, 10);
  e.frequency_ = 0.0;
  EXPECT_EQ(e.getEndTimestamp(), 7000);
  EXPECT_EQ(e.getEndTimestampEndExclusive(), 7000);
  e.frequency_ = 1e-300;
  EXPECT_EQ(e.getEndTimestamp(), std::numeric_limits<int64_t>::max());
  e.startTimestamp_ = std::numeric_limits<int64_t>::min();
  e.frequency_ = 20.0;
  // From the lowest start, 9 periods of 50 ms add 450 ms with no wrap-around.
  EXPECT_EQ(e.getEndTimestamp(), std::numeric_limits<int64_t>::min() + 450);
}

TEST(BurstIndexEntry, ExtremesFromSamples) {
  // Only three components are filled, so the fourth extreme slot stays 0.
  const BurstIndexEntry six = makeEntry(4, 0, 20, 5, -2.f, 3.f);
  EXPECT_EQ(six.components_, 3);
  EXPECT_EQ(six.burstNo_, 4);
  EXPECT_EQ(six.min_[3], 0.f);
  EXPECT_EQ(six.max_[3], 0.f);
  EXPECT_EQ(six.firstSampleNo_, 0);

  // The sample count is 3 and the components are x, y and z: x = 5, -1, 2; y = 0, 0, 7; z = 1, 1,
  // 1.
  BurstData d(0, 20, 3, {5, -1, 2}, {0, 0, 7}, {1, 1, 1});
  // The sample-count argument does not limit the extremes; the data's own count does.
  const BurstIndexEntry e(1, std::streampos(0), 0, 20, 1, d);
  EXPECT_EQ(e.min_[0], -1.f);
  EXPECT_EQ(e.max_[0], 5.f);
  EXPECT_EQ(e.max_[1], 7.f);
  EXPECT_EQ(e.numSamples_, 1);

  // With two components the entry takes its count from the data and leaves slots 2 and 3 at 0
  // instead of the sentinels.
  d.components_ = 2;
  const BurstIndexEntry two(1, std::streampos(0), 0, 20, 3, d);
  EXPECT_EQ(two.components_, 2);
  EXPECT_EQ(two.min_[2], 0.f);
  EXPECT_EQ(two.max_[2], 0.f);
  EXPECT_EQ(two.min_[3], 0.f);

  // Without samples the first three slots keep the sentinels, so a later min/max merge is not
  // disturbed by them.
  const BurstIndexEntry empty(1, std::streampos(0), 0, 20, 0, makeData(0, 20, 0));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(empty.min_[k], kFMax);
    EXPECT_EQ(empty.max_[k], -kFMax);
  }

  // Four components with axisPos_[3] = 3 make the fourth slot read w_, so the extremes of {9, -9}
  // show up there.
  BurstData quat = makeData(0, 20, 2);
  quat.w_ = {9, -9};
  quat.components_ = 4;
  quat.axisPos_[3] = 3;
  const BurstIndexEntry q(0, std::streampos(0), 0, 20, 2, quat);
  EXPECT_EQ(q.min_[3], -9.f);
  EXPECT_EQ(q.max_[3], 9.f);

  // More components than the four slots is an error.
  d.components_ = 5;
  EXPECT_THROW(BurstIndexEntry(0, std::streampos(0), 0, 20, 3, d), std::invalid_argument);
}

// The axis letters follow axisPos_, and the raw text lists the samples one after another, each in
// axis order. After swapping X and Y, the first sample reads "2 1 3".
TEST(BurstData, TextFormsAndCopyingMove) {
  BurstData d(0, 20, 2, {1, 4}, {2, 5}, {3, 6.5f});
  EXPECT_EQ(d.getAxesString(), "XYZ");
  EXPECT_EQ(d.getRawString(), "1 2 3 4 5 6.5");
  d.axisPos_[0] = 1;
  d.axisPos_[1] = 0;
  EXPECT_EQ(d.getAxesString(), "YXZ");
  EXPECT_EQ(d.getRawString(), "2 1 3 5 4 6.5");
  EXPECT_EQ(makeData(0, 20, 0).getRawString(), "");
  // The numbers are printed with six significant digits and the default stream notation.
  EXPECT_EQ(BurstData(0, 20, 1, {1e-7f}, {123456789.f}, {0.1f}).getRawString(), "1e-07 1.23457e+08 0.1");

  // The move constructor copies here: the moved-from data keeps its two samples, and the test
  // relies on that.
  BurstData moved(std::move(d));
  EXPECT_EQ(moved.x_, d.x_);
  EXPECT_EQ(d.x_.size(), 2u);  // the source keeps its samples
  EXPECT_EQ(moved.getRawString(), d.getRawString());

  // Component vectors of unequal length and a negative sample count are both rejected.
  EXPECT_THROW(BurstData(0, 20, 3, {1, 2}, {1, 2, 3}, {1, 2, 3}), std::invalid_argument);
  EXPECT_THROW(BurstData(0, 20, -1, {}, {}, {}), std::invalid_argument);
}

TEST(InCoreProvider, FirstOfEqualStartsStaysAndMissesThrow) {
  // Two bursts share start 1000. The provider keeps the first one (value 1), ends up with two
  // records and leaves the input vector as it was.
  std::vector<BurstData> bursts{makeData(1000, 20, 3, 1.f), makeData(2000, 20, 3, 2.f), makeData(1000, 20, 3, 3.f)};
  std::unique_ptr<InCoreProvider> p = u_make_unique<InCoreProvider>(bursts);
  EXPECT_EQ(bursts.size(), 3u);
  EXPECT_EQ(p->size(), 2u);
  // The lookup is keyed by the entry's start time only; burst numbers 7 and 8 play no part.
  EXPECT_EQ(p->getBurstData(makeEntry(7, 1000, 20, 3))->x_[0], 1.f);
  EXPECT_EQ(p->getBurstData(makeEntry(8, 2000, 20, 3))->x_[0], 2.f);
  // A start without a record throws out_of_range with exactly the text "out of range".
  try {
    p->getBurstData(makeEntry(0, 1500, 20, 3));
    FAIL() << "a miss must throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "out of range");
  }

  // Replacing stores under the entry's start, not the data's own.
  BurstData other = makeData(9999, 20, 3, 42.f);
  // The data's own timestamp 9999 is ignored. The record at 2000 is replaced, and an unused start
  // such as 3000 adds a third record.
  p->updateBurstData(makeEntry(0, 2000, 20, 3), other);
  EXPECT_EQ(p->getBurstData(makeEntry(0, 2000, 20, 3))->x_[0], 42.f);
  p->updateBurstData(makeEntry(0, 3000, 20, 3), other);
  EXPECT_EQ(p->size(), 3u);
}

TEST(InCoreProvider, ServesConcurrentReaders) {
  std::vector<BurstData> bursts;
  for (int i = 0; i < 100; ++i) bursts.push_back(makeData(i * 1000, 20, 4, float(i)));
  InCoreProvider p(bursts);
  // Each reader visits all 100 bursts 200 times, starting at its own offset.
  auto reader = [&p](int offset) {
    float sum = 0;
    for (int round = 0; round < 200; ++round)
      for (int i = 0; i < 100; ++i) sum += p.getBurstData(makeEntry(i, ((i + offset) % 100) * 1000, 20, 4))->x_[0];
    return sum;
  };
  float a = 0, b = 0;
  std::thread t([&] { a = reader(0); });
  b = reader(37);
  t.join();
  // Both sums are exactly 200 * 4950 = 990000, because integer sums below 2^24 are exact in float
  // whatever the order of addition.
  EXPECT_EQ(a, b);
}

TEST(InCoreBurstSpace, TimeShiftedSpaceStillReadsItsBursts) {
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  for (int i = 0; i < 3; ++i) {
    bursts.push_back(makeData(1000 + i * 1000, 20, 5, float(i)));
    entries.emplace_back(i, std::streampos(0), 1000 + i * 1000, 20.0, 5, bursts.back());
  }
  // Three bursts of 5 samples at 20 Hz start at 1000, 2000 and 3000.
  std::unique_ptr<BurstSpace> space = EobsIMU_CreateInCoreBurstSpace(
      BurstSpaceType_AUDIO, BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "/a/b/audio.wav", entries, bursts);
  const BurstData* before = space->getBurstData(1);
  // Moving the start from 1000 to 50000 shifts everything by 49000 ms: the end goes 3000 to 52000
  // and burst 1 goes 2000 to 51000.
  space->shiftStartToTimestamp(50000);
  EXPECT_EQ(space->startTimestamp_, 50000);
  EXPECT_EQ(space->endTimestamp_, 52000);
  EXPECT_EQ(space->entries_[1].startTimestamp_, 51000);
  const BurstData* after = space->getBurstData(1);
  // The shift rewrites the burst record where it lies; no new one is made, so pointers taken
  // earlier stay valid.
  EXPECT_EQ(after, before);  // same record, moved in time
  EXPECT_EQ(after->x_[0], 1.f);
  EXPECT_EQ(after->timestamp_, 51000);
  // This is a shift of -53000 ms, so burst 2 moves from 52000 to -1000, before 1970.
  space->shiftStartToTimestamp(-3000);
  EXPECT_EQ(space->getBurstData(2)->x_[0], 2.f);
  EXPECT_EQ(space->getBurstData(2)->timestamp_, -1000);
}

TEST(InCoreBurstSpace, FactoryCopiesAndSharesOneBurstForEqualStarts) {
  // Both entries start at 500 but carry different data.
  std::vector<BurstIndexEntry> entries{BurstIndexEntry(0, std::streampos(0), 500, 20, 3, makeData(500, 20, 3, 1.f)),
                                       BurstIndexEntry(1, std::streampos(0), 500, 20, 3, makeData(500, 20, 3, 2.f))};
  std::vector<BurstData> bursts{makeData(500, 20, 3, 1.f), makeData(500, 20, 3, 2.f)};
  auto space = EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_MAG, BurstSpaceGeneration_DERIVED,
                                              BurstSpaceValueRange{-1, 1}, "g/name", entries, bursts);
  EXPECT_EQ(space->fileName_, "IN-CORE");
  EXPECT_EQ(space->groupingName_, "g/name");
  EXPECT_EQ(space->type_, BurstSpaceType_MAG);
  // Equal starts resolve to one shared burst, the first one given (value 1), as in InCoreProvider.
  EXPECT_EQ(space->getBurstData(0), space->getBurstData(1));
  EXPECT_EQ(space->getBurstData(1)->x_[0], 1.f);
  // The caller's vectors are left intact.
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(bursts.size(), 2u);

  std::vector<BurstIndexEntry> noEntries;
  std::vector<BurstData> noBursts;
  auto empty = EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY,
                                              BurstSpaceValueRange{0, 4096}, "EMPTY ACC", noEntries, noBursts);
  EXPECT_EQ(empty->getNumBursts(), 0);
}

TEST(InCoreBurstSpace, MergeTakesMaskedBurstsFromTheSecondSpace) {
  // Each space has three bursts whose x_[0] is base + i.
  auto makeInCore = [](const std::string& name, float base, BurstSpaceType type) {
    std::vector<BurstIndexEntry> entries;
    std::vector<BurstData> bursts;
    for (int i = 0; i < 3; ++i) {
      bursts.push_back(makeData(i * 1000, 20, 4, base + float(i)));
      entries.emplace_back(i, std::streampos(0), i * 1000, 20.0, 4, bursts.back());
    }
    return EobsIMU_CreateInCoreBurstSpace(type, BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, name,
                                          entries, bursts);
  };
  auto first = makeInCore("/x/first.csv", 0.f, BurstSpaceType_ACC);
  auto second = makeInCore("/x/second.csv", 100.f, BurstSpaceType_MAG);

  struct Case {
    std::vector<char> mask;
    float expect[3];
  };
  // Per burst, a mask value of 1 takes the second space's burst; any other value, including 0 and
  // -1, keeps the first.
  const Case cases[] = {
      {{0, 0, 0}, {0, 1, 2}},
      {{1, 1, 1}, {100, 101, 102}},
      {{0, 1, char(-1)}, {0, 101, 2}},  // -1 (255 unsigned) is not selected
  };
  for (const Case& c : cases) {
    auto merged = EobsIMU_Merge(first.get(), second.get(), c.mask);
    ASSERT_EQ(merged->getNumBursts(), 3);
    // The merged space's metadata follows the first input: the grouping is the file name of its
    // path, and the type is ACC even though the second space is MAG. It is always DERIVED with the
    // range -1 to 1.
    EXPECT_EQ(merged->groupingName_, "first.csv");
    EXPECT_EQ(merged->fileName_, "IN-CORE");
    EXPECT_EQ(merged->type_, BurstSpaceType_ACC);
    EXPECT_EQ(merged->generation_, BurstSpaceGeneration_DERIVED);
    EXPECT_EQ(merged->valueRange_.min_, -1.0);
    EXPECT_EQ(merged->valueRange_.max_, 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(merged->getBurstData(i)->x_[0], c.expect[i]) << i;
  }
  // The merged bursts are copies: the inputs may go.
  auto merged = EobsIMU_Merge(first.get(), second.get(), {1, 0, 1});
  // Destroying both inputs checks that the merged space owns its own copies.
  first.reset();
  second.reset();
  EXPECT_EQ(merged->getBurstData(2)->x_[0], 102.f);

  auto a = makeInCore("a", 0, BurstSpaceType_ACC);
  // This space has two bursts against three, which is a logic_error rather than a partial merge.
  auto b = makeSpace({{0, 4}, {1000, 4}});
  try {
    EobsIMU_Merge(a.get(), b.get(), {0, 0, 0});
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "burst spaces do not have the same size");
  }
  EXPECT_THROW(EobsIMU_Merge(a.get(), a.get(), {0, 0}), std::out_of_range);  // mask one short
}

// Two calibrations of the same bursts, each with its field strength and outlier columns: the
// merge keeps, burst by burst, the columns of the space the burst came from.
TEST(InCoreBurstSpace, MergeCarriesTheColumnsOfEachBurstsSpace) {
  // Each space gets two samples per burst, six in all. Strength is base + k, and the outlier flag
  // is 1 only in the base-100 space.
  auto makeCalibrated = [](double base) {
    std::vector<BurstIndexEntry> entries;
    std::vector<BurstData> bursts;
    for (int i = 0; i < 3; ++i) {
      bursts.push_back(makeData(i * 1000, 20, 2, float(base)));
      entries.emplace_back(i, std::streampos(0), i * 1000, 20.0, 2, bursts.back());
    }
    auto space = EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_MAG, BurstSpaceGeneration_DERIVED,
                                                BurstSpaceValueRange{-1, 1}, "mag", entries, bursts);
    std::vector<double> strength, outlier;
    for (int k = 0; k < 6; ++k) {
      strength.push_back(base + k);
      outlier.push_back(base > 0 ? 1 : 0);
    }
    space->addAuxiliarySampleData(vocabulary::magStrength, strength);
    space->addAuxiliarySampleData(vocabulary::magOutlier, outlier);
    return space;
  };
  auto first = makeCalibrated(0);
  auto second = makeCalibrated(100);
  second->addAuxiliaryBurstData(vocabulary::magStrength, {7, 8, 9});  // only the second has it
  // Mask {0, 1, 0} takes burst 1, that is samples 2 and 3, from the second space: 102 and 103 in
  // place of 2 and 3.
  auto merged = EobsIMU_Merge(first.get(), second.get(), {0, 1, 0});
  const int s = merged->findAuxiliarySampleDataIndex(&vocabulary::magStrength);
  const int o = merged->findAuxiliarySampleDataIndex(&vocabulary::magOutlier);
  ASSERT_GE(s, 0);
  ASSERT_GE(o, 0);
  EXPECT_EQ(merged->sampleAuxData_[size_t(s)], (std::vector<double>{0, 1, 102, 103, 4, 5}));
  EXPECT_EQ(merged->sampleAuxData_[size_t(o)], (std::vector<double>{0, 0, 1, 1, 0, 0}));
  // The per-burst maximum is rebuilt from the merged samples: max(0, 1) = 1, max(102, 103) = 103,
  // max(4, 5) = 5.
  EXPECT_EQ(merged->sampleAuxBurstMax_[size_t(s)], (std::vector<double>{1, 103, 5}));
  const int b = merged->findAuxiliaryBurstDataIndex(&vocabulary::magStrength);
  ASSERT_GE(b, 0);
  // The burst column exists only in the second space. Burst 0 comes from the first space and so
  // reads NaN, while burst 1 takes 8 from the second.
  EXPECT_TRUE(std::isnan(merged->burstAuxData_[size_t(b)][0]));
  EXPECT_EQ(merged->burstAuxData_[size_t(b)][1], 8);
}
