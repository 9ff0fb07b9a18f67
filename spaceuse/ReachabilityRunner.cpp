/*
 * Builds a reachability raster. The fixes are filtered and time-sorted per track, projected around
 * their centre, and measured into per-step speeds by SpeedDistributionBuilder. Each accepted step
 * adds, to every node inside its ellipse, a weight from how close the required speed is to the top
 * kept speed and how often speeds at least that fast were seen; each node also counts the steps
 * that reached it. The sums are divided by the number of steps used and scaled by each node's
 * count relative to the highest count, then imaged directly or as contour levels. A live run is
 * refused up front when its estimated node work exceeds the budget.
 */
#include "spaceuse/ReachabilityRunner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "spaceuse/ContourMap.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/SpaceUseTrace.h"

ReachTooExpensiveException::ReachTooExpensiveException(int64_t ops)
    : std::runtime_error("estimated " + std::to_string(ops) + " operations exceeds live-update budget of " +
                         std::to_string(ReachabilityRunner::kLiveBudget)) {}

// The speed needed to leave (x0,y0), pass (x,y) and reach (x1,y1) within dt. Example: ends at
// (0,0) and (100,0), node at (50,50), dt 10 s: 70.7 m + 70.7 m = 141.4 m, so 14.1 m/s.
double ReachabilityRunner::requiredSpeed(double x0, double y0, double x, double y, double x1, double y1, double dt) {
  return (std::hypot(x - x0, y - y0) + std::hypot(x - x1, y - y1)) / dt;
}

int64_t ReachabilityRunner::estimateComputeOps(const std::vector<GpsData>& p, const SpeedDistributionBuilder& b,
                                               const SpeedDistribution& dist, int width, int height, double cell) {
  const int64_t cells = int64_t(width) * int64_t(height);
  // The 2 W H term counts the two passes over every node after accumulation: finding the highest
  // count and normalising.
  int64_t total = 2 * cells;
  const double vmax = dist.max_speed_ms();
  for (size_t i = 1; i < p.size(); ++i) {
    if (b.skipped[i] || !(b.dt_s[i] > 0)) continue;
    const GpsData& a = p[size_t(b.prev_index[i])];
    const double d = std::hypot(p[i].longitude - a.longitude, p[i].latitude - a.latitude);
    // The side is 2K in nodes plus one, where K = (dt vmax + d)/2. Example: dt 60 s, vmax 2 m/s
    // and d 40 m give K = 80 m; with a 10 m cell that is ceil(16) + 1 = 17 nodes a side, or 289
    // nodes.
    const double side = std::ceil(((b.dt_s[i] * vmax + d) * 0.5) * 2 / cell) + 1;
    // Compared as doubles: a huge window must not overflow the square.
    total += side <= 0 ? 1 : (side * side >= double(cells) ? cells : int64_t(side * side));
  }
  return total;
}

void ReachabilityRunner::checkLiveBudget(int64_t ops, bool live) {
  if (live && ops > kLiveBudget) throw ReachTooExpensiveException(ops);
}

