#pragma once
// Density by a box filter run n_pass times along each axis over the binned fixes.
#include <stdexcept>
#include <string>
#include <vector>

#include "model/GpsData.h"
#include "spaceuse/KDETypes.h"

class InvalidRangeException : public std::logic_error {
 public:
  explicit InvalidRangeException(const std::string& message) : std::logic_error(message) {}
};

struct BoxFilterRunner {
  // n_pass 3, no interval normalisation, bucket factor 0.5, the rest from the settings.
  static KernelRasterResult startSuggestedDefaults(const std::vector<GpsData>& fixes, KDESettings& settings);
  // Fixes in degrees; value_ of the result is the final bandwidth cell * r in metres.
  static KernelRasterResult startKDE(const std::vector<GpsData>& fixes, int n_pass, int targetIntervalSec,
                                     double bucketFactor, double marginPct, double bwScaling, bool contour,
                                     long maxPixels, double backdrop);
  static double bucket_size_estimate(double factor, double median) { return factor * median; }
  // Half-width of the box in cells, at least 1.
  static int box_range_estimate(double bandwidth, double n_pass, double cell, double scaling);
  // n_pass box passes of half-width r along x then y, in place; nodes outside count as 0.
  static void boxPasses(Raster<double>& raster, int r, int n_pass);
};
