// The draw data of a track at one level (dropping fixes on one pixel, chunk boxes) and the
// process-wide cache by (token, level).
#include "map/OptimizedDrawData.h"

#include "map/TrackSourceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using maptest::FakeSource;
using maptest::Fix;
using maptest::at;
using maptest::onPixel;

class DrawDataCache : public ::testing::Test {
 protected:
  void SetUp() override { OptimizedDrawDataCache::global().clear(); }
  void TearDown() override { OptimizedDrawDataCache::global().clear(); }
  FakeSource source;
};

}  // namespace

TEST(OptimizedDrawData, KeepsFirstLastAndEveryPixelChange) {
  const mercator_projection p = at(10);
  FakeSource source;
  const int empty = source.add({});
  const int single = source.add({onPixel(p, 5, 6, 100)});
  const int samePixel = source.add({onPixel(p, 5, 6, 1), onPixel(p, 5.3, 6.2, 2), onPixel(p, 5.1, 6.4, 3)});
  const int mixed = source.add({onPixel(p, 1, 1, 1), onPixel(p, 1, 1, 2), onPixel(p, 2, 1, 3), onPixel(p, 2, 1, 4),
                                {NAN, 0, 5}, onPixel(p, 2, 1, 6), onPixel(p, 1, 1, 7), onPixel(p, 1, 1, 8),
                                onPixel(p, 1, 1, 9)});

  const OptimizedDrawData e(p, source, empty);
  EXPECT_TRUE(e.xs.empty() && e.ys.empty() && e.timestamps.empty() && e.indices.empty());
  EXPECT_TRUE(e.chunkBoxes.empty());

  const OptimizedDrawData s(p, source, single);
  EXPECT_EQ(s.xs, std::vector<int64_t>{5});
  EXPECT_EQ(s.ys, std::vector<int64_t>{6});
  EXPECT_EQ(s.timestamps, std::vector<int64_t>{100});
  ASSERT_EQ(s.chunkBoxes.size(), 1u);
  EXPECT_TRUE(s.chunkBoxes[0].isEmpty());

  const OptimizedDrawData one(p, source, samePixel);
  EXPECT_EQ(one.indices, (std::vector<int>{0, 2}));  // the third because it ends the track

  // A fix without coordinates has no pixel: left out, and the run around it stays one run.
  const OptimizedDrawData m(p, source, mixed);
  EXPECT_EQ(m.indices, (std::vector<int>{0, 2, 6, 8}));
  EXPECT_EQ(m.xs, (std::vector<int64_t>{1, 2, 1, 1}));
  EXPECT_EQ(m.timestamps, (std::vector<int64_t>{1, 3, 7, 9}));
}

TEST(OptimizedDrawData, ChunkBoxesCoverTheSegmentsOfEachThousandPoints) {
  const mercator_projection p = at(12);
  FakeSource source;
  std::vector<Fix> fixes;
  for (int i = 0; i < 1001; ++i) fixes.push_back(onPixel(p, 100 + i, 200 + (i % 7), i));
  const int track = source.add(fixes);
  const OptimizedDrawData d(p, source, track);
  ASSERT_EQ(d.xs.size(), 1001u);
  ASSERT_EQ(d.chunkBoxes.size(), 2u);
  EXPECT_EQ(d.chunkBoxes[0].xmin, 100);
  EXPECT_EQ(d.chunkBoxes[0].xmax, 1100);  // point 1000, the first of the next chunk, included
  EXPECT_EQ(d.chunkBoxes[0].ymin, 200);
  EXPECT_EQ(d.chunkBoxes[0].ymax, 206);
  EXPECT_TRUE(d.chunkBoxes[1].isEmpty());

  fixes.push_back(onPixel(p, 5000, 9000, 1001));
  const int longer = source.add(fixes);
  const OptimizedDrawData e(p, source, longer);
  ASSERT_EQ(e.chunkBoxes.size(), 2u);
  EXPECT_EQ(e.chunkBoxes[1].xmin, 1100);
  EXPECT_EQ(e.chunkBoxes[1].xmax, 5000);
  EXPECT_EQ(e.chunkBoxes[1].ymax, 9000);
}

TEST_F(DrawDataCache, HitsByTokenAndLevelMissesOtherwise) {
  const mercator_projection p10 = at(10);
  const int a = source.add({onPixel(p10, 1, 1, 1), onPixel(p10, 9, 9, 2)});
  const int b = source.add({onPixel(p10, 3, 3, 1), onPixel(p10, 4, 4, 2)});

  OptimizedDrawData* da = get_optimized_draw_data(p10, source, a);
  OptimizedDrawData* db = get_optimized_draw_data(p10, source, b);
  EXPECT_NE(da, db);
  EXPECT_EQ(da->xs, (std::vector<int64_t>{1, 9}));
  EXPECT_EQ(db->xs, (std::vector<int64_t>{3, 4}));
  const int reads = source.pointsRead;
  EXPECT_EQ(get_optimized_draw_data(p10, source, a), da);  // hit: nothing read
  EXPECT_EQ(source.pointsRead, reads);

  // New derived data (a colour change) give a new token and a new record; the old stays.
  source.tokens[size_t(a)] = MapTrackCacheToken::make();
  OptimizedDrawData* again = get_optimized_draw_data(p10, source, a);
  EXPECT_NE(again, da);
  EXPECT_GT(source.pointsRead, reads);
  EXPECT_EQ(OptimizedDrawDataCache::global().size(), 3u);
}

