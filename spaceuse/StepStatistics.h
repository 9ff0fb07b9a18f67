#pragma once
// The step statistics that size density rasters and pick their bandwidths, the smoothing
// kernel, and the optional resampling of a track to a minimum time step.
//
// Fixes handed in here are usually projected: x in metres in the longitude field, y in the
// latitude field.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/GpsData.h"

// Collects values and answers their median.
class Median {
 public:
  void add(double v) { values_.push_back(v); }
  // The median (mean of the two middle values for an even count); reorders the values.
  // std::out_of_range when nothing was added.
  double median();
  size_t size() const { return values_.size(); }

 private:
  std::vector<double> values_;
};

struct TrajectoryStats {
  // Planar distance of the two coordinate fields.
  static double euclidean(GpsData a, GpsData b);
};

struct EventSpaceStatistics {
  // Median of the steps longer than zero between consecutive fixes; std::out_of_range when
  // there is none (fewer than two fixes, or all identical).
  static double median_dist(const std::vector<GpsData>& fixes);
};

class Kernel {
 public:
  virtual ~Kernel();
  // The kernel's value at the normalised distance x.
  virtual double evaluate(double x) const = 0;
  // The first distance, growing from h by factors of 1.1, where the kernel of bandwidth h
  // has fallen to eps or below (h itself when eps + 1 does not exceed eps).
  double zero_dist(double eps, double h) const;
};

class GaussianKernel : public Kernel {
 public:
  // The bivariate standard normal density at radius x.
  double evaluate(double x) const override;
};

struct BandwidthEstimation {
  // The bandwidth h at which half the kernel's zero distance equals the median step.
  static double estimate_bandwidth_median(const Kernel* kernel, double median, double eps);
};

class Segment {
 public:
  Segment(GpsData start, GpsData end) : start_(start), end_(end) {}
  GpsData start() const { return start_; }
  GpsData end() const { return end_; }
  int64_t intervalLength() const { return end_.timestamp - start_.timestamp; }

 private:
  GpsData start_;
  GpsData end_;
};

struct IntervalNormalization {
  // Merges runs of steps shorter than the target (seconds) into one step ending at the mean
  // of their end fixes. Fewer than two fixes come back as given; when no step forms, the
  // first fix alone comes back (a pending tail is dropped).
  static std::vector<GpsData> unifyIntervals(unsigned seconds, std::vector<GpsData> fixes);
  // Starts at the first segment's start, ends at the mean of all end fixes.
  static Segment averageSegments(const std::vector<Segment>& segments);
};
