// Where map follow finds a track at a time: read through the study's track data source, so
// what the map shows (smoothing included) is what it follows.
#include "map/MapTrackDataSourceInterpolator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "loading/mbstudy.h"
#include "map/TrackSourceTestSupport.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "model/EventSpace.h"

namespace {

// Copies each fix into its own heap object and wraps them in an event space with the given name
// and the file name "test.csv".
std::unique_ptr<EventSpace> space(const std::string& name, const std::vector<GpsData>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& f : fixes) events.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(events, name, "test.csv");
}

class MapFollowTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    StudyMaps maps;
    // The study has one track, "a", with four fixes; the fix at index 3 is read back through the
    // source below.
    maps.event_spaces["a"] = space("a", {{0, 0.0, 0.0}, {1000, 10.0, 20.0}, {1000, 11.0, 21.0}, {3000, 14.0, 30.0}});
    study = std::make_unique<mbstudy>(std::move(maps));
    source = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(*study, &studies, &settings);
  }
  maptest::FakeStudies studies;
  MapTrackSettings settings;
  std::unique_ptr<mbstudy> study;
  std::unique_ptr<MapTrackDataSourceMbStudySmoothingImpl> source;
};

}  // namespace

// Reads the track at 3000 without smoothing, then turns on a window of 3 and reads again. The
// smoothed value must differ from the raw one and match the source's fourth point.
TEST_F(MapFollowTrack, FollowsTheSmoothedTrackWhenSmoothingIsOn) {
  const int a = source->getTrackIndexByName("a");
  double raw = 0, lat = 0;
  ASSERT_TRUE(MapTrackDataSourceInterpolator(source.get(), a).interpolate(3000, raw, lat));
  settings.smoothingEnabled = true;
  settings.smoothingWindowSize = 3;
  // The source is invalidated and prepared again before reading, so the changed settings are used.
  source->invalidate();
  source->prepare();
  double smoothed = 0;
  ASSERT_TRUE(MapTrackDataSourceInterpolator(source.get(), a).interpolate(3000, smoothed, lat));
  EXPECT_NE(smoothed, raw);
  double lonThroughSource = 0, latThroughSource = 0;
  long long t = 0;
  // Index 3 is the last fix, the one read at time 3000.
  source->getTrackPoint(a, 3, lonThroughSource, latThroughSource, t);
  EXPECT_NEAR(smoothed, lonThroughSource, 1e-9);
}
