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

// Adds a fix's mass to the four nodes around its projected position, each in proportion to
// its nearness (bilinear weights), so the mass keeps its centre at the fix: the raster's
// values then lie where the image shows them. A position within half a node outside the
// outermost nodes counts as on them; one farther out adds nothing and gives false.
bool addAtPosition(Raster<double>& raster, double x, double y, double mass);

// Renders a finished density raster as a heat map or, in contour mode, as likelihood
// contours (the image then is twice the raster's size).
KernelRasterResult renderDensity(Raster<double>& raster, const AzimuthalEquidistantProjection& aep, bool contour,
                                 double backdrop, double value);
