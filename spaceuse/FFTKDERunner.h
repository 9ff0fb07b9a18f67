#pragma once
// Gaussian kernel density by convolving the binned fixes in the frequency domain.
#include <memory>
#include <vector>

#include "model/GpsData.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/KDETypes.h"

struct FFTKDERunner {
  // No interval normalisation, bucket factor 0.5, the rest from the settings.
  static KernelRasterResult startSuggestedDefaults(const std::vector<GpsData>& fixes, KDESettings& settings);
  // Fixes in degrees; value_ of the result is the Gaussian bandwidth cell * sigma_pix in metres.
  static KernelRasterResult startKDE(const std::vector<GpsData>& fixes, int targetIntervalSec, double bucketFactor,
                                     double marginPct, double bwScaling, bool contour, long maxPixels,
                                     double backdrop);

  // The density raster startKDE draws: node spacing about the node size, the Gaussian's
  // sigma in metres as bandwidth.
  struct Density {
    AzimuthalEquidistantProjection aep;
    std::unique_ptr<Raster<double>> raster;
    double bandwidth = 0;
  };
  static Density computeDensity(const std::vector<GpsData>& fixes, int targetIntervalSec, double bucketFactor,
                                double marginPct, double bwScaling, long maxPixels);

  // Adds 1 per projected fix, spread over the four nodes around it (addAtPosition); fixes
  // outside the raster are skipped. Returns the number skipped.
  static int binCounts(const std::vector<GpsData>& projected, Raster<double>& counts);
  // Transform length of one axis: the smallest power of two not below size + 4 sigma_pix, so
  // the circular convolution cannot carry mass round to the opposite edge.
  static int paddedLength(int size, double sigma_pix);
  // Convolves the counts with a Gaussian of sigma_pix nodes into out (same geometry);
  // negative rounding noise is stored as 0. Production runs in float; double serves checks.
  template <typename S>
  static void convolve(const Raster<double>& counts, double sigma_pix, Raster<double>& out);
};
