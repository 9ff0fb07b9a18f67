#pragma once
// Reachability: for each step, how fast the animal must have moved to pass each node on
// its way, weighted by how often it is seen moving at least that fast.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/GpsData.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/KDETypes.h"
#include "spaceuse/SpeedDistribution.h"

class ReachTooExpensiveException : public std::runtime_error {
 public:
  explicit ReachTooExpensiveException(int64_t ops);
};

struct ReachabilityRunner {
  static constexpr int64_t kLiveBudget = 3000000;
  // Cancel is polled after this many node evaluations, besides every 256 fixes.
  static constexpr int64_t kCancelPollNodes = 65536;

  static double requiredSpeed(double x0, double y0, double x, double y, double x1, double y1, double dt);
  // Operations of a run: 2 W H plus, per accepted step, its clipped square window. cell is
  // the raster's node spacing (the smaller of dx and dy).
  static int64_t estimateComputeOps(const std::vector<GpsData>& projected, const SpeedDistributionBuilder& builder,
                                    const SpeedDistribution& dist, int width, int height, double cell);
  // ReachTooExpensiveException when live and ops > 3,000,000.
  static void checkLiveBudget(int64_t ops, bool live);
  // Throws ReachTooExpensiveException (live runs) and BackgroundAbortedException (cancelled).
  // trackStarts: the index of each grouping's first fix in fixes (empty: one track). Steps are
  // formed within each grouping in time order; the speed distribution and the raster combine
  // the groupings' steps. Fixes without a finite position are left out (and counted in the
  // log). std::out_of_range with the reason when two or more fixes lie at one position, and
  // std::invalid_argument when they form no step of positive duration or the highest kept
  // speed is 0.
  static KernelRasterResult startSuggestedDefaults(const std::vector<GpsData>& fixes, KDESettings& settings,
                                                   BackgroundProgress* progress,
                                                   const std::vector<size_t>& trackStarts = {});

  // Adds one step's contribution: every node strictly inside |P-P0| + |P-P1| < vmax dt gets
  // (1 - v/vmax)^2 * share(v). evaluations counts node visits across steps, for the cancel poll.
  static void accumulateStep(Raster<double>& raster, double x0, double y0, double x1, double y1, double dt,
                             const SpeedDistribution& dist, BackgroundProgress* progress, int64_t& evaluations);

  // The normalised raster before imaging; null raster when no speed was observed.
  struct ReachRaster {
    AzimuthalEquidistantProjection aep;
    std::unique_ptr<Raster<double>> raster;
    double vmax = 0;
  };
  static ReachRaster computeRaster(const std::vector<GpsData>& fixes, const KDESettings& settings,
                                   BackgroundProgress* progress, const std::vector<size_t>& trackStarts = {});
  // The finite fixes, each track sorted by time (stable), with the starts renumbered.
  static std::vector<GpsData> orderedTracks(const std::vector<GpsData>& fixes, std::vector<size_t>& trackStarts);
};
