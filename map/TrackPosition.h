#pragma once
// Positions on a track's draw data between its kept points, shared by the track layers and
// the pick layer.
#include <cstdint>

class OptimizedDrawData;

// The fraction of time t on the step from t0 to t1. Two fixes with the same timestamp have
// no step between them: the later fix counts (fraction 1), so no caller divides by zero.
inline double timeFraction(int64_t t, int64_t t0, int64_t t1) {
  if (t1 == t0) return 1.0;
  return double(t - t0) / double(t1 - t0);
}

// The track's world position at time t: on the first kept point whose timestamp equals t, else
// interpolated between the kept points around t. False when t lies before the first kept
// point or after the last one.
bool trackPositionAt(const OptimizedDrawData& data, int64_t t, double& x, double& y);
