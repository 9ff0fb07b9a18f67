/*
 * Prepares the inputs every density estimator shares and supplies the two steps they end with:
 * spreading a fix's mass over a raster and drawing the finished raster. prepare drops fixes
 * without a finite position and centres an azimuthal equidistant projection on the fixes' degree
 * bounds. It can resample to a fixed interval, then projects, grows the projected extent by the
 * margin and takes the median step. Estimators then fill a Raster spanning run.extent from
 * run.projected and pass it to renderDensity together with run.aep.
 */
#include "spaceuse/DensityRun.h"

#include <algorithm>

#include "spaceuse/ContourMap.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/SpaceUseTrace.h"
#include "spaceuse/StepStatistics.h"

DensityRun DensityRun::prepare(const std::vector<GpsData>& input, int targetIntervalSec, double marginPct) {
  // A copy only when some fix has no finite position.
  const bool allFinite = KDEUtil::countNonFinite(input) == 0;
  // finiteFixes also logs how many fixes it leaves out; the empty vector is never read when every
  // fix is finite.
  const std::vector<GpsData> finite = allFinite ? std::vector<GpsData>() : KDEUtil::finiteFixes(input, "density");
  const std::vector<GpsData>& fixes = allFinite ? input : finite;
  // Throws std::out_of_range when no fix is left or all fixes share one position, before any
  // projection work is done.
  KDEUtil::requireTwoPositions(fixes);
  DensityRun run;
  run.aep = KDEUtil::projectionFor(fixes);
  if (spaceuse::tracing()) {
    bounding_box ll;
    for (const GpsData& g : fixes) ll.extend(g.longitude, g.latitude);
    std::cerr << "points: " << fixes.size() << '\n'
              << "boundingBox: " << ll << '\n'
              << "boundingBox center (lon, lat): " << run.aep.lon0 << ", " << run.aep.lat0 << '\n';
  }
  // Interval normalisation works on the degree fixes, so it runs before projection; a
  // targetIntervalSec of 0 or below keeps the fixes as they are.
  if (targetIntervalSec > 0)
    run.projected = KDEUtil::project(IntervalNormalization::unifyIntervals(unsigned(targetIntervalSec), fixes), run.aep);
  else
    run.projected = KDEUtil::project(fixes, run.aep);
  run.extent = KDEUtil::growExtent(run.projected, marginPct);
  SU_TRACE("x range: " << run.extent.xmax - run.extent.xmin << ", y range " << run.extent.ymax - run.extent.ymin);
  SU_TRACE("bounds: (" << run.extent.xmin << ", " << run.extent.xmax << ") (" << run.extent.ymin << ", "
                       << run.extent.ymax << ") ");
  // The median is taken over the projected and possibly resampled fixes, so it is in metres.
  run.median = EventSpaceStatistics::median_dist(run.projected);
  return run;
}

bool addAtPosition(Raster<double>& raster, double x, double y, double mass) {
  const int W = raster.width(), H = raster.height();
  double u = (x - raster.xmin) / raster.dx, v = (y - raster.ymin) / raster.dy;
  // Compared before any conversion, so a far-off or NaN position cannot overflow it.
  if (!(u >= -0.5 && u < W - 0.5 && v >= -0.5 && v < H - 0.5)) return false;
  // Example with W = 10: u = 9.3 is clamped to 9, i = min(9, 8) = 8 and fu = 1, so all the mass
  // goes to node 9; u = -0.4 becomes 0, i = 0 and fu = 0, so all of it goes to node 0.
  u = std::clamp(u, 0.0, double(W - 1));
  v = std::clamp(v, 0.0, double(H - 1));
  // i is capped at W - 2 so that i + 1 is still a node.
  const int i = std::min(int(u), W - 2), j = std::min(int(v), H - 2);
  const double fu = u - i, fv = v - j;
  raster.add(i, j, mass * (1 - fu) * (1 - fv));
  raster.add(i + 1, j, mass * fu * (1 - fv));
  raster.add(i, j + 1, mass * (1 - fu) * fv);
  raster.add(i + 1, j + 1, mass * fu * fv);
  return true;
}

KernelRasterResult renderDensity(Raster<double>& raster, const AzimuthalEquidistantProjection& aep, bool contour,
                                 double backdrop, double value) {
  KernelRasterResult result;
  result.value_ = value;
  auto image = std::make_unique<QImage>(raster.width(), raster.height(), QImage::Format_ARGB32);
  // The heat map samples the raster directly onto an image of the raster's own size.
  if (!contour) {
    KDEUtil::imageFromRaster(raster, aep, backdrop, false, *image, result.xy3857Bounds_);
    result.image_ = std::move(image);
    return result;
  }
  SU_TRACE("contour computation");
  const size_t n = size_t(raster.width()) * size_t(raster.height());
  std::vector<double> levels(raster.values.data(), raster.values.data() + n);
  // likelihood_regions rewrites the densities as likelihood levels, and the copy-back leaves those
  // levels in the caller's raster.
  ContourMap::likelihood_regions(levels);
  SU_TRACE("likelihood regions computed");
  std::copy(levels.begin(), levels.end(), raster.values.data());
  // Backdrop 0 here, because contour_lines applies the wash when it draws on this image.
  KDEUtil::imageFromRaster(raster, aep, 0.0, true, *image, result.xy3857Bounds_);
  SU_TRACE("image from raster");
  result.image_ = ContourMap::contour_lines(*image, backdrop);
  SU_TRACE("contours rendered");
  return result;
}
