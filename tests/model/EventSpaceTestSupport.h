/*
 * Builds small event spaces: makeSpace turns fixes into GpsData and hands them to an EventSpace
 * with fixed grouping and file names, and makeSpaceAt derives positions from times.
 */
#pragma once
// Small event spaces for the event-space and modification-stack tests.
#include <memory>
#include <tuple>
#include <vector>

#include "model/EventSpace.h"

namespace eventspacetest {

struct Fix {
  int64_t t;
  double lon;
  double lat;
};

inline std::unique_ptr<EventSpace> makeSpace(const std::vector<Fix>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{f.t, f.lon, f.lat}));
  return std::make_unique<EventSpace>(events, "animal-1", "/data/study.csv");
}

inline std::unique_ptr<EventSpace> makeSpaceAt(const std::vector<int64_t>& times) {
  std::vector<Fix> fixes;
  // Longitude is t / 10 and latitude t / 100, so t = 20 gives (2.0, 0.2).
  for (int64_t t : times) fixes.push_back({t, double(t) / 10., double(t) / 100.});
  return makeSpace(fixes);
}

}  // namespace eventspacetest
