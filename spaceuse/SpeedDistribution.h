#pragma once
// The animal's own observed speeds: step measurements of a track and their cut distribution.
#include <cstddef>
#include <vector>

#include "model/GpsData.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"

class SpeedDistribution {
 public:
  // Sorts the speeds (m/s) and keeps positions 0 .. min(n-1, trunc(0.95 n)) when n > 4.
  explicit SpeedDistribution(std::vector<double> speeds);
  // Share (0..1) of kept speeds at or above v; 0 for an empty distribution.
  double pctEqualOrAbove(double v) const;
  double max_speed_ms() const { return speeds.back(); }
  double median() const;
  size_t size() const { return speeds.size(); }

  std::vector<double> speeds;
  double cutoff_quantile = 0.95;
};

// Measures every step between consecutive accepted fixes of one track, in the track's
// projection. A step faster than the limit or without positive duration is skipped; the
// next step is then measured from the last accepted fix.
class SpeedDistributionBuilder {
 public:
  SpeedDistributionBuilder(const std::vector<GpsData>& fixes, double maxSpeedKmh,
                           AzimuthalEquidistantProjection& aep);
  // The distribution of the accepted steps' speeds (fix 0 and skipped steps add nothing).
  SpeedDistribution build() const;

  std::vector<bool> skipped;
  std::vector<double> dt_s;
  std::vector<double> speed_ms;
  std::vector<int> prev_index;
  double speed_limit_ms = -1;
};
