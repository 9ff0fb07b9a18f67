// Which media cover a data time, and how ids are issued.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <thread>
#include <tuple>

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
  const int64_t second = list.addResource("second", "", 100, 50);
  EXPECT_EQ(query(list, 120), (Hits{{"first", 20}, {"second", 20}}));
  list.setLength(first, 60);  // a new length keeps the place
  list.setLength(second, 40);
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

namespace {

// Resources at the 64-bit limits: no wrapped subtraction makes them cover a time of today.
TEST(VideoResourceListTest, StartsAtTheLimitsDoNotWrap) {
  VideoResourceList list;
  list.addResource("low", "", INT64_MIN + 10, 1000);
  list.addResource("high", "", INT64_MAX - 500, 1000);
  list.addResource("now", "", 1234567890000, 1000);
  EXPECT_EQ(query(list, 1234567890500), (Hits{{"now", 500}}));
  EXPECT_EQ(query(list, INT64_MIN + 20), (Hits{{"low", 10}}));
  EXPECT_EQ(query(list, INT64_MAX), (Hits{{"high", 500}}));
}

// The search by start finds what a walk over every resource finds, in the same order, also
// after lengths and starts change.
TEST(VideoResourceListTest, SearchByStartMatchesAFullWalk) {
  VideoResourceList list;
  std::mt19937 random(42);
  std::uniform_int_distribution<int64_t> start(0, 100000), length(0, 3000);
  std::vector<int64_t> ids;
  for (int i = 0; i < 400; ++i) ids.push_back(list.addResource(QString::number(i), "", start(random), length(random)));
  for (int i = 0; i < 100; ++i) list.setLength(ids[size_t(i)], length(random) * 10);  // a few long ones
  for (int i = 100; i < 150; ++i) list.shiftResource(ids[size_t(i)], start(random));
  for (int i = 150; i < 200; ++i) list.remove(ids[size_t(i)]);
  // A loaded mapping enters at once, with one recording over the whole time.
  std::vector<VideoResource> loaded;
  for (int i = 400; i < 700; ++i) loaded.push_back({0, QString::number(i), "", start(random), length(random)});
  loaded.push_back({0, "700", "", -50, 200000});
  ASSERT_EQ(list.addResources(std::move(loaded)), 301u);
  for (int i = 400; i < 450; ++i) list.shiftResource(i + 50, start(random));  // ids count on past the removed
  for (int64_t t = -100; t < 140000; t += 97) {
    Hits expected;
    std::vector<VideoResource*> all = list.all();
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->startUtcMs < b->startUtcMs; });
    for (VideoResource* r : all)
      if (t >= r->startUtcMs && t - r->startUtcMs < r->lengthMs) expected.emplace_back(r->path, t - r->startUtcMs);
    // Equal starts keep index order, which differs from id order after shifts: compare as sets
    // of hits plus the order of starts.
    Hits found = query(list, t);
    for (size_t i = 1; i < found.size(); ++i)
      EXPECT_LE(list.byId(found[i - 1].first.toLongLong())->startUtcMs, list.byId(found[i].first.toLongLong())->startUtcMs);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(found, expected) << "t = " << t;
  }
}

}  // namespace

namespace {

// A large mapping joins a list as a prepared addition, made on another thread while the list is
// read: the same ids, order and answers as adding it at once, also to a list with gaps (removed
// and shifted resources), and ids count on after it.
TEST(VideoResourceListTest, APreparedAdditionEqualsAddingAtOnce) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> start(0, 100000), length(0, 3000);
  std::vector<VideoResource> base, fresh;
  for (int i = 0; i < 50; ++i) base.push_back({0, "b" + QString::number(i), "", start(random), length(random)});
  for (int i = 0; i < 300; ++i) fresh.push_back({0, "f" + QString::number(i), "n", start(random), length(random)});
  fresh.push_back({0, "whole", "", -50, 200000});
  const auto make = [&](VideoResourceList& list) {
    for (const VideoResource& r : base) list.addResource(r.path, r.notes, r.startUtcMs, r.lengthMs);
    for (int64_t id = 0; id < 10; ++id) list.remove(id * 3);
    for (int64_t id = 10; id < 20; ++id) list.shiftResource(id * 2, 500);
  };
  const auto rows = [](const VideoResourceList& list) {
    std::vector<std::tuple<int64_t, QString, int64_t, int64_t>> out;
    for (const VideoResource* r : list.all()) out.emplace_back(r->id, r->path, r->startUtcMs, r->lengthMs);
    return out;
  };
  const auto ordered = [](const VideoResourceList& list, int64_t t) {
    std::vector<VideoResource*> found;
    std::vector<int64_t> offsets;
    list.findResourcesOverlapping(t, found, offsets);
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t i = 0; i < found.size(); ++i) out.emplace_back(found[i]->id, offsets[i]);
    return out;
  };

  VideoResourceList atOnce, prepared, changed;
  make(atOnce);
  make(prepared);
  make(changed);
  ASSERT_EQ(atOnce.addResources(std::vector<VideoResource>(fresh)), fresh.size());

  VideoResourceList::Addition addition;
  std::thread worker([&] { addition = prepared.prepareAddition(std::vector<VideoResource>(fresh)); });
  // The list is read meanwhile, as the table paints it.
  const auto before = rows(prepared);
  const auto hitsBefore = ordered(prepared, 600);
  worker.join();
  EXPECT_EQ(rows(prepared), before) << "preparing changed the list";
  EXPECT_EQ(ordered(prepared, 600), hitsBefore);
  ASSERT_EQ(addition.size(), fresh.size());
  ASSERT_EQ(prepared.takeAddition(std::move(addition)), fresh.size());

  // Taken into a list that changed meanwhile, the resources are added as at once after the change.
  VideoResourceList::Addition late = changed.prepareAddition(std::vector<VideoResource>(fresh));
  changed.addResource("meanwhile", "", 700, 10);
  ASSERT_EQ(changed.takeAddition(std::move(late)), fresh.size());
  VideoResourceList changedAtOnce;
  make(changedAtOnce);
  changedAtOnce.addResource("meanwhile", "", 700, 10);
  changedAtOnce.addResources(std::vector<VideoResource>(fresh));

  EXPECT_EQ(rows(prepared), rows(atOnce));
  EXPECT_EQ(rows(changed), rows(changedAtOnce));
  for (int64_t t = -100; t < 110000; t += 211) {
    ASSERT_EQ(ordered(prepared, t), ordered(atOnce, t)) << "t = " << t;
    ASSERT_EQ(ordered(changed, t), ordered(changedAtOnce, t)) << "t = " << t;
  }
  EXPECT_EQ(prepared.byUTCStart(500).size(), atOnce.byUTCStart(500).size());
  EXPECT_EQ(prepared.addResource("next", "", 1, 1), atOnce.addResource("next", "", 1, 1));
}

}  // namespace
