#include "map/TrackPosition.h"

#include <algorithm>

#include "map/OptimizedDrawData.h"

bool trackPositionAt(const OptimizedDrawData& data, int64_t t, double& x, double& y) {
  const auto& ts = data.timestamps;
  if (ts.empty()) return false;
  // The first kept point at or after t, stepped back unless it lies exactly on t.
  auto it = std::lower_bound(ts.begin(), ts.end(), t);
  int64_t n = it - ts.begin();
  if (it == ts.end() || *it != t) --n;
  if (n < 0) return false;
  const size_t k = size_t(n);
  // On a kept point stamped t, the first of the points stamped alike: where the position
  // marker is drawn, so a press on the marker picks its track.
  if (ts[k] == t || k + 1 == ts.size()) {
    if (ts[k] != t) return false;
    x = double(data.xs[k]);
    y = double(data.ys[k]);
    return true;
  }
  const double f = timeFraction(t, ts[k], ts[k + 1]);
  x = double(data.xs[k]) + f * double(data.xs[k + 1] - data.xs[k]);
  y = double(data.ys[k]) + f * double(data.ys[k + 1] - data.ys[k]);
  return true;
}
