#pragma once
// Raster sizing, the projected extent, raster-to-image conversion and the method dispatch
// shared by the density estimators.
#include <QImage>

#include <vector>

#include "model/bounding_box.h"
#include "model/GpsData.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/KDETypes.h"

struct RasterDimensions {
  int width = 0;
  int height = 0;
  double cell = 0;  // metres; see estimateRasterDimensions for how it relates to the node spacing
};

struct KDEUtil {
  // Sizes a raster over the (already grown) extent: cell = max(median step * factor, 1 m),
  // each side at least minCells, then the cell grows by 5 % until width * height fits the
  // budget (sides never below 2). The returned cell is the one the loop ended with.
  static RasterDimensions estimateRasterDimensions(const std::vector<GpsData>& projected, double factor,
                                                   const bounding_box& box, long maxCells, int minCells);
  // The same from a median step the caller has already computed.
  static RasterDimensions estimateRasterDimensionsFromMedian(double median, double factor, const bounding_box& box,
                                                             long maxCells, int minCells);

  // The centre of the fixes' longitude/latitude extent as a projection ((0, 0) for none).
  static AzimuthalEquidistantProjection projectionFor(const std::vector<GpsData>& fixes);
  // Projects fixes (degrees) to metres, keeping timestamps.
  static std::vector<GpsData> project(const std::vector<GpsData>& fixes, const AzimuthalEquidistantProjection& aep);
  // The projected extent grown by the margin (half on each side). A zero span on one axis
  // (fixes on one meridian or parallel) is first widened to the other axis's span, centred.
  static bounding_box growExtent(const std::vector<GpsData>& projected, double marginPct);

  // Longitude/latitude extent of the raster's nodes; NaN results (the centre) are skipped.
  static bounding_box llBounds_fromAep(const Raster<double>& raster, const AzimuthalEquidistantProjection& aep);
  // Resamples the raster into the web-Mercator image (of the raster's size, ARGB32), colours
  // it and lays it over the backdrop wash. In contour mode the values are likelihood levels
  // (0..1) and go to the blue channel as they are.
  static void imageFromRaster(const Raster<double>& raster, AzimuthalEquidistantProjection aep, double backdrop,
                              bool contour, QImage& image, bounding_box& xy3857);

  // Runs the method the settings name: 0 box filter, 1 FFT, 2 REACH (live, no progress).
  // std::logic_error "Unknown kde method" for any other. trackStarts are the indices at which
  // a new grouping's fixes begin (see ReachabilityRunner); empty for one track.
  static KernelRasterResult doRaster(const std::vector<GpsData>& fixes, KDESettings& settings,
                                     const std::vector<size_t>& trackStarts = {});

  // Number of fixes whose longitude or latitude is not finite.
  static size_t countNonFinite(const std::vector<GpsData>& fixes);
  // The fixes with a finite position, in order; when any are left out, their number goes to the
  // log at warning level under the estimate's name. trackStarts (may be null) are renumbered to
  // the kept list; a track left without fixes is dropped.
  static std::vector<GpsData> finiteFixes(const std::vector<GpsData>& fixes, const char* estimate,
                                          std::vector<size_t>* trackStarts = nullptr);
  // std::out_of_range with the reason when the fixes have no two different positions (the
  // exception the median step would give, with a plainer text).
  static void requireTwoPositions(const std::vector<GpsData>& fixes);
};