// The main map and a report map at different levels read the same track: each gets the
// pixels of its own level, and painting them in turn rebuilds nothing.
TEST_F(DrawDataCache, TwoMapsAtTwoLevelsNeverShareOrEvictRecords) {
  const mercator_projection p10 = at(10);
  const mercator_projection p11 = at(11);
  const int track = source.add({onPixel(p10, 100, 200, 1), onPixel(p10, 300, 400, 2)});

  OptimizedDrawData* main = get_optimized_draw_data(p10, source, track);
  OptimizedDrawData* report = get_optimized_draw_data(p11, source, track);
  EXPECT_NE(main, report);
  EXPECT_EQ(main->xs, (std::vector<int64_t>{100, 300}));
  EXPECT_EQ(report->xs, (std::vector<int64_t>{201, 601}));
  const int reads = source.pointsRead;
  for (int paint = 0; paint < 5; ++paint) {
    EXPECT_EQ(get_optimized_draw_data(p10, source, track), main);
    EXPECT_EQ(get_optimized_draw_data(p11, source, track), report);
  }
  EXPECT_EQ(source.pointsRead, reads);
  EXPECT_EQ(main->xs, (std::vector<int64_t>{100, 300}));  // still valid
}

TEST_F(DrawDataCache, AThirdLevelDropsTheLevelUsedLongestAgo) {
  const int track = source.add({onPixel(at(10), 100, 200, 1), onPixel(at(10), 300, 400, 2)});
  get_optimized_draw_data(at(10), source, track);
  get_optimized_draw_data(at(11), source, track);
  get_optimized_draw_data(at(10), source, track);  // 10 is now the more recent one
  get_optimized_draw_data(at(12), source, track);  // drops 11
  EXPECT_EQ(OptimizedDrawDataCache::global().levels(), (std::vector<int>{12, 10}));
  EXPECT_EQ(OptimizedDrawDataCache::global().size(), 2u);

  int reads = source.pointsRead;
  get_optimized_draw_data(at(10), source, track);
  EXPECT_EQ(source.pointsRead, reads);
  get_optimized_draw_data(at(11), source, track);  // rebuilt, drops 12
  get_optimized_draw_data(at(12), source, track);  // rebuilt, drops 10
  EXPECT_EQ(OptimizedDrawDataCache::global().levels(), (std::vector<int>{12, 11}));
  // Rebuilt from the track as it was read once: a zoom step reads no fix again.
  EXPECT_EQ(source.pointsRead, reads);
  EXPECT_EQ(get_optimized_draw_data(at(12), source, track)->xs, OptimizedDrawData(at(12), source, track).xs);
  // A new state of the track is read afresh.
  reads = source.pointsRead;
  source.tokens[size_t(track)] = MapTrackCacheToken::make();
  get_optimized_draw_data(at(12), source, track);
  EXPECT_GT(source.pointsRead, reads);
}

// Tracks large enough that a new level is scaled from the kept reads on several threads: each
// record equals the one built from the source alone, and nothing is read again.
TEST_F(DrawDataCache, LargeTracksScaledSideBySideEqualRecordsBuiltAlone) {
  std::vector<int> all;
  for (int i = 0; i < 5; ++i) {
    std::vector<Fix> fixes;
    double lon = 10 + i * 0.01, lat = 50;
    for (int k = 0; k < 30000; ++k) {
      lon += int((uint32_t(k) * 7919u + uint32_t(i)) % 13u) * 1e-5 - 6e-5;
      lat += int((uint32_t(k) * 104729u + uint32_t(i)) % 11u) * 1e-5 - 5e-5;
      fixes.push_back({lon, lat, 1000LL * k});
    }
    all.push_back(source.add(fixes));
  }
  OptimizedDrawDataCache& cache = OptimizedDrawDataCache::global();
  cache.prefetch(at(12), source, all);
  const int read = source.pointsRead;
  for (int level : {15, 9}) {
    SCOPED_TRACE(level);
    cache.prefetch(at(level), source, all);
    EXPECT_EQ(source.pointsRead, read);
    for (int i : all) {
      const OptimizedDrawData* d = cache.get(at(level), source, i);
      const OptimizedDrawData alone(at(level), source, i);
      EXPECT_EQ(d->xs, alone.xs);
      EXPECT_EQ(d->ys, alone.ys);
      EXPECT_EQ(d->timestamps, alone.timestamps);
      EXPECT_EQ(d->indices, alone.indices);
      ASSERT_EQ(d->chunkBoxes.size(), alone.chunkBoxes.size());
    }
    source.pointsRead = read;
  }
}
