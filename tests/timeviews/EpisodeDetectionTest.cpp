// Spatial and speed episode detection on tracks built at the edges of the thresholds, the
// parameters' text form, and the item texts the windows show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "EpisodeTestSupport.h"
#include "timeviews/EpisodeDetection.h"

using namespace episodetest;

namespace {

std::vector<Episode> spatial(const std::vector<Fix>& fixes, double size = 200, double duration = 3600) {
  LocalEpisodeDetector d(size, duration);
  for (const Fix& f : fixes) d.addEvent(f.t, f.lon, f.lat);
  return d.episodes;
}

// A point `m` metres north of the anchor (0, 0), exactly as the detector measures it.
Fix north(int64_t t, double m) { return {t, 0.0, latitudeAtDistance(0, 0, m)}; }

}  // namespace

TEST(SpatialEpisodes, DurationAndRadiusEdges) {
  const Fix edge = north(0, 200);
  const double radius = meters(0, 0, edge.lon, edge.lat);  // the radius as the detector measures it
  ASSERT_GT(radius, 199.99);
  struct Case {
    const char* what;
    int64_t lastInside;  // ms
    Fix last;            // position of that fix
    size_t episodes;
  };
  const Case cases[] = {
      {"3600 s, last fix exactly on the radius", 3600000, edge, 1},
      {"3599 s", 3599000, edge, 0},
      {"just beyond the radius ends the candidate early", 3600000, north(0, 200.01), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Episode> found = spatial(
        {north(0, 0), north(1800000, 100), {c.lastInside, c.last.lon, c.last.lat}, north(3700000, 300)}, radius);
    ASSERT_EQ(found.size(), c.episodes);
    if (c.episodes == 1) {
      EXPECT_EQ(found[0].start, 0);
      EXPECT_EQ(found[0].end, c.lastInside);
      EXPECT_EQ(found[0].count, 2);  // three fixes
      EXPECT_EQ(found[0].box.minLatitude, 0.0);
      EXPECT_EQ(found[0].box.maxLatitude, edge.lat);
    }
  }
  // The default radius of 200 m holds the fix at (just under) 200 m as well.
  EXPECT_EQ(spatial({north(0, 0), north(3600000, 200), north(3700000, 300)}).size(), 1u);
}

TEST(SpatialEpisodes, OpenCandidateIsNeverReported) {
  EXPECT_TRUE(spatial({north(0, 0)}).empty());
  EXPECT_TRUE(spatial({north(0, 0), north(3600000, 50), north(7200000, 150), north(90000000, 10)}).empty());
}

TEST(SpatialEpisodes, RadiusIsMeasuredFromTheFirstFixAndTheClosingFixAnchorsTheNext) {
  LocalEpisodeDetector d(200, 0);
  const Fix fixes[] = {north(0, 0), north(1000, 150), north(2000, 300), north(3000, 350)};
  for (const Fix& f : fixes) d.addEvent(f.t, f.lon, f.lat);
  // Each step is 150 m or less; the fix 300 m from the first one still closes the candidate.
  ASSERT_EQ(d.episodes.size(), 1u);
  EXPECT_EQ(d.episodes[0].count, 1);
  EXPECT_EQ(d.episodes[0].end, 1000);
  EXPECT_TRUE(d.current.active);
  EXPECT_EQ(d.current.start, 2000);
  EXPECT_EQ(d.current.anchorLatitude, fixes[2].lat);
  EXPECT_EQ(d.current.count, 1);  // extended by the 350 m fix, 50 m from its anchor
}

namespace {
// `steps` + 1 fixes 1 s apart at 10 m/s, turning `turn` degrees per step, starting at (10, 0).
std::vector<Fix> turningTrack(int steps, double turn, int64_t t0 = 0, int64_t dt = 1000) {
  std::vector<Fix> fixes{{t0, 10.0, 0.0}};
  double bearing = 90;
  for (int i = 0; i < steps; ++i) {
    const Fix& p = fixes.back();
    fixes.push_back(destination(p.t + dt, p.lon, p.lat, bearing, 10.0 * double(dt) / 1000));
    bearing += turn;
  }
  return fixes;
}

SpeedEpisodeDetector defaultSpeedDetector() { return SpeedEpisodeDetector(0.9, 1.1, 5, 50, 7, 30); }
}  // namespace

TEST(SpeedEpisodes, ElevenAcceptedStepsAreReportedTenAreNot) {
  for (int steps : {10, 11}) {
    SCOPED_TRACE(steps);
    SpeedEpisodeDetector d = defaultSpeedDetector();
    std::vector<Fix> fixes = turningTrack(steps, 15);
    // A 5 s gap fails the time window and closes the candidate.
    const Fix& last = fixes.back();
    fixes.push_back(destination(last.t + 5000, last.lon, last.lat, 0, 50));
    CerrCapture err;
    for (const Fix& f : fixes) d.addEvent(f.t, f.lon, f.lat);
    ASSERT_EQ(d.episodes.size(), steps == 11 ? 1u : 0u) << err.text();
    if (steps == 11) {
      const SpeedEpisode& e = d.episodes[0];
      EXPECT_EQ(e.count, 11);
      EXPECT_EQ(e.start, 0);
      EXPECT_EQ(e.last, 11000);
      const EpisodeItem item = toEpisodeItem(e);
      EXPECT_EQ(item.end, 11000);
      EXPECT_EQ(item.fixes, 11);
    }
    // The closing fix starts the next candidate afresh.
    EXPECT_EQ(d.current.start, fixes.back().t);
    EXPECT_EQ(d.current.count, 0);
    EXPECT_FALSE(d.current.hasBearing);
  }
}

TEST(SpeedEpisodes, StepTests) {
  struct Case {
    const char* what;
    int64_t dt;      // ms
    double bearing;  // of the step
    double metres;
    bool accepted;
    const char* message;
  };
  // The episode has a heading of 90 degrees from a first step turning +10.
  const Case cases[] = {
      {"1.0 s in the time window", 1000, 105, 10, true, nullptr},
      {"1.2 s outside it", 1200, 105, 10, false, " time delta not accepted"},
      {"0.9 s on its edge", 900, 105, 9, true, nullptr},
      {"standing still", 1000, 105, 0, false, " speed not accepted"},
      {"turning 40 deg/s", 1000, 130, 10, false, " rotation speed not accepted"},
      {"turning 8 deg/s", 1000, 98, 10, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeedEpisodeDetector d = defaultSpeedDetector();
    d.addEvent(0, 10, 0);
    const Fix second = destination(1000, 10, 0, 90, 10);
    d.addEvent(second.t, second.lon, second.lat);
    ASSERT_EQ(d.current.count, 1);
    d.current.previousRotationDelta = 10;
    const Fix third = destination(second.t + c.dt, second.lon, second.lat, c.bearing, c.metres);
    CerrCapture err;
    EXPECT_EQ(d.current.accept(third.t, third.lon, third.lat), c.accepted);
    if (c.message) {
      EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
    }
  }
}

// A million-fix track must not write millions of lines: the step traces wait for the debug level.
TEST(SpeedEpisodes, StepTracesOnlyAtTheDebugLevel) {
  for (int level : {int(AppLog::LevelInfo), int(AppLog::LevelDebug)}) {
    SpeedEpisodeDetector d = defaultSpeedDetector();
    CerrCapture err(level);
    d.addEvent(0, 10, 0);
    const Fix second = destination(1000, 10, 0, 90, 10);
    d.addEvent(second.t, second.lon, second.lat);
    const Fix still = destination(2000, second.lon, second.lat, 90, 0);
    d.addEvent(still.t, still.lon, still.lat);
    EXPECT_EQ(err.text().empty(), level == AppLog::LevelInfo) << err.text();
  }
}

TEST(SpeedEpisodes, FirstStepIsNotTestedForRotation) {
  SpeedEpisodeDetector d = defaultSpeedDetector();
  d.addEvent(0, 10, 0);
  // A step due west turns 270 degrees from the initial heading of 0 in one second; as the
  // first step it is still accepted.
  const Fix west = destination(1000, 10, 0, 270, 10);
  EXPECT_TRUE(d.current.accept(west.t, west.lon, west.lat));
  EXPECT_TRUE(d.current.hasBearing);
}

TEST(SpeedEpisodes, TurningAcrossNorthFollowsThePreviousTurn) {
  for (double previousDelta : {5.0, -5.0}) {
    SCOPED_TRACE(previousDelta);
    SpeedEpisode e;
    e.minTimeDelta = 0.9;
    e.maxTimeDelta = 1.1;
    e.minSpeed = 5;
    e.maxSpeed = 50;
    e.minRotationSpeed = 7;
    e.maxRotationSpeed = 30;
    e.active = true;
    e.hasBearing = true;
    e.previousBearing = 350;
    e.previousRotationDelta = previousDelta;
    const Fix next = destination(1000, 0, 0, 10, 10);
    CerrCapture err;
    const bool accepted = e.accept(next.t, next.lon, next.lat);
    if (previousDelta > 0) {
      EXPECT_TRUE(accepted) << err.text();
      EXPECT_NEAR(e.previousRotationDelta, 20, 1e-6);
      EXPECT_NE(err.text().find(" fix rotationDelta"), std::string::npos);
    } else {
      EXPECT_FALSE(accepted);
      EXPECT_NEAR(e.previousRotationDelta, -340, 1e-6);
      EXPECT_NE(err.text().find(" rotation speed not accepted"), std::string::npos);
    }
    EXPECT_NEAR(e.previousBearing, 10, 1e-6);
  }
}

// Two fixes with the same time have no speed: the time test rejects them, even when the
// time window starts at 0 and the speed band at 0 (a division would give NaN, which passes
// every band test).
TEST(SpeedEpisodes, ZeroTimeStepIsRejectedByTheTimeTest) {
  for (double metres : {0.0, 10.0}) {
    SCOPED_TRACE(metres);
    SpeedEpisodeDetector d(0, 1.1, 0, 50, 0, 1e9);
    d.addEvent(5000, 10, 0);
    const Fix same = destination(5000, 10, 0, 45, metres);
    CerrCapture err;
    d.addEvent(same.t, same.lon, same.lat);
    EXPECT_EQ(d.current.count, 0);
    EXPECT_EQ(d.current.start, 5000);
    EXPECT_NE(err.text().find(" time delta not accepted"), std::string::npos) << err.text();
    EXPECT_EQ(err.text().find("inf"), std::string::npos) << err.text();
    EXPECT_EQ(err.text().find("nan"), std::string::npos) << err.text();
  }
}

TEST(EpisodeParameters, TextFormOfTheDefaults) {
  std::ostringstream os;
  os << LocalEpisodeParameter();
  EXPECT_EQ(os.str(),
            "spatialEpisodeEnabled_: 1 maxSizeInMeters_: 200 minDurationInSeconds_: 3600 "
            "mergeConsecutiveEpisodes_: 0 spatialOverlapGreaterThanInPercent_: 30 speedEpisodeEnabled_: 0 "
            "minTimeDeltaInSeconds_: 0.9 maxTimeDeltaInSeconds_: 1.1 minSpeedInMeterPerSecond_: 5 "
            "maxSpeedInMeterPerSecond_: 50 minRotationSpeedInDegreePerSecond_: 7 "
            "maxRotationSpeedInDegreePerSecond_: 30 interactionEpisodeEnabled_: 0 "
            "interactionDetectionMaxTimeSlipInSeconds_: 30 interactionEpisodeMaximumTimeDeltaInSeconds_: 600 "
            "interactionEpisodeMaximumDistanceInMeters_: 10");
}

TEST(EpisodeItems, Texts) {
  EpisodeItem point{0, 59999, 8.5, 47.25, 8.5, 47.25, 3};
  EXPECT_EQ(episodeCenterText(point), "8.500000, 47.250000");
  EXPECT_EQ(episodeDimensionText(point), "0.0m x 0.0m");
  EXPECT_EQ(episodeDurationMinutes(point), 0);
  point.end = 60000;
  EXPECT_EQ(episodeDurationMinutes(point), 1);

  // 0.001 degrees of latitude: 111.2 m north-south, along the southern edge at the equator
  // 0.002 degrees of longitude: 222.4 m.
  const EpisodeItem box{0, 0, 0.0, 0.0, 0.002, 0.001, 1};
  EXPECT_EQ(episodeDimensionText(box), "222.4m x 111.2m");
  EXPECT_EQ(episodeCenterText(box), "0.001000, 0.000500");
}
