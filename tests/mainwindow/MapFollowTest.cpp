// Where map follow finds a track at a time: read through the study's track data source, so
// what the map shows (smoothing included) is what it follows.
#include "mainwindow/MapFollow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "loading/mbstudy.h"
#include "map/TrackSourceTestSupport.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "model/EventSpace.h"

namespace {

std::unique_ptr<EventSpace> space(const std::string& name, const std::vector<GpsData>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& f : fixes) events.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(events, name, "test.csv");
}

class MapFollowTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    StudyMaps maps;
    maps.event_spaces["a"] = space("a", {{0, 0.0, 0.0}, {1000, 10.0, 20.0}, {1000, 11.0, 21.0}, {3000, 14.0, 30.0}});
    maps.event_spaces["one"] = space("one", {{500, 5.0, 6.0}});
    study = std::make_unique<mbstudy>(std::move(maps));
    source = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(*study, &studies, &settings);
  }
  maptest::FakeStudies studies;
  MapTrackSettings settings;
  std::unique_ptr<mbstudy> study;
  std::unique_ptr<MapTrackDataSourceMbStudySmoothingImpl> source;
};

}  // namespace

TEST_F(MapFollowTrack, InterpolatesBetweenTheFixesAroundTheTime) {
  const int a = source->getTrackIndexByName("a");
  const struct {
    int64_t t;
    bool found;
    double lon, lat;
  } cases[] = {
      {0, true, 0.0, 0.0},       // first fix
      {500, true, 5.0, 10.0},    // half way
      {1000, true, 10.0, 20.0},  // the first of two fixes stamped alike
      {2000, true, 12.5, 25.5},  // from the second of them on
      {3000, true, 14.0, 30.0},  // last fix
      {-1, false, 99, 99},
      {3001, false, 99, 99},
  };
  for (const auto& c : cases) {
    double lon = 99, lat = 99;
    EXPECT_EQ(interpolateTrack(*source, a, c.t, lon, lat), c.found) << c.t;
    EXPECT_DOUBLE_EQ(lon, c.lon) << c.t;
    EXPECT_DOUBLE_EQ(lat, c.lat) << c.t;
  }
  const int one = source->getTrackIndexByName("one");
  double lon = 0, lat = 0;
  EXPECT_TRUE(interpolateTrack(*source, one, 500, lon, lat));
  EXPECT_EQ(lon, 5.0);
  EXPECT_FALSE(interpolateTrack(*source, one, 501, lon, lat));
}

TEST_F(MapFollowTrack, FollowsTheSmoothedTrackWhenSmoothingIsOn) {
  const int a = source->getTrackIndexByName("a");
  double raw = 0, lat = 0;
  ASSERT_TRUE(interpolateTrack(*source, a, 3000, raw, lat));
  settings.smoothingEnabled = true;
  settings.smoothingWindowSize = 3;
  source->invalidate();
  source->prepare();
  double smoothed = 0;
  ASSERT_TRUE(interpolateTrack(*source, a, 3000, smoothed, lat));
  EXPECT_NE(smoothed, raw);
  double lonThroughSource = 0, latThroughSource = 0;
  long long t = 0;
  source->getTrackPoint(a, 3, lonThroughSource, latThroughSource, t);
  EXPECT_EQ(smoothed, lonThroughSource);
}
