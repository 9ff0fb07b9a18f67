#pragma once
// Small tracks for the quick-facts tests: fixes along a meridian, where the haversine
// distance is exactly 6371 km times the latitude step in radians.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "timeviews/QuickFactsSource.h"
#include "timeviews/QuickFactsStatistics.h"

namespace quickfactstest {

constexpr double kEarthRadiusM = 6371000.0;

inline GpsData fix(int64_t t, double lon, double lat) {
  GpsData g;
  g.timestamp = t;
  g.longitude = lon;
  g.latitude = lat;
  return g;
}

inline double metresNorth(double degrees) { return kEarthRadiusM * degrees * M_PI / 180; }
inline double degreesNorth(double metres) { return metres / kEarthRadiusM * 180 / M_PI; }

inline std::unique_ptr<EventSpace> makeTrack(const std::vector<GpsData>& fixes, const std::string& name = "a") {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& f : fixes) events.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(events, name, "test.csv");
}

// Fixes at these times, one step of 0.001 degrees north apart.
inline std::unique_ptr<EventSpace> trackAt(const std::vector<int64_t>& times) {
  std::vector<GpsData> fixes;
  for (size_t i = 0; i < times.size(); ++i) fixes.push_back(fix(times[i], 0, 0.001 * double(i)));
  return makeTrack(fixes);
}

inline std::vector<int64_t> times(const std::vector<GpsData>& fixes) {
  std::vector<int64_t> t;
  for (const GpsData& f : fixes) t.push_back(f.timestamp);
  return t;
}

// Tracks the test hands to the window, in order.
class FakeQuickFactsSource : public IQuickFactsSource {
 public:
  std::vector<QuickFactsTrack> tracks;
  std::vector<QuickFactsTrack> quickFactsTracks() override { return tracks; }
};

}  // namespace quickfactstest
