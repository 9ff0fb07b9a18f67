/*
 * Turns a track's fixes into per-step speeds and their trimmed, sorted distribution. The builder
 * walks the fixes once and fills parallel per-fix arrays (skipped, duration, speed, previous
 * index), which ReachabilityRunner reads again for its steps. build collects the accepted speeds;
 * the distribution sorts them and drops roughly the fastest five per cent. Its queries rely on
 * that sorted order.
 */
#include "spaceuse/SpeedDistribution.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <QDebug>

#include "spaceuse/SpaceUseTrace.h"

SpeedDistribution::SpeedDistribution(std::vector<double> s) : speeds(std::move(s)) {
  std::sort(speeds.begin(), speeds.end());
  const size_t n = speeds.size();
  if (n <= 4) {
    SU_TRACE("distribution of 4 or less speed steps");
    return;
  }
  // Example: n = 20 gives k = min(19, 19) = 19, so all 20 are kept; n = 100 gives k = 95, so 96
  // are kept and the four fastest dropped.
  const size_t k = std::min(n - 1, size_t(double(n) * cutoff_quantile));
  SU_TRACE("cutoff high-speed: " << speeds[k]);
  speeds.resize(k + 1);
  speeds.shrink_to_fit();
}

double SpeedDistribution::pctEqualOrAbove(double v) const {
  if (speeds.empty()) return 0;
  const auto it = std::lower_bound(speeds.begin(), speeds.end(), v);
  // lower_bound finds the first speed not below v, so speeds equal to v count. Example: kept {1,
  // 2, 2, 3} and v = 2 give 3/4.
  return double(speeds.end() - it) / double(speeds.size());
}

double SpeedDistribution::median() const {
  const size_t m = speeds.size();
  return m % 2 ? speeds[m / 2] : (speeds[m / 2 - 1] + speeds[m / 2]) * 0.5;
}

SpeedDistributionBuilder::SpeedDistributionBuilder(const std::vector<GpsData>& fixes, double maxSpeedKmh,
                                                   AzimuthalEquidistantProjection& aep,
                                                   const std::vector<size_t>& trackStarts) {
  const size_t n = fixes.size();
  speed_limit_ms = maxSpeedKmh / 3.6;
  skipped.assign(n, false);
  dt_s.assign(n, 0.0);
  speed_ms.assign(n, 0.0);
  prev_index.assign(n, 0);
  int skipRun = 0;
  size_t nextTrack = 0;
  for (size_t i = 1; i < n; ++i) {
    bool trackStart = false;
    while (nextTrack < trackStarts.size() && trackStarts[nextTrack] <= i) trackStart |= trackStarts[nextTrack++] == i;
    if (trackStart) {
      // The first fix of another grouping: no step leads to it.
      prev_index[i] = int(i);
      skipped[i] = true;
      skipRun = 0;
      continue;
    }
    // skipRun counts the fixes skipped since the last accepted one, so prev reaches back past
    // them: after two skipped fixes, fix 7 is measured from fix 4.
    const int prev = int(i) - 1 - skipRun;
    prev_index[i] = prev;
    double x0, y0, x1, y1;
    aep.forward(fixes[prev].longitude, fixes[prev].latitude, x0, y0);
    aep.forward(fixes[i].longitude, fixes[i].latitude, x1, y1);
    const double d = std::hypot(x1 - x0, y1 - y0);
    const double dt = double(fixes[i].timestamp - fixes[prev].timestamp) / 1000.0;
    if (dt <= 0) {
      SU_TRACE("WARNING: time delta zero or less for speed distribution");
      ++zero_dt_steps;
      skipped[i] = true;
      ++skipRun;
      continue;
    }
    const double v = d / dt;
    // A negative limit turns the speed check off.
    if (speed_limit_ms >= 0 && v > speed_limit_ms) {
      skipped[i] = true;
      ++skipRun;
      continue;
    }
    speed_ms[i] = v;
    dt_s[i] = dt;
    skipRun = 0;
  }
  if (zero_dt_steps > 0)
    qWarning().noquote() << "speed distribution: left out" << zero_dt_steps << "of" << (n - 1)
                         << "steps with a time delta of zero or less";
}

SpeedDistribution SpeedDistributionBuilder::build() const {
  std::vector<double> v;
  v.reserve(speed_ms.size());
  for (size_t i = 1; i < speed_ms.size(); ++i)
    if (!skipped[i]) v.push_back(speed_ms[i]);
  return SpeedDistribution(std::move(v));
}
