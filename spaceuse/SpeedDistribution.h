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
//
// Several tracks (groupings) may be handed in one list: trackStarts holds the index of each
// track's first fix (ascending; index 0 may be left out). No step joins two tracks: a track's
// first fix is marked skipped without a warning and the next step is measured from it.
class SpeedDistributionBuilder {
 public:
  SpeedDistributionBuilder(const std::vector<GpsData>& fixes, double maxSpeedKmh,
                           AzimuthalEquidistantProjection& aep, const std::vector<size_t>& trackStarts = {});
  // The distribution of the accepted steps' speeds (fix 0 and skipped steps add nothing).
  SpeedDistribution build() const;

  std::vector<bool> skipped;
  std::vector<double> dt_s;
  std::vector<double> speed_ms;
  std::vector<int> prev_index;
  double speed_limit_ms = -1;
  // Steps left out for a time delta of zero or less (one warning line tells their number).
  long zero_dt_steps = 0;
};
