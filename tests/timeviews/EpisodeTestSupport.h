#pragma once
// Tracks built to the metre for the episode tests: points at an exact distance from another
// (as the detectors measure it) and headings, and a capture of standard error for traces.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/log.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/utils.h"

namespace episodetest {

struct Fix {
  int64_t t;
  double lon;
  double lat;
};

inline double meters(double lon1, double lat1, double lon2, double lat2) {
  return U_LonLatCalculateDistanceKmFast(lon1, lat1, lon2, lat2) * 1000;
}

// The latitude north of (lon, lat) whose distance from it, as the detectors compute it, is
// the largest value not above `target` metres. The haversine form the detectors use resolves
// short distances to about half a millimetre, so the result lies that close below the target;
// a test of an inclusive limit sets the limit to the distance it measures.
inline double latitudeAtDistance(double lon, double lat, double target) {
  double lo = lat, hi = lat + target / 6371000.0 * 180 / M_PI * 1.01;
  for (int i = 0; i < 200; ++i) {
    const double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    (meters(lon, lat, lon, mid) <= target ? lo : hi) = mid;
  }
  return lo;
}

// The point `distance` metres from (lon, lat) on the initial course `bearing` (degrees).
inline Fix destination(int64_t t, double lon, double lat, double bearing, double distance) {
  const double r = distance / 6371000.0;
  const double b = bearing * M_PI / 180, phi1 = lat * M_PI / 180, lambda1 = lon * M_PI / 180;
  const double phi2 = std::asin(std::sin(phi1) * std::cos(r) + std::cos(phi1) * std::sin(r) * std::cos(b));
  const double lambda2 =
      lambda1 + std::atan2(std::sin(b) * std::sin(r) * std::cos(phi1), std::cos(r) - std::sin(phi1) * std::sin(phi2));
  return {t, lambda2 * 180 / M_PI, phi2 * 180 / M_PI};
}

inline std::unique_ptr<EventSpace> track(const std::string& name, const std::vector<Fix>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{f.t, f.lon, f.lat}));
  return std::make_unique<EventSpace>(events, name, "test.csv");
}

// Standard error while it lives, at the given log level (the detectors' step traces are
// written at the debug level only).
class CerrCapture {
 public:
  explicit CerrCapture(int level = AppLog::LevelDebug)
      : level_(AppLog::logLevel_.exchange(level)), old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() {
    std::cerr.rdbuf(old_);
    AppLog::logLevel_ = level_;
  }
  std::string text() const { return buffer_.str(); }

 private:
  int level_;
  std::ostringstream buffer_;
  std::streambuf* old_;
};

}  // namespace episodetest