void ReachabilityRunner::accumulateStep(Raster<double>& r, double x0, double y0, double x1, double y1, double dt,
                                        const SpeedDistribution& dist, BackgroundProgress* progress,
                                        int64_t& evaluations) {
  const double vmax = dist.max_speed_ms();
  const double d = std::hypot(x1 - x0, y1 - y0);
  // K is the farthest any point of the ellipse lies from the end point. The foci are the step's
  // ends and the axis sum is vmax dt, so K is half of vmax dt plus half of d. The window is the
  // square of half-side K around (x1,y1).
  const double K = (vmax * dt + d) * 0.5;
  const int W = r.width(), H = r.height();
  // Window bounds compared as doubles so a far window cannot overflow the conversion.
  auto lo = [](double f) { return f <= 0 ? 0 : int(f); };
  auto hi = [](double f, int n) { return f >= n - 1 ? n - 1 : int(f); };
  const double fc0 = (x1 - K - r.xmin) / r.dx, fc1 = (x1 + K - r.xmin) / r.dx;
  const double fr0 = (y1 - K - r.ymin) / r.dy, fr1 = (y1 + K - r.ymin) / r.dy;
  // A window wholly outside the raster returns early; any other window is clipped to the node
  // range by lo and hi.
  if (fc1 < 0 || fr1 < 0 || fc0 > W - 1 || fr0 > H - 1) return;
  const int c0 = lo(fc0), c1 = hi(fc1, W), r0 = lo(fr0), r1 = hi(fr1, H);
  double* values = r.values.data();
  int* counts = r.counts.data();
  for (int j = c0; j <= c1; ++j) {
    const double px = r.xmin + j * r.dx;
    for (int k = r0; k <= r1; ++k) {
      // evaluations is shared across steps, so the cancel check runs every 65,536 node visits in
      // total rather than per step. It only counts when a progress object is given.
      if (progress && ++evaluations % kCancelPollNodes == 0 && progress->backgroundProgressCancelled())
        throw BackgroundAbortedException();
      const double py = r.ymin + k * r.dy;
      const double v = requiredSpeed(x0, y0, px, py, x1, y1, dt);
      // Example: v at half of vmax gives w = 0.5; with 40 % of kept speeds at or above v, the node
      // gains 0.25 × 0.4 = 0.1.
      const double w = 1 - v / vmax;
      if (!(w > 0)) continue;  // outside the ellipse: needs vmax or more
      const double c = w * w * dist.pctEqualOrAbove(v);
      // c is zero when no kept speed reaches v; such a node's count is then left unchanged as
      // well.
      if (c > 0) {
        const size_t idx = size_t(j) + size_t(k) * size_t(W);
        values[idx] += c;
        counts[idx] += 1;
      }
    }
  }
}

std::vector<GpsData> ReachabilityRunner::orderedTracks(const std::vector<GpsData>& input,
                                                      std::vector<size_t>& starts) {
  // finiteFixes renumbers starts to the kept list, so the per-track ranges below index the
  // filtered fixes.
  std::vector<GpsData> fixes = KDEUtil::finiteFixes(input, "REACH", &starts);
  const auto byTime = [](const GpsData& a, const GpsData& b) { return a.timestamp < b.timestamp; };
  // t runs one past starts.size(), so the last range (up to the end) is sorted too. The range for
  // t = 0 lies before the first start and is empty when starts begins at 0.
  for (size_t t = 0; t <= starts.size(); ++t) {
    const size_t b = t == 0 ? 0 : starts[t - 1];
    const size_t e = t < starts.size() ? starts[t] : fixes.size();
    // Ranges already in time order are left alone. stable_sort keeps equal timestamps in their
    // input order.
    if (b < e && !std::is_sorted(fixes.begin() + long(b), fixes.begin() + long(e), byTime))
      std::stable_sort(fixes.begin() + long(b), fixes.begin() + long(e), byTime);
  }
  return fixes;
}

