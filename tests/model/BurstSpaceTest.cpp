// Burst spaces: numbering, searches, selection, shift and auxiliary columns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "BurstTestSupport.h"
#include "model/vocabulary.h"

using namespace bursttest;

namespace {
// Runs f and passes only if it throws Ex whose what() text equals text; a normal return records a
// failure, and an exception of another type escapes the catch, which gtest reports as an uncaught
// exception.
template <typename Ex, typename F>
void expectThrowText(F f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "expected " << text;
  } catch (const Ex& e) {
    EXPECT_STREQ(e.what(), text);
  }
}
}  // namespace

// A space without bursts keeps its starting values: components -1, start at the int64 maximum and
// end at the minimum. Both searches answer -1 and the selection is empty.
TEST(BurstSpace, EmptySpace) {
  auto s = makeSpace({});
  EXPECT_EQ(s->getNumBursts(), 0);
  EXPECT_EQ(s->components_, -1);
  EXPECT_EQ(s->startTimestamp_, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(s->endTimestamp_, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s->totalNumSamples_, 0);
  EXPECT_EQ(s->maxNumSamples_, 0);
  EXPECT_EQ(s->findBurstNoBySampleNo(0), -1);
  EXPECT_EQ(s->findBurstNoByTimestamp(0), -1);
  EXPECT_TRUE(s->getSelectedBursts({{0, 1000}}).empty());
  expectThrowText<std::logic_error>([&] { s->getBurstData(0); }, "burst no out of range");
  s->shiftStartToTimestamp(1000);  // nothing to move
  // Shifting an empty space leaves the start at its starting value instead of setting it to 1000.
  EXPECT_EQ(s->startTimestamp_, std::numeric_limits<int64_t>::max());
}

// The space sorts entries by start and numbers samples cumulatively in that order, while each
// entry keeps its given burst number: the entry starting at 0 was given second, so its burstNo_ is
// 1.
TEST(BurstSpace, SortsNumbersAndSummarises) {
  // Given out of order: starts 2000, 0, 1000 with 5, 10, 0 samples.
  auto s = makeSpace({{2000, 5}, {0, 10}, {1000, 0}}, nullptr, "/data/study/bird 1");
  ASSERT_EQ(s->getNumBursts(), 3);
  EXPECT_EQ(s->groupingBaseName_, "bird 1");
  EXPECT_EQ(s->startTimestamps_, (std::vector<int64_t>{0, 1000, 2000}));
  // First sample numbers are running totals of the sorted sample counts 10, 0, 5: 0, then 0 + 10 =
  // 10, and 10 + 0 = 10 again for the burst after the empty one.
  EXPECT_EQ(s->firstSampleNos_, (std::vector<int64_t>{0, 10, 10}));
  EXPECT_EQ(s->burstNumSamples_, (std::vector<int32_t>{10, 0, 5}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->entries_[size_t(i)].firstSampleNo_, s->firstSampleNos_[size_t(i)]);
  EXPECT_EQ(s->entries_[0].burstNo_, 1);
  EXPECT_EQ(s->totalNumSamples_, 15);
  EXPECT_EQ(s->maxNumSamples_, 10);
  EXPECT_EQ(s->startTimestamp_, 0);
  EXPECT_EQ(s->endTimestamp_, 2000);  // latest start, not the last burst's end
  EXPECT_EQ(s->components_, 3);
  // Burst 1 (data base 100) holds 100..109 on X; burst 0 (base 0) 0..4; the empty burst none.
  EXPECT_EQ(s->getMin(0), 0.f);
  EXPECT_EQ(s->getMax(0), 109.f);
  EXPECT_EQ(s->getMax(2), 129.f);
  expectThrowText<std::logic_error>([&] { s->getMin(3); }, "illegal comp: 3");
  expectThrowText<std::logic_error>([&] { s->getMax(-1); }, "illegal comp: -1");
  // getBurstData indexes the sorted order, so index 2 is the burst starting at 2000, whose data
  // has base 0.
  EXPECT_EQ(s->getBurstData(2)->x_[0], 0.f);  // the burst given first
  expectThrowText<std::logic_error>([&] { s->getBurstData(3); }, "burst no out of range");
  expectThrowText<std::logic_error>([&] { s->getBurstData(-1); }, "burst no out of range");
}

// Each search returns the last burst whose first sample or start is at or below the query, so
// queries past the end map to the last burst and queries before the first give -1.
TEST(BurstSpace, SearchesFindFirstEqualOrLastBelow) {
  auto s = makeSpace({{0, 10}, {1000, 0}, {2000, 5}});
  // Sample 10 is the first sample of burst 2: the empty burst 1 holds none.
  const std::pair<int64_t, int> bySample[] = {{-1, -1}, {0, 0}, {9, 0}, {10, 2}, {14, 2}, {15, 2}, {99, 2}};
  for (auto [sample, burst] : bySample) EXPECT_EQ(s->findBurstNoBySampleNo(sample), burst) << sample;
  // By time the empty burst 1 is found, since its start 1000 differs from its neighbours' starts.
  const std::pair<int64_t, int> byTime[] = {{-1, -1}, {0, 0}, {999, 0}, {1000, 1}, {2000, 2}, {1000000, 2}};
  for (auto [t, burst] : byTime) EXPECT_EQ(s->findBurstNoByTimestamp(t), burst) << t;
}

// The expected flags fit one rule: the burst in force at a range's start, as
// findBurstNoByTimestamp finds it, plus every burst starting up to the range's end inclusive,
// united over all ranges. For {500, 2000} that is burst 0 at the start and bursts 1 and 2 starting
// inside.
TEST(BurstSpace, SelectionByTimeRanges) {
  auto s = makeSpace({{0, 10}, {1000, 10}, {2000, 10}});
  struct Case {
    std::vector<time_range> ranges;
    std::vector<char> flags;
  };
  const Case cases[] = {
      {{{1500, 1600}}, {0, 1, 0}},                // the burst running at the range's start
      {{{-500, 200}}, {1, 0, 0}},
      {{{2500, 9000}}, {0, 0, 1}},
      {{{-500, -100}}, {0, 0, 0}},                // before every burst
      {{{-500, 200}, {2000, 2000}}, {1, 0, 1}},   // ranges add up
      {{{500, 2000}}, {1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(s->getSelectedBursts(c.ranges), c.flags);
}

// The second entry carries data forced to two components, so the constructor refuses to combine it
// with the first and throws logic_error.
TEST(BurstSpace, MixedComponentCountsAreRefused) {
  BurstData two = makeData(1000, 20, 3);
  two.components_ = 2;
  std::vector<BurstIndexEntry> entries{makeEntry(0, 0, 20, 3), BurstIndexEntry(1, std::streampos(0), 1000, 20, 3, two)};
  expectThrowText<std::logic_error>(
      [&] {
        BurstSpace(entries, std::make_unique<CountingProvider>(), BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY,
                   BurstSpaceValueRange{0, 4096}, "g", "f");
      },
      "number of components is inconsistent");
}

// Shifting moves every start by the same offset, here -500 - 1000 = -1500, so 3000 becomes 1500;
// the end, being the latest start, follows, while sample numbering stays as it was.
TEST(BurstSpace, ShiftMovesTimesButNotSamples) {
  auto provider = std::make_shared<CountingProvider>();
  auto s = makeSpace({{1000, 10}, {3000, 5}}, provider);
  s->shiftStartToTimestamp(-500);
  EXPECT_EQ(s->startTimestamp_, -500);
  EXPECT_EQ(s->endTimestamp_, 1500);
  EXPECT_EQ(s->startTimestamps_, (std::vector<int64_t>{-500, 1500}));
  EXPECT_EQ(s->entries_[1].startTimestamp_, 1500);
  EXPECT_EQ(s->firstSampleNos_, (std::vector<int64_t>{0, 10}));
  // Searches use the shifted starts, so 1499 now lies before burst 1.
  EXPECT_EQ(s->findBurstNoByTimestamp(1499), 0);
  EXPECT_EQ(s->getShortTypeName(), "ACC");
}

// Type values 0..7 map to the names in this order; any other value, such as 8, gives the fallback
// string checked below.
TEST(BurstSpace, ShortTypeNames) {
  const char* names[] = {"ACC", "ECG", "MAG", "QUAT", "EULER", "AUDIO", "GYRO", "ACTIVITY"};
  auto s = makeSpace({});
  for (int t = 0; t < 8; ++t) {
    s->type_ = BurstSpaceType(t);
    EXPECT_EQ(s->getShortTypeName(), names[t]);
  }
  s->type_ = BurstSpaceType(8);
  EXPECT_EQ(s->getShortTypeName(), "TODO: BurstSpace.getShortTypeName");
}

// Burst-level columns hold one value per burst; the NaN middle value is left out of the minimum 60
// and maximum 80, and columns are indexed in insertion order.
TEST(BurstSpace, BurstLevelColumns) {
  auto s = makeSpace({{0, 3}, {1000, 2}, {2000, 4}});
  const double nan = std::nan("");
  s->addAuxiliaryBurstData(vocabulary::ecgBurstBpm, {60, nan, 80});
  s->addAuxiliaryBurstData(vocabulary::ecgBurstPrsd, {1, 2, 3});
  ASSERT_EQ(s->burstAuxAttributes_.size(), 2u);
  EXPECT_EQ(s->burstAuxMin_[0], 60);
  EXPECT_EQ(s->burstAuxMax_[0], 80);
  EXPECT_EQ(s->findAuxiliaryBurstDataIndex(&vocabulary::ecgBurstPrsd), 1);

  // A name already present is refused even when the size fits, and two values for three bursts are
  // refused; neither failure adds a column.
  expectThrowText<std::invalid_argument>([&] { s->addAuxiliaryBurstData(vocabulary::ecgBurstBpm, {1, 2, 3}); },
                                         "auxiliary data with name already exists");
  expectThrowText<std::invalid_argument>([&] { s->addAuxiliaryBurstData(vocabulary::accOdba, {1, 2}); },
                                         "auxiliary data has wrong size");
  EXPECT_EQ(s->burstAuxAttributes_.size(), 2u);

  s->removeAuxiliaryBurstData(vocabulary::accOdba);  // none: no change
  // Removing a column drops its entry from the attribute, data, minimum and maximum vectors
  // together, so the next column moves down to index 0.
  s->removeAuxiliaryBurstData(vocabulary::ecgBurstBpm);
  ASSERT_EQ(s->burstAuxAttributes_.size(), 1u);
  EXPECT_EQ(s->burstAuxAttributes_[0], &vocabulary::ecgBurstPrsd);
  EXPECT_EQ(s->burstAuxData_[0], (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(s->burstAuxMin_, (std::vector<double>{1}));
  EXPECT_EQ(s->burstAuxMax_, (std::vector<double>{3}));
  // Heart-rate detection replaces its columns: remove, then add again.
  s->addAuxiliaryBurstData(vocabulary::ecgBurstBpm, {1, 1, 1});
  // A re-added column goes to the end, index 1, not back to its old place.
  EXPECT_EQ(s->findAuxiliaryBurstDataIndex(&vocabulary::ecgBurstBpm), 1);
}

// Sample-level columns hold one value per sample across all bursts, here 3 + 0 + 2 = 5. Per burst:
// burst 0 covers 5, -1, 2; the empty burst 1 keeps max as minimum and -max as maximum; burst 2
// covers 7 and a NaN, which is skipped.
TEST(BurstSpace, SampleLevelColumnsWithPerBurstExtremes) {
  auto s = makeSpace({{0, 3}, {1000, 0}, {2000, 2}});
  const double big = std::numeric_limits<double>::max();
  s->addAuxiliarySampleData(vocabulary::ecgSampleInput, {5, -1, 2, 7, std::nan("")});
  EXPECT_EQ(s->sampleAuxMin_[0], -1);
  EXPECT_EQ(s->sampleAuxMax_[0], 7);
  EXPECT_EQ(s->sampleAuxBurstMin_[0], (std::vector<double>{-1, big, 7}));
  EXPECT_EQ(s->sampleAuxBurstMax_[0], (std::vector<double>{5, -big, 7}));

  expectThrowText<std::invalid_argument>([&] { s->addAuxiliarySampleData(vocabulary::ecgSampleInput, {1, 2, 3, 4, 5}); },
                                         "auxiliary sample data with name already exists");
  expectThrowText<std::invalid_argument>([&] { s->addAuxiliarySampleData(vocabulary::ecgSampleBeat, {1}); },
                                         "auxiliary sample data has wrong size");

  s->addAuxiliarySampleData(vocabulary::ecgSampleBeat, {0, 0, 1, 0, 1});
  s->removeAuxiliarySampleData(vocabulary::ecgSampleInput);
  ASSERT_EQ(s->sampleAuxAttributes_.size(), 1u);
  EXPECT_EQ(s->sampleAuxAttributes_[0], &vocabulary::ecgSampleBeat);
  // After the input column goes, the beat column moves to index 0 and keeps its per-burst maxima:
  // 1 from 0, 0, 1, the empty burst's -max, and 1 from 0, 1.
  EXPECT_EQ(s->sampleAuxBurstMax_[0], (std::vector<double>{1, -big, 1}));
  EXPECT_EQ(s->sampleAuxMin_.size(), 1u);
  EXPECT_EQ(s->sampleAuxBurstMin_.size(), 1u);
  EXPECT_EQ(s->sampleAuxData_.size(), 1u);
  s->removeAuxiliarySampleData(vocabulary::ecgSampleInput);  // gone already: no change
  EXPECT_EQ(s->sampleAuxAttributes_.size(), 1u);
}
