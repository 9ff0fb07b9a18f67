/*
 * Estimates space use by dropping equal mass for each projected fix into raster cells, then
 * smoothing the raster with repeated box sums along x and y. startKDE takes the bandwidth and cell
 * size from the prepared run's median distance and turns the bandwidth into a box half-width in
 * cells. It runs boxPasses in place and hands the raster to renderDensity. startSuggestedDefaults
 * fixes the pass count and bucket factor.
 */
#include "spaceuse/BoxFilterRunner.h"

#include <algorithm>
#include <cmath>

#include "spaceuse/DensityRun.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/SpaceUseTrace.h"
#include "spaceuse/StepStatistics.h"

KernelRasterResult BoxFilterRunner::startSuggestedDefaults(const std::vector<GpsData>& fixes, KDESettings& s) {
  LogTimer timer;
  KernelRasterResult r = startKDE(fixes, 3, -1, 0.5, s.margin_pct, s.bw_scaling, s.contour_map, long(s.max_pixels),
                                  s.backdrop);
  if (spaceuse::tracing()) timer.log_and_reset("BoxFilterRunner::startSuggestedDefaults");
  return r;
}

// The bandwidth is shared out over the passes, measured in cells, then scaled. Bandwidth 300,
// n_pass 3 and cell 25 give inner 4, and scaling 1.5 gives r 6. Scaling 0.2 with inner 4 truncates
// to 0 and returns 1.
int BoxFilterRunner::box_range_estimate(double bandwidth, double n_pass, double cell, double scaling) {
  const int inner = std::max(1, int(bandwidth / (cell * n_pass)));
  const int r = int(scaling * inner);
  return r <= 0 ? 1 : r;
}

namespace {
// One running-sum pass over lines of length len: dst[k] = sum of src[k-r .. k+r]. The sum
// restarts at exactly 0 whenever no non-zero value is left in the window, so rounding residue
// of added and removed values cannot spread mass beyond the kernel's support.
void boxLine(const double* src, double* dst, int len, ptrdiff_t stride, int r) {
  double sum = 0;
  int nonZero = 0;
  // Node 0's window reaches from -r to r, and nodes before 0 count as 0. So only src[0..r], capped
  // at the line's end, is summed.
  for (int i = 0; i <= std::min(r, len - 1); ++i) {
    sum += src[i * stride];
    nonZero += src[i * stride] != 0;
  }
  dst[0] = sum;
  for (int k = 1; k < len; ++k) {
    double v = dst[(k - 1) * stride];
    // Each later node adds the value entering at k + r and drops the one leaving at k - r - 1,
    // whichever of them lies inside the line.
    if (k + r < len) {
      const double in = src[(k + r) * stride];
      v += in;
      nonZero += in != 0;
    }
    if (k - r - 1 >= 0) {
      const double out = src[(k - r - 1) * stride];
      v -= out;
      nonZero -= out != 0;
    }
    dst[k * stride] = nonZero == 0 || v < 0 ? 0 : v;
  }
}
}  // namespace

// Each pass sums rows from a into scratch, then columns from scratch back into a, so a holds the
// result after every pass.
void BoxFilterRunner::boxPasses(Raster<double>& a, int r, int n_pass) {
  const int W = a.width(), H = a.height();
  array2d<double> scratch(W, H);
  double* A = a.values.data();
  double* B = scratch.data();
  for (int pass = 0; pass < n_pass; ++pass) {
    for (int y = 0; y < H; ++y) boxLine(A + size_t(y) * W, B + size_t(y) * W, W, 1, r);
    for (int x = 0; x < W; ++x) boxLine(B + x, A + x, H, W, r);
  }
}

KernelRasterResult BoxFilterRunner::startKDE(const std::vector<GpsData>& fixes, int n_pass, int targetIntervalSec,
                                             double bucketFactor, double marginPct, double bwScaling, bool contour,
                                             long maxPixels, double backdrop) {
  DensityRun run = DensityRun::prepare(fixes, targetIntervalSec, marginPct);
  GaussianKernel kernel;
  const double h = BandwidthEstimation::estimate_bandwidth_median(&kernel, run.median, 0.0001);
  // A NaN median also fails this test and throws.
  if (!(bucket_size_estimate(bucketFactor, run.median) > 0)) throw InvalidRangeException("zero bucket size");
  const RasterDimensions dim =
      KDEUtil::estimateRasterDimensionsFromMedian(run.median, 0.0625, run.extent, maxPixels, 250);
  SU_TRACE("median dist: " << run.median);
  const int r = box_range_estimate(h, n_pass, dim.cell, bwScaling);
  SU_TRACE("final bucket size " << dim.cell);
  SU_TRACE("final bandwidth " << dim.cell * r);
  SU_TRACE("max pixels: " << maxPixels << " ( actual: " << long(dim.width) * dim.height << " ), HxV: " << dim.width
                          << " x " << dim.height);
  SU_TRACE("bucket size: " << dim.cell << ", n_pass: " << n_pass);
  SU_TRACE("r: " << r);

  Raster<double> a(dim.width, dim.height, run.extent.xmin, run.extent.ymin, run.extent.xmax, run.extent.ymax, 0);
  SU_TRACE("init raster: " << a.width() << " x " << a.height());
  // Box sums add 2r + 1 nodes without dividing. Each fix starts with 1 / (2r + 1)^n_pass, so r 2
  // and n_pass 3 give 1/125.
  const double deposit = 1.0 / std::pow(2.0 * r + 1.0, n_pass);
  for (const GpsData& p : run.projected) {
    // The extent holds every fix: a fix outside it is a broken raster.
    if (!addAtPosition(a, p.longitude, p.latitude, deposit)) throw std::logic_error("fix outside the raster");
  }
  SU_TRACE("KDE " << n_pass << " pass");
  boxPasses(a, r, n_pass);
  return renderDensity(a, run.aep, contour, backdrop, dim.cell * r);
}