ReachabilityRunner::ReachRaster ReachabilityRunner::computeRaster(const std::vector<GpsData>& input,
                                                                  const KDESettings& s, BackgroundProgress* progress,
                                                                  const std::vector<size_t>& trackStarts) {
  std::vector<size_t> starts = trackStarts;
  const std::vector<GpsData> fixes = orderedTracks(input, starts);
  // Skipped when there are no fixes; that case returns a null raster through the
  // empty-distribution check below.
  if (!fixes.empty()) KDEUtil::requireTwoPositions(fixes);
  ReachRaster out;
  out.aep = KDEUtil::projectionFor(fixes);
  const std::vector<GpsData> p = KDEUtil::project(fixes, out.aep);
  const bounding_box box = KDEUtil::growExtent(p, s.margin_pct);
  SpeedDistributionBuilder builder(fixes, s.max_speed_kmh, out.aep, starts);
  const SpeedDistribution dist = builder.build();
  const size_t n = fixes.size();
  SU_TRACE("REACH: n=" << n << "  speeds=" << dist.size()
                       << "  displacements=" << (n == 0 ? 0 : long(n) - 1 - long(dist.size())));
  // With a single fix there is no step and the null raster is returned. Two or more fixes with no
  // accepted step are an error.
  if (dist.size() == 0) {
    if (n >= 2) throw std::invalid_argument("no step of positive duration within the speed limit");
    return out;
  }
  // With no kept speed above 0 no node is reachable: the map would stay blank.
  if (!(dist.max_speed_ms() > 0))
    throw std::invalid_argument("at least 95 % of its steps have zero length, so the highest kept speed is 0");
  // A factor of 0.0625 starts the cell at one sixteenth of the median step. The 1 m floor, the
  // 250-node minimum per side and the pixel budget then adjust it.
  const RasterDimensions dim = KDEUtil::estimateRasterDimensions(p, 0.0625, box, long(s.max_pixels), 250);
  out.vmax = dist.max_speed_ms();
  SU_TRACE("REACH: raster " << dim.width << " x " << dim.height << "  bucket_size=" << dim.cell
                            << "  speed_max=" << out.vmax << "  speed_median=" << dist.median());
  // The windows are counted in nodes: when the node floor applies the spacing is finer
  // than the returned cell.
  const double dx = (box.xmax - box.xmin) / (dim.width - 1), dy = (box.ymax - box.ymin) / (dim.height - 1);
  const int64_t ops = estimateComputeOps(p, builder, dist, dim.width, dim.height, std::min(dx, dy));
  SU_TRACE("REACH: estimated_ops=" << ops);
  // Checked before the raster is allocated, so a live run over budget throws before any node is
  // visited.
  checkLiveBudget(ops, s.live_update);

  out.raster = std::make_unique<Raster<double>>(dim.width, dim.height, box.xmin, box.ymin, box.xmax, box.ymax, 0);
  Raster<double>& r = *out.raster;
  long used = 0;
  int64_t evaluations = 0;
  // Steps start at index 1: fix 0 and each track's first fix have no step leading into them.
  for (size_t i = 1; i < n; ++i) {
    if (progress && i % 256 == 0) {
      if (progress->backgroundProgressCancelled()) throw BackgroundAbortedException();
      progress->backgroundProgressSetProgress(int(double(i) * 100.0 / double(n)));
    }
    if (builder.skipped[i] || !(builder.dt_s[i] > 0)) continue;
    // prev_index reaches back past skipped fixes, so the step starts at the track's last accepted
    // fix.
    const GpsData& a = p[size_t(builder.prev_index[i])];
    accumulateStep(r, a.longitude, a.latitude, p[i].longitude, p[i].latitude, builder.dt_s[i], dist, progress,
                   evaluations);
    ++used;
  }
  const size_t cells = size_t(r.width()) * size_t(r.height());
  double* values = r.values.data();
  const int* counts = r.counts.data();
  // Division by maxCount below happens only for nodes with a nonzero count, so maxCount is then at
  // least 1.
  const int maxCount = cells ? *std::max_element(counts, counts + cells) : 0;
  for (size_t k = 0; k < cells; ++k)
    values[k] = counts[k] != 0 && used > 0 ? values[k] / double(used) * (double(counts[k]) / maxCount) : 0.0;
  return out;
}

KernelRasterResult ReachabilityRunner::startSuggestedDefaults(const std::vector<GpsData>& fixes, KDESettings& s,
                                                              BackgroundProgress* progress,
                                                              const std::vector<size_t>& trackStarts) {
  ReachRaster rr = computeRaster(fixes, s, progress, trackStarts);
  KernelRasterResult result;
  // A null raster (fewer than two fixes) becomes a transparent 1×1 image with value 0.
  if (!rr.raster) {
    result.image_ = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32);
    result.image_->fill(Qt::transparent);
    result.value_ = 0;
    return result;
  }
  Raster<double>& r = *rr.raster;
  auto image = std::make_unique<QImage>(r.width(), r.height(), QImage::Format_ARGB32);
  if (s.contour_map) {
    const size_t cells = size_t(r.width()) * size_t(r.height());
    double* values = r.values.data();
    std::vector<double> positive;
    std::vector<size_t> where;
    // Only positive nodes go to likelihood_regions; their new levels are written back to the same
    // nodes by position, and zero nodes stay 0.
    for (size_t k = 0; k < cells; ++k)
      if (values[k] > 0) positive.push_back(values[k]), where.push_back(k);
    if (!positive.empty()) {
      ContourMap::likelihood_regions(positive);
      for (size_t m = 0; m < where.size(); ++m) values[where[m]] = positive[m];
    }
    // Contour mode images with no backdrop; contour_lines applies the backdrop instead.
    KDEUtil::imageFromRaster(r, rr.aep, 0.0, true, *image, result.xy3857Bounds_);
    result.image_ = ContourMap::contour_lines(*image, s.backdrop);
  } else {
    KDEUtil::imageFromRaster(r, rr.aep, s.backdrop, false, *image, result.xy3857Bounds_);
    result.image_ = std::move(image);
  }
  // value_ reports the top kept speed converted from m/s to km/h.
  result.value_ = rr.vmax * 3.6;
  return result;
}
