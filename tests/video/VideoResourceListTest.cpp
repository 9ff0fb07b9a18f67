// Which media cover a data time, and how ids are issued.
#include <gtest/gtest.h>

#include "video/VideoResourceList.h"

namespace {

std::vector<std::pair<QString, int64_t>> query(const VideoResourceList& list, int64_t t) {
  std::vector<VideoResource*> found;
  std::vector<int64_t> offsets;
  list.findResourcesOverlapping(t, found, offsets);
  std::vector<std::pair<QString, int64_t>> out;
  for (size_t i = 0; i < found.size(); ++i) out.emplace_back(found[i]->path, offsets[i]);
  return out;
}

using Hits = std::vector<std::pair<QString, int64_t>>;

TEST(VideoResourceListTest, Coverage) {
  VideoResourceList list;
  list.addResource("a", "", 1000, 500);
  list.addResource("zero", "", 1000, 0);
  list.addResource("b", "", 1200, 1000);
  list.addResource("late", "", 5000, 1000);
  struct Case {
    int64_t t;
    Hits hits;
  };
  const std::vector<Case> cases = {
      {999, {}},
      {1000, {{"a", 0}}},                       // the start is covered, length 0 never is
      {1300, {{"a", 300}, {"b", 100}}},         // earliest start first
      {1500, {{"b", 300}}},                     // start + length is not covered
      {2200, {}},
      {5999, {{"late", 999}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(query(list, c.t), c.hits);
  }
  EXPECT_EQ(query(VideoResourceList(), 1000), Hits());
}

TEST(VideoResourceListTest, EqualStartsKeepIndexOrderAndShiftGoesBehind) {
  VideoResourceList list;
  const int64_t first = list.addResource("first", "", 100, 50);
  list.addResource("second", "", 100, 50);
  EXPECT_EQ(query(list, 120), (Hits{{"first", 20}, {"second", 20}}));
  list.shiftResource(first, 100);
  EXPECT_EQ(query(list, 120), (Hits{{"second", 20}, {"first", 20}}));
  ASSERT_EQ(list.byUTCStart(100).size(), 2u);
  // A start before 1970 is an ordinary value.
  list.shiftResource(first, -500);
  EXPECT_EQ(query(list, -480), (Hits{{"first", 20}}));
  EXPECT_EQ(list.byUTCStart(100).size(), 1u);
}

TEST(VideoResourceListTest, IdsAreNeverReused) {
  VideoResourceList list;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.addResource("x", "", i, 1), i);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(query(list, 2), Hits());
  EXPECT_EQ(list.addResource("y", "", 0, 1), 5);
  const int64_t copy = list.duplicateResource(5);
  EXPECT_EQ(copy, 6);
  list.remove(5);
  list.remove(42);  // a missing id changes nothing
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.byId(6)->path, "y");
  EXPECT_EQ(list.byId(5), nullptr);
  EXPECT_EQ(query(list, 0), (Hits{{"y", 0}}));
}

}  // namespace
