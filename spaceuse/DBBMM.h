#pragma once
// The dynamic Brownian bridge movement model: per-fix Brownian motion variances from sliding
// windows of leave-one-out likelihoods, and the occupancy image of the bridges.
#include <QImage>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/GpsData.h"
#include "model/bounding_box.h"

class EventSpace;

struct Vector2 {
  double x = 0;
  double y = 0;
};

struct DBBMM {
  int n_fixes = 0;
  std::vector<double> times;        // minutes since the start of the track
  std::vector<Vector2> positions;   // projected metres
  std::vector<double> location_error;
  std::vector<double> dt;           // n - 1
  std::vector<double> span;         // n - 2, per triple (i, i+1, i+2)
  std::vector<double> frac;
  std::vector<Vector2> predicted;
  std::vector<double> sq_dev;
  std::vector<double> var_coef;
  std::vector<double> err_var;

  // Fills dt and the triple arrays from times, positions and location_error.
  void segment_likelihood_precompute();
  // Log-likelihood of the variance over fixes [start, end), every other fix left out once.
  // std::invalid_argument "Variance may not be negative"; std::logic_error
  // "missing segment_likelihood_precompute".
  double segment_likelihood(double variance, int start, int end, double floor) const;
  // Golden-section search for the most likely variance in bounds: (variance, log-likelihood).
  std::pair<double, double> optimal_variance(std::pair<int, int> range, std::pair<double, double> bounds) const;
  // Triples of [start, end) that the likelihood sums (every other one) and that carry motion
  // (both steps of positive duration).
  int informative_triples(int start, int end) const;
  // One variance per fix: the mean of the window variances covering it (0 when none does).
  // Windows and break points whose ranges hold no informative triple are passed over.
  // progress (may be null) gets 0..90 and is polled for cancel (BackgroundAbortedException).
  std::vector<double> windowSplits(double margin, double windowSize, int step,
                                   BackgroundProgress* progress = nullptr) const;

 private:
  bool precomputed_ = false;
};

struct DBBMMRasterResult {
  bounding_box bounds;            // web-Mercator metres
  std::unique_ptr<QImage> image;  // ARGB32
};

// The normalised occupancy grid of a track: node (i, j) at index i + nx * j, summing to 1.
struct DBBMMOccupancy {
  int nx = 0, ny = 0;
  std::vector<double> xs, ys;  // node coordinates, projected metres
  std::vector<double> grid;
  double max = 0;
  bounding_box nodeLonLat;  // extent of the nodes in degrees
};

struct DBBMMUtil {
  // Per-fix variances of the track in time order. std::invalid_argument for a track that
  // cannot form a grid (under two fixes, zero or very thin extent) or whose fixes all share
  // one time.
  static std::vector<double> calculateAvgWinVarFromEventSpace(EventSpace* track);
  // The same over a copy of the track's fixes (time order), so it can run off the GUI thread.
  // Fixes without a finite position are left out (their number goes to the log) and get NaN;
  // so do steps of zero duration in the likelihood. progress (may be null) gets 0..90 and is
  // polled for cancel (BackgroundAbortedException).
  static std::vector<double> calculateAvgWinVar(const std::vector<GpsData>& fixes, const std::string& grouping,
                                                BackgroundProgress* progress = nullptr);
  // The occupancy image of the track's bridges; variances[h] belongs to the step h -> h+1.
  // std::invalid_argument as above, and "no occupancy: variances too small for the grid"
  // when no blob reaches a node.
  static DBBMMRasterResult rasterize(EventSpace* track, const std::vector<double>& variances);
  // The same over a copy of the fixes, one variance per fix; fixes without a finite position
  // are left out. progress (may be null) gets 90..100.
  static DBBMMRasterResult rasterize(const std::vector<GpsData>& fixes, const std::string& grouping,
                                     const std::vector<double>& variances, BackgroundProgress* progress = nullptr);
  // The grid rasterize colours.
  static DBBMMOccupancy occupancy(EventSpace* track, const std::vector<double>& variances);
  static DBBMMOccupancy occupancy(const std::vector<GpsData>& fixes, const std::string& grouping,
                                  const std::vector<double>& variances, BackgroundProgress* progress = nullptr);
  // The colour ramp of a normalised value (0 black, 0.5 red, 1 yellow), alpha 192.
  static QRgb rampColor(double v);
};
