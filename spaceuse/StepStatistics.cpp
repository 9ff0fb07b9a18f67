/*
 * Measures the typical step of a track, turns it into a kernel bandwidth, and resamples tracks
 * whose time steps are short. median_dist feeds the nonzero distances between consecutive fixes to
 * Median. estimate_bandwidth_median scales that median by a Kernel's zero_dist, which steps
 * outward until evaluate falls to eps. unifyIntervals works on timestamps alone and merges runs of
 * short Segments with averageSegments.
 */
#include "spaceuse/StepStatistics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "spaceuse/SpaceUseTrace.h"

double Median::median() {
  const size_t n = values_.size();
  if (n == 0) throw std::out_of_range("median of no values");
  // A partial selection gives the values a full sort would put in the middle.
  const size_t half = n / 2;
  std::nth_element(values_.begin(), values_.begin() + half, values_.end());
  const double upper = values_[half];
  if (n % 2 == 1) return upper;
  // After nth_element nothing before half is larger than values_[half], so the largest value of
  // that first half is the lower middle: {4,1,3,2} gives 3 and 2, so the median is 2.5.
  const double lower = *std::max_element(values_.begin(), values_.begin() + half);
  return (upper + lower) * 0.5;
}

double TrajectoryStats::euclidean(GpsData a, GpsData b) {
  const double dx = a.longitude - b.longitude;
  const double dy = a.latitude - b.latitude;
  return std::sqrt(dx * dx + dy * dy);
}

double EventSpaceStatistics::median_dist(const std::vector<GpsData>& fixes) {
  Median m;
  long filtered = 0;
  for (size_t i = 1; i < fixes.size(); ++i) {
    const double d = TrajectoryStats::euclidean(fixes[i - 1], fixes[i]);
    // Repeated positions give zero steps; they are counted for the trace but kept out of the
    // median.
    if (d > 0)
      m.add(d);
    else
      ++filtered;
  }
  SU_TRACE("filtered " << filtered << " zero distance consecutive locations");
  if (m.size() == 0) throw std::out_of_range("no step longer than zero between consecutive fixes");
  return m.median();
}

Kernel::~Kernel() = default;

double Kernel::zero_dist(double eps, double h) const {
  SU_TRACE("Kernel::zero_dist");
  if (!(eps + 1 > eps)) return h;
  double d = h;
  do {
    // Because d grows before the first test, the result is at least 1.1 h.
    d *= 1.1;
  } while (!(evaluate(d / h) * (1 / h) <= eps));
  return d;
}

double GaussianKernel::evaluate(double x) const { return std::exp(-x * x / 2) * 0.15915494309189535; }

double BandwidthEstimation::estimate_bandwidth_median(const Kernel* kernel, double median, double eps) {
  const double z1 = kernel->zero_dist(eps, 1.0);
  // The zero distance is measured once at bandwidth 1, and h is set so that median / h is half of
  // it: median 10 and z1 4 give h 5.
  const double h = median / (z1 * 0.5);
  if (spaceuse::tracing()) {
    const double z = kernel->zero_dist(eps, h);
    std::cerr << "estimated bandwidth: " << h << " ( zero: " << z << ", median: " << median << ")\n";
  }
  return h;
}

std::vector<GpsData> IntervalNormalization::unifyIntervals(unsigned seconds, std::vector<GpsData> fixes) {
  SU_TRACE("GPSNormalize::unifyIntervals");
  if (fixes.size() < 2) return fixes;
  const int64_t target = int64_t(seconds) * 1000;
  std::vector<Segment> out;
  std::vector<Segment> pending;
  int64_t sum = 0;
  for (size_t i = 1; i < fixes.size(); ++i) {
    Segment s(fixes[i - 1], fixes[i]);
    SU_TRACE(s.intervalLength() << " interval, target length: " << target);
    if (s.intervalLength() < target) {
      pending.push_back(s);
      sum += s.intervalLength();
      // Short steps pile up until their sum strictly exceeds the target: with target 60000, steps
      // of 20000, 20000 and 30000 flush once, at 70000, into one averaged step.
      if (sum > target) {
        out.push_back(averageSegments(pending));
        pending.clear();
        sum = 0;
      }
    } else {
      out.push_back(s);
    }
  }
  if (out.empty()) return {fixes.front()};
  std::vector<GpsData> result;
  result.reserve(out.size() + 1);
  // Only the first segment's start is kept; every later fix is a segment end.
  result.push_back(out.front().start());
  for (const Segment& s : out) result.push_back(s.end());
  return result;
}

Segment IntervalNormalization::averageSegments(const std::vector<Segment>& segments) {
  if (segments.empty()) throw std::invalid_argument("averageSegments: no segments");
  int64_t t = 0;
  double lon = 0, lat = 0;
  for (const Segment& s : segments) {
    t += s.end().timestamp;
    lon += s.end().longitude;
    lat += s.end().latitude;
  }
  const auto n = int64_t(segments.size());
  GpsData end;
  end.timestamp = t / n;
  end.longitude = lon / double(n);
  end.latitude = lat / double(n);
  return Segment(segments.front().start(), end);
}
