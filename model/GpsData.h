#pragma once
#include <cstdint>

// One GPS fix. Made by the loaders and owned by the event space that takes it; never
// changed afterwards.
struct GpsData {
  int64_t timestamp = 0;  // ms since 1970-01-01 UTC
  double longitude = 0.;  // degrees
  double latitude = 0.;   // degrees
};
