// Interaction episodes of track pairs at the edges of the close-approach limits and of the
// gap that extends an episode, the pair names and their order, and the selection check and
// the choice of kind of a detection run.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "EpisodeTestSupport.h"
#include "model/utils.h"
#include "timeviews/InteractionEpisodes.h"
#include "timeviews/LocalEpisodeRun.h"

using namespace episodetest;

namespace {
LocalEpisodeParameter interactionOnly() {
  LocalEpisodeParameter p;
  p.spatialEpisodeEnabled_ = false;
  p.interactionEpisodeEnabled_ = true;
  return p;
}
}  // namespace

TEST(InteractionEpisodes, CloseApproachLimitsAreInclusive) {
  const double lat10 = latitudeAtDistance(0, 0, 10);
  const double measured10 = meters(0, 0, 0, lat10);  // 10 m as the detection measures it
  ASSERT_GT(measured10, 9.999);
  struct Case {
    const char* what;
    int64_t slip;  // ms, B's fix after A's
    double lat;    // of B's fix; A's is at (0, 0)
    double maxDistance;
    bool close;
  };
  const Case cases[] = {
      {"30 s and 10 m", 30000, lat10, 10, true},
      {"distance equal to the limit", 30000, lat10, measured10, true},
      {"B 30 s earlier", -30000, lat10, 10, true},
      {"30.001 s", 30001, lat10, 10, false},
      {"10.001 m", 30000, latitudeAtDistance(0, 0, 10.001), 10, false},
      {"same time and place", 0, 0, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One fix of each track near the other; the rest far apart, so the time ranges overlap.
    auto a = track("A", {{0, 1, 1}, {100000, 0, 0}, {300000, 1, 1}});
    auto b = track("B", {{50000, -1, -1}, {100000 + c.slip, 0, c.lat}, {250000, -1, -1}});
    LocalEpisodeParameter p = interactionOnly();
    p.interactionEpisodeMaximumDistanceInMeters_ = c.maxDistance;
    const std::vector<EpisodeItem> found = detectInteractionEpisodes(p, *a, *b);
    // A single close approach is an episode of its own: the end of the data closes it.
    ASSERT_EQ(found.size(), c.close ? 1u : 0u);
    if (c.close) {
      EXPECT_EQ(found[0].start, std::min<int64_t>(100000, 100000 + c.slip));
      EXPECT_EQ(found[0].end, std::max<int64_t>(100000, 100000 + c.slip));
      EXPECT_EQ(found[0].fixes, 1);
      EXPECT_EQ(found[0].minLatitude, 0.0);
      EXPECT_EQ(found[0].maxLatitude, c.lat);
    }
  }
}

TEST(InteractionEpisodes, GapOfExactly600SecondsExtendsTheEpisode) {
  auto approach = [](int64_t ta, int64_t tb, double lon) {
    Interaction x;
    x.firstTime = ta;
    x.secondTime = tb;
    x.firstLongitude = x.secondLongitude = lon;
    return x;
  };
  struct Case {
    int64_t gap;  // ms from the first episode's end to the next approach's earlier fix
    size_t episodes;
  };
  for (const Case& c : {Case{600000, 1}, Case{600001, 2}}) {
    SCOPED_TRACE(c.gap);
    // The first approach ends at 20 s (the later of its two fixes).
    const std::vector<Interaction> list = {approach(0, 20000, 1.0), approach(20000 + c.gap + 5000, 20000 + c.gap, 2.0)};
    const std::vector<InteractionEpisode> found = groupInteractions(list, 10, 600);
    ASSERT_EQ(found.size(), c.episodes);
    if (c.episodes == 1) {
      EXPECT_EQ(found[0].start, 0);
      EXPECT_EQ(found[0].end, 20000 + c.gap + 5000);
      EXPECT_EQ(found[0].count, 2);
      EXPECT_EQ(found[0].box.minLongitude, 1.0);
      EXPECT_EQ(found[0].box.maxLongitude, 2.0);
    } else {
      EXPECT_EQ(found[0].end, 20000);
      EXPECT_EQ(found[1].start, 20000 + c.gap);
      EXPECT_EQ(found[1].count, 1);
    }
  }
}

TEST(InteractionEpisodes, WalkAdvancesTheEarlierFixAndTiesTheFirstTrack) {
  // Equal times: the first track moves on, so B's fix at 1000 meets A's fixes at 1000 and 2000.
  auto a = track("A", {{1000, 0, 0}, {2000, 0, 0}});
  auto b = track("B", {{1000, 0, 0}, {3000, 0, 0}});
  const std::vector<Interaction> x = findInteractions(a->getEvents(), b->getEvents(), 1.0, 10);
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(std::make_pair(x[0].firstIndex, x[0].secondIndex), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(x[1].firstIndex, x[1].secondIndex), std::make_pair(1, 0));
  EXPECT_EQ(x[1].timeDifference, 1.0);
  EXPECT_EQ(std::make_pair(x[2].firstIndex, x[2].secondIndex), std::make_pair(1, 1));
}

TEST(InteractionEpisodes, TracksThatOnlyTouchDoNotIntersect) {
  auto a = track("A", {{0, 0, 0}, {1000, 0, 0}});
  auto b = track("B", {{1000, 0, 0}, {2000, 0, 0}});
  CerrCapture err;
  EXPECT_TRUE(detectInteractionEpisodes(interactionOnly(), *a, *b).empty());
  EXPECT_NE(err.text().find("no intersection"), std::string::npos);
}

TEST(EpisodeRun, PairsInTrackOrderNamedFirstSlashSecond) {
  // Three animals at the same place for two minutes: every pair has one episode.
  std::vector<std::unique_ptr<EventSpace>> spaces;
  for (const char* name : {"B", "A", "C"}) spaces.push_back(track(name, {{0, 5, 5}, {60000, 5, 5}, {120000, 5, 5}}));
  std::vector<const EventSpace*> tracks{spaces[0].get(), spaces[1].get(), spaces[2].get()};
  const EpisodeResult r = detectEpisodes(interactionOnly(), tracks);
  std::vector<std::string> names;
  for (const auto& [name, items] : r) {
    names.push_back(name);
    ASSERT_EQ(items.size(), 1u) << name;
    EXPECT_EQ(items[0].fixes, 3) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A / C", "B / A", "B / C"}));

  std::swap(tracks[0], tracks[1]);  // A, B, C
  names.clear();
  for (const auto& [name, items] : detectEpisodes(interactionOnly(), tracks)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A / B", "A / C", "B / C"}));
}

TEST(EpisodeRun, OneKindPerRunAndTracksWithoutEpisodesGetNoName) {
  // One track that rests for two hours, then moves away.
  auto a = track("A", {{0, 0, 0}, {3600000, 0, 0}, {7200000, 0, 0}, {7300000, 1, 1}});
  LocalEpisodeParameter p;
  p.speedEpisodeEnabled_ = true;  // spatial wins
  EpisodeResult r = detectEpisodes(p, {a.get()});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r["A"].size(), 1u);
  EXPECT_EQ(r["A"][0].fixes, 2);

  p.spatialEpisodeEnabled_ = false;  // speed: nothing at these intervals, so no name
  EXPECT_TRUE(detectEpisodes(p, {a.get()}).empty());
  p.speedEpisodeEnabled_ = false;
  EXPECT_TRUE(detectEpisodes(p, {a.get()}).empty());
}

TEST(EpisodeRun, SelectionCheck) {
  struct Case {
    bool spatial, speed, interaction;
    size_t tracks;
    EpisodeSelection expected;
  };
  const Case cases[] = {
      {true, false, false, 0, EpisodeSelection::NoData},
      {false, false, false, 0, EpisodeSelection::NoData},
      {true, false, false, 1, EpisodeSelection::Ok},
      {true, false, false, 2, EpisodeSelection::NeedsOneTrack},
      {false, true, false, 3, EpisodeSelection::NeedsOneTrack},
      {false, false, true, 1, EpisodeSelection::NeedsTwoTracks},
      {false, false, true, 2, EpisodeSelection::Ok},
      {true, false, true, 1, EpisodeSelection::NeedsTwoTracks},
      {true, false, true, 2, EpisodeSelection::NeedsOneTrack},
      {false, false, false, 4, EpisodeSelection::Ok},
  };
  for (const Case& c : cases) {
    LocalEpisodeParameter p;
    p.spatialEpisodeEnabled_ = c.spatial;
    p.speedEpisodeEnabled_ = c.speed;
    p.interactionEpisodeEnabled_ = c.interaction;
    EXPECT_EQ(checkEpisodeSelection(p, c.tracks), c.expected)
        << c.spatial << c.speed << c.interaction << " tracks " << c.tracks;
  }
}

// Pairs whose straight line is clearly too long are skipped without measuring them: the close
// approaches found stay exactly those that measuring every pair finds, around the limit, in
// every direction, near the poles and across the antimeridian.
TEST(InteractionEpisodes, SkippingFarPairsFindsExactlyTheApproachesOfMeasuringEveryPair) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> unit(0, 1);
  const double bases[][2] = {{8, 50}, {179.99999, 0}, {-179.99999, -10}, {45, 89.9999}, {0, -89.99995}};
  for (double limit : {0.0, 1.0, 10.0, 1000.0}) {
    std::vector<Fix> a, b;
    for (int k = 0; k < 2000; ++k) {
      const double* base = bases[k % 5];
      const int64_t t = int64_t(k) * 10000;
      a.push_back({t, base[0], base[1]});
      const double distance =
          k % 7 == 0 ? 0 : (k % 3 == 0 ? unit(rng) * 2 : 0.98 + 0.04 * unit(rng)) * std::max(limit, 0.5);
      Fix f = destination(t + int64_t(unit(rng) * 40000) - 20000, base[0], base[1], unit(rng) * 360, distance);
      if (k == 700) f.lat = std::nan("");
      b.push_back(f);
    }
    std::sort(b.begin(), b.end(), [](const Fix& x, const Fix& y) { return x.t < y.t; });
    const auto first = track("A", a), second = track("B", b);
    const std::vector<Interaction> found = findInteractions(first->getEvents(), second->getEvents(), 30, limit);

    // Every pair of the walk measured.
    std::vector<std::pair<int, int>> expected;
    size_t i = 0, j = 0;
    const auto& fa = first->getEvents();
    const auto& fb = second->getEvents();
    while (i < fa.size() && j < fb.size()) {
      const double dt = std::fabs(double(fa[i]->timestamp) - double(fb[j]->timestamp)) / 1000;
      const double d =
          U_LonLatCalculateDistanceKmFast(fa[i]->longitude, fa[i]->latitude, fb[j]->longitude, fb[j]->latitude) * 1000;
      if (dt <= 30 && d <= limit) expected.push_back({int(i), int(j)});
      if (fa[i]->timestamp <= fb[j]->timestamp)
        ++i;
      else
        ++j;
    }
    std::vector<std::pair<int, int>> got;
    for (const Interaction& x : found) got.push_back({x.firstIndex, x.secondIndex});
    EXPECT_EQ(got, expected) << limit;
    EXPECT_GT(expected.size(), limit > 0 ? 500u : 100u) << limit;
  }
}
