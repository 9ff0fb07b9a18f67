#pragma once
// The preparation the density runners share: centre, optional interval normalisation,
// projection, grown extent and the median step (computed once per run).
#include <vector>

#include "model/bounding_box.h"
#include "model/GpsData.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/KDETypes.h"

struct DensityRun {
  AzimuthalEquidistantProjection aep;
  std::vector<GpsData> projected;
  bounding_box extent;  // projected, grown by the margin
  double median = 0;    // median step in metres

  // std::out_of_range (from the median) for fewer than two distinct positions.
  static DensityRun prepare(const std::vector<GpsData>& fixes, int targetIntervalSec, double marginPct);
};

// Renders a finished density raster as a heat map or, in contour mode, as likelihood
// contours (the image then is twice the raster's size).
KernelRasterResult renderDensity(Raster<double>& raster, const AzimuthalEquidistantProjection& aep, bool contour,
                                 double backdrop, double value);
