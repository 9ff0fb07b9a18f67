/*
 * Fits a dynamic Brownian bridge movement model to one track and turns the fit into an occupancy
 * grid and a colour image. calculateAvgWinVar projects the finite fixes, converts times to
 * minutes, precomputes per-triple terms and runs windowSplits. windowSplits slides a window along
 * the fixes and fits one variance, or two split at a break, by golden-section search on the
 * likelihood of alternate triples. Each fix then gets the mean of the variances of the windows
 * covering it. occupancy sums Gaussian blobs along each step into a normalised grid, and rasterize
 * resamples it onto a Web Mercator image. segment_likelihood_precompute must run before
 * segment_likelihood.
 */
#include "spaceuse/DBBMM.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>

#include <QDebug>
#include <stdexcept>

#include "model/EventSpace.h"
#include "model/TraceBuffer.h"
#include "spaceuse/AzimuthalEquidistantProjection.h"
#include "spaceuse/SpaceUseTrace.h"

// For each triple of fixes i, i + 1, i + 2, the middle fix is predicted by interpolating the outer
// two at frac of their span. sq_dev is its squared miss, var_coef the factor the Brownian variance
// is multiplied by, and err_var the location-error part. Example: times 0, 2, 10 give span 10,
// frac 0.2 and var_coef 10 * 0.2 * 0.8 = 1.6.
void DBBMM::segment_likelihood_precompute() {
  const int n = n_fixes;
  dt.assign(size_t(std::max(n - 1, 0)), 0.0);
  for (int i = 0; i + 1 < n; ++i) dt[i] = times[i + 1] - times[i];
  const size_t m = size_t(std::max(n - 2, 0));
  span.assign(m, 0.0);
  frac.assign(m, 0.0);
  predicted.assign(m, Vector2{});
  sq_dev.assign(m, 0.0);
  var_coef.assign(m, 0.0);
  err_var.assign(m, 0.0);
  for (size_t i = 0; i < m; ++i) {
    span[i] = times[i + 2] - times[i];
    // A zero span gives 0 / 0 = NaN here, and a single zero step gives frac 0 or 1. Either way
    // var_coef is not above 0, and segment_likelihood skips the triple.
    frac[i] = dt[i] / span[i];
    predicted[i].x = positions[i].x + frac[i] * (positions[i + 2].x - positions[i].x);
    predicted[i].y = positions[i].y + frac[i] * (positions[i + 2].y - positions[i].y);
    const double ex = positions[i + 1].x - predicted[i].x, ey = positions[i + 1].y - predicted[i].y;
    sq_dev[i] = ex * ex + ey * ey;
    var_coef[i] = span[i] * frac[i] * (1 - frac[i]);
    err_var[i] = location_error[i + 2] * location_error[i + 2] * frac[i] * frac[i] +
                 location_error[i] * location_error[i] * (1 - frac[i]) * (1 - frac[i]);
  }
  precomputed_ = true;
}

double DBBMM::segment_likelihood(double variance, int start, int end, double floor) const {
  if (variance < 0) throw std::invalid_argument("Variance may not be negative");
  // A negative start or end stands for the first fix or the track's end. end is exclusive, so the
  // last triple used ends at fix end - 1.
  if (start < 0) start = 0;
  if (end < 0) end = n_fixes;
  if (!precomputed_) throw std::logic_error("missing segment_likelihood_precompute");
  if (end - start < 3) return 0;
  double sum = 0;
  for (int i = start; i <= end - 3; i += 2) {
    // A triple with a step of zero duration carries no motion: its term would not depend on
    // the variance, and a range of such terms alone would leave the search at its bound.
    if (!(var_coef[i] > 0)) continue;
    const double s2 = variance * var_coef[i] + err_var[i];
    // Each term is the log of a two-dimensional normal density of the miss. Flooring the exponent
    // keeps exp from reaching 0 and the log from reaching -inf. Example: s2 1 and sq_dev 2 give e
    // -1 and a term of -1 - log(2 pi), about -2.84.
    const double e = std::max(-sq_dev[i] / (2 * s2), floor);
    sum += std::log(std::exp(e) * (1 / (s2 * 6.283185307179586)));
  }
  return sum;
}

int DBBMM::informative_triples(int start, int end) const {
  int count = 0;
  for (int i = std::max(start, 0); i <= end - 3 && i < int(var_coef.size()); i += 2) count += var_coef[i] > 0;
  return count;
}

// Golden-section search for the variance that minimises the negative log-likelihood within bounds.
// It returns that variance and its log-likelihood with the sign restored. With bounds 0 and 1e15,
// the first probes are at about 3.82e14 and 6.18e14.
std::pair<double, double> DBBMM::optimal_variance(std::pair<int, int> range, std::pair<double, double> bounds) const {
  constexpr double g = 0.61803399;
  auto F = [&](double v) { return -segment_likelihood(v, range.first, range.second, -300); };
  double a = bounds.first, b = bounds.second;
  const double d = g * (b - a);
  double x1 = b - d, x2 = a + d;
  double f1 = F(x1), f2 = F(x2);
  int updates = 0;
  // The search stops once the probes or their values differ by at most 3e-8, so a flat likelihood
  // ends it early. After 10000 updates it settles on the probes' midpoint.
  while (std::fabs(x2 - x1) > 3e-8 && std::fabs(f2 - f1) > 3e-8) {
    if (f1 > f2) {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + g * (b - a);
      f2 = F(x2);
    } else {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - g * (b - a);
      f1 = F(x1);
    }
    if (++updates == 10000) {
      std::cerr << "minimization did not converge, yielding avg best interval" << std::endl;
      x2 = (x1 + x2) / 2;
      f2 = F(x2);
      break;
    }
  }
  if (f2 > f1) return {x1, -f1};
  return {x2, -f2};
}

// Windows of windowSize fixes start every step fixes. A fix no window covers stays 0, and so does
// every fix when there are fewer fixes than windowSize.
std::vector<double> DBBMM::windowSplits(double margin, double windowSize, int step,
                                        BackgroundProgress* progress) const {
  const int n = n_fixes;
  const double N = n;
  std::vector<double> sums(size_t(std::max(n, 0)), 0.0);
  // Plain counts: a fix gets the mean of the window variances that cover it.
  std::vector<int> counts(sums.size(), 0);
  const double logN = std::log(N);
  const int m0 = int(margin);
  // windows is only the progress divisor, at least 1. Reports come every 1024 window starts and
  // run from 0 to 90 %, and occupancy reports the rest.
  const double windows = std::max(1.0, N - windowSize + 1);
  for (int s = 0; s < N - windowSize + 1; s += step) {
    if (progress && s % 1024 == 0) {
      if (progress->backgroundProgressCancelled()) throw BackgroundAbortedException();
      progress->backgroundProgressSetProgress(int(double(s) / windows * 90));
    }
    const double e = s + windowSize;
    const int f = int(e);
    // A window whose steps all lack duration has no variance to estimate.
    if (informative_triples(s, f) == 0) continue;
    const auto [vW, LW] = optimal_variance({s, f}, {0, 1e15});
    // The one-parameter criterion is log N - 2 LW. A split counts two parameters, 2 log N - 2 (LL
    // + LR), truncated to a whole number, and the lower criterion wins. Example: N 100 gives log N
    // of about 4.61.
    const double BW = logN - 2 * LW;
    bool found = false;
    double bestB = 0, bestL = 0, bestR = 0;
    int bestT = 0;
    // Breaks lie at offsets margin, margin + 2 and so on, below windowSize - margin. With 3 and 9,
    // as calculateAvgWinVar passes them, these are offsets 3 and 5. Each half must hold an
    // informative triple.
    if (windowSize - margin > m0) {
      for (int i = m0; i < windowSize - margin; i += 2) {
        const int t = s + i;
        if (informative_triples(s, t) == 0 || informative_triples(t + 1, f) == 0) continue;
        const auto [vL, LL] = optimal_variance({s, t}, {0, 1e15});
        const auto [vR, LR] = optimal_variance({t + 1, f}, {0, 1e15});
        const double B = std::trunc(2 * logN - 2 * (LL + LR));
        if (!found || B < bestB) {
          found = true;
          bestB = B;
          bestT = t;
          bestL = vL;
          bestR = vR;
        }
      }
    }
    if (found && BW > bestB) {
      // A split gives the left variance to fixes from s up to the break, and the right variance to
      // fixes after it up to f.
      for (int j = s; j < bestT; ++j) sums[j] += bestL, counts[j] += 1;
      for (int j = bestT + 1; j < f; ++j) sums[j] += bestR, counts[j] += 1;
    } else {
      for (int j = s; j < e; ++j) sums[j] += vW, counts[j] += 1;
    }
  }
  std::vector<double> out(sums.size(), 0.0);
  for (size_t j = 0; j < sums.size(); ++j)
    if (counts[j] > 0) out[j] = sums[j] / counts[j];
  return out;
}

namespace {
// The grid of a track: the projected box grown by an eighth on each side, 100 nodes on its
// longer side. Refuses tracks on which no grid of at least two nodes a side forms.
struct Grid {
  bounding_box box;
  int nx = 0, ny = 0;
};
// Example: a grown box 1000 by 300 gives 100 by 30 nodes. A shorter side under 2 % of the longer
// truncates to 1 node or 0 and is refused. A box of no width or height is refused too, and a
// square box takes the else branch with 100 by 100.
Grid gridFor(const std::vector<Vector2>& p, const std::string& name) {
  if (p.size() < 2)
    throw std::invalid_argument("track \"" + name + "\" has fewer than two fixes; the Brownian bridge needs at least two");
  Grid g;
  for (const Vector2& v : p) g.box.extend(v.x, v.y);
  const double w0 = g.box.xmax - g.box.xmin, h0 = g.box.ymax - g.box.ymin;
  // No extent at all: say so, rather than blame the proportions of the grid.
  if (w0 == 0 && h0 == 0) throw std::invalid_argument("all fixes lie at one position");
  g.box.xmin -= w0 / 8;
  g.box.xmax += w0 / 8;
  g.box.ymin -= h0 / 8;
  g.box.ymax += h0 / 8;
  const double w = g.box.xmax - g.box.xmin, h = g.box.ymax - g.box.ymin;
  if (w > h) {
    g.nx = 100;
    g.ny = int(h / w * 100);
  } else if (h > 0) {
    g.nx = int(w / h * 100);
    g.ny = 100;
  }
  if (!(w > 0 && h > 0) || g.nx < 2 || g.ny < 2)
    throw std::invalid_argument("track \"" + name +
                                "\" is too narrow for an occupancy grid (its shorter side is below 2 % of the longer)");
  return g;
}

// A track's fixes with a finite position, their projection (centred on their extent) and the
// index of each in the caller's list.
struct Prepared {
  std::vector<GpsData> fixes;
  std::vector<size_t> index;
  AzimuthalEquidistantProjection aep;
  std::vector<Vector2> p;
  bounding_box ll;
  size_t leftOut = 0;
};
// Fixes with a non-finite longitude or latitude are dropped. index maps each kept fix back to its
// input position, and leftOut counts the drops.
Prepared prepare(const std::vector<GpsData>& input) {
  Prepared t;
  t.fixes.reserve(input.size());
  t.index.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    const GpsData& f = input[i];
    if (!(std::isfinite(f.longitude) && std::isfinite(f.latitude))) continue;
    t.fixes.push_back(f);
    t.index.push_back(i);
    t.ll.extend(f.longitude, f.latitude);
  }
  t.leftOut = input.size() - t.fixes.size();
  t.aep = AzimuthalEquidistantProjection{(t.ll.xmin + t.ll.xmax) / 2, (t.ll.ymin + t.ll.ymax) / 2, 6370997.0};
  if (t.fixes.empty()) t.aep = AzimuthalEquidistantProjection{0, 0, 6370997.0};
  t.p.resize(t.fixes.size());
  for (size_t i = 0; i < t.fixes.size(); ++i) t.aep.forward(t.fixes[i].longitude, t.fixes[i].latitude, t.p[i].x, t.p[i].y);
  return t;
}

std::vector<GpsData> fixesOf(const EventSpace& track) {
  std::vector<GpsData> f(size_t(track.getNumEvents()));
  for (int i = 0; i < track.getNumEvents(); ++i) f[size_t(i)] = track.getEvent(i);
  return f;
}
}  // namespace

std::vector<double> DBBMMUtil::calculateAvgWinVarFromEventSpace(EventSpace* track) {
  return calculateAvgWinVar(fixesOf(*track), track->getGroupingName(), nullptr);
}

std::vector<double> DBBMMUtil::calculateAvgWinVar(const std::vector<GpsData>& input, const std::string& name,
                                                  BackgroundProgress* progress) {
  SU_TRACE("DBBMMUtil::calculateAvgWinVarFromEventSpace");
  const Prepared t = prepare(input);
  if (t.leftOut > 0)
    qWarning().noquote() << "Calculate DBBMM: grouping" << QString::fromStdString(name) << ": left out" << t.leftOut
                         << "of" << input.size() << "fixes without a finite position";
  DBBMM m;
  m.positions = t.p;
  // The grid is discarded here. The call refuses fewer than two fixes or a degenerate extent, so
  // front() and back() below have fixes.
  gridFor(m.positions, name);  // refuse what cannot be drawn before any work
  if (spaceuse::tracing()) {
    std::cerr << "points: " << t.fixes.size() << '\n'
              << "timeRange: " << t.fixes.front().timestamp << " " << t.fixes.back().timestamp << '\n'
              << "boundingBox: " << t.ll << '\n'
              << "boundingBox center: " << t.aep.lon0 << ", " << t.aep.lat0 << '\n';
  }
  const int64_t t0 = t.fixes.front().timestamp;
  m.times.resize(m.positions.size());
  long zeroSteps = 0;
  std::optional<TraceBuffer> positionTrace;  // a line per fix: buffered
  if (spaceuse::tracing()) positionTrace.emplace(15);
  for (size_t i = 0; i < t.fixes.size(); ++i) {
    // Milliseconds become minutes since the first kept fix: 90000 after t0 gives 1.5.
    m.times[i] = double(t.fixes[i].timestamp - t0) / 1000.0 / 60.0;
    // Times must not decrease. Equal times are allowed but counted, and the triples they touch
    // drop out of the likelihood.
    if (i > 0 && m.times[i] < m.times[i - 1]) throw std::logic_error("not sorted");
    if (i > 0) zeroSteps += m.times[i] == m.times[i - 1];
    if (positionTrace) positionTrace->line(m.positions[i].x, "; ", m.positions[i].y);
  }
  positionTrace.reset();
  if (t.fixes.back().timestamp == t0)
    throw std::invalid_argument("track \"" + name + "\" has all its fixes at one time, so no step has a duration");
  if (zeroSteps > 0)
    qWarning().noquote() << "Calculate DBBMM: grouping" << QString::fromStdString(name) << ": left out" << zeroSteps
                         << "of" << (t.fixes.size() - 1) << "steps of zero duration from the likelihood";
  m.n_fixes = int(m.positions.size());
  // Every fix gets a location error of 1 in projected units, so err_var depends on frac alone.
  m.location_error.assign(m.positions.size(), 1.0);
  m.segment_likelihood_precompute();
  const std::vector<double> kept = m.windowSplits(3, 9, 1, progress);
  if (t.leftOut == 0) return kept;
  // Left-out fixes get NaN, and kept fixes get their variance at their input position.
  std::vector<double> out(input.size(), std::numeric_limits<double>::quiet_NaN());
  for (size_t k = 0; k < kept.size(); ++k) out[t.index[k]] = kept[k];
  return out;
}

QRgb DBBMMUtil::rampColor(double v) {
  // Red is sqrt(v), green v cubed and blue sin(2 pi v), each clamped to 0..255, with alpha 192.
  // Example: v 0.25 gives 127, 3 and 255. v 1 gives 255, 255 and 0, because the tiny negative sine
  // is clamped.
  auto channel = [](double c) { return int(std::clamp(c * 255, 0.0, 255.0)); };
  return qRgba(channel(std::sqrt(v)), channel(v * v * v), channel(std::sin(2 * M_PI * v)), 192);
}

DBBMMOccupancy DBBMMUtil::occupancy(EventSpace* track, const std::vector<double>& variances) {
  return occupancy(fixesOf(*track), track->getGroupingName(), variances, nullptr);
}

DBBMMOccupancy DBBMMUtil::occupancy(const std::vector<GpsData>& input, const std::string& name,
                                    const std::vector<double>& allVariances, BackgroundProgress* progress) {
  // Variances are indexed like the input, one per fix or at least one per step. A kept fix whose
  // input index has no variance uses 0.
  if (allVariances.size() + 1 < input.size()) throw std::invalid_argument("fewer variances than steps");
  const Prepared t = prepare(input);
  const AzimuthalEquidistantProjection& aep = t.aep;
  const std::vector<Vector2>& p = t.p;
  const Grid g = gridFor(p, name);
  const size_t n = p.size();
  std::vector<double> variances(n, 0.0);
  for (size_t k = 0; k < n; ++k)
    if (t.index[k] < allVariances.size()) variances[k] = allVariances[t.index[k]];
  SU_TRACE(std::setprecision(15) << "llBounds: " << t.ll << "\nboundingBox center: " << aep.lon0
                                 << ", " << aep.lat0 << "\naepBounds: " << g.box << "\nxsize: " << g.nx
                                 << ", ysize: " << g.ny);
  const int nx = g.nx, ny = g.ny;
  const double width = g.box.xmax - g.box.xmin, height = g.box.ymax - g.box.ymin;
  std::vector<double> xs(nx), ys(ny);
  for (int i = 0; i < nx; ++i) xs[i] = g.box.xmin + double(i) / (nx - 1) * width;
  for (int j = 0; j < ny; ++j) ys[j] = g.box.ymin + double(j) / (ny - 1) * height;
  const double xRes = xs[1] - xs[0], yRes = ys[1] - ys[0];
  bounding_box ll;
  // The lon/lat extent is taken over every node, not just the corners, and rasterize draws its
  // image over that extent.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double lon, lat;
      aep.inverse(xs[i], ys[j], lon, lat);
      ll.extend(lon, lat);
    }
  SU_TRACE("xRes: " << xRes << "\nyRes: " << yRes);

  std::vector<double> grid(size_t(nx) * size_t(ny), 0.0);
  std::vector<double> gx(nx), gy(ny);
  for (size_t h = 0; h + 1 < n; ++h) {
    if (h % 1000 == 0) {
      SU_TRACE(int(double(h) / double(n - 1) * 100) << "%");
      if (progress) {
        if (progress->backgroundProgressCancelled()) throw BackgroundAbortedException();
        progress->backgroundProgressSetProgress(90 + int(double(h) / double(n - 1) * 10));
      }
    }
    // Each step uses its duration in minutes and the variance of its first fix, at ten points a =
    // 0, 1/9, ..., 1 along the line.
    const double T = double(t.fixes[h + 1].timestamp - t.fixes[h].timestamp) / 1000.0 / 60.0;
    const double sm2 = variances[h];
    for (int k = 0; k <= 9; ++k) {
      const double a = k / 9.0;
      const double mx = p[h].x + a * (p[h + 1].x - p[h].x), my = p[h].y + a * (p[h + 1].y - p[h].y);
      // This is the bridge variance plus the location error at both ends, 1 each. T 10, sm2 2 and
      // a 0.5 give 10 * 0.25 * 2 + 0.25 + 0.25 = 5.5. r cuts the blob at four standard deviations.
      const double s2 = T * a * (1 - a) * sm2 + (1 - a) * (1 - a) + a * a;
      const double r = 4 * std::sqrt(s2);
      const double cx0 = std::floor((mx - xs[0]) / xRes - r / xRes), cx1 = std::ceil((mx - xs[0]) / xRes + r / xRes);
      const double cy0 = std::floor((my - ys[0]) / yRes - r / yRes), cy1 = std::ceil((my - ys[0]) / yRes + r / yRes);
      // Clamped as doubles, so a blob far off or of huge variance cannot overflow an int.
      const int i0 = int(std::clamp(cx0, 0.0, double(nx - 1))), i1 = int(std::clamp(cx1, 0.0, double(nx - 1)));
      const int j0 = int(std::clamp(cy0, 0.0, double(ny - 1))), j1 = int(std::clamp(cy1, 0.0, double(ny - 1)));
      double norm, q;
      if (s2 > 1e-16) {
        norm = 1 / (6.283186 * s2);
        q = 2 * s2;
      } else {
        norm = 1591549255425512.0;
        q = 2e-16;
      }
      const double scale = norm * xRes * yRes;
      // The Gaussian separates: one exponential per column and per row of the window.
      for (int i = i0; i <= i1; ++i) gx[i] = std::exp(-(xs[i] - mx) * (xs[i] - mx) / q);
      for (int j = j0; j <= j1; ++j) gy[j] = std::exp(-(ys[j] - my) * (ys[j] - my) / q) * scale;
      for (int j = j0; j <= j1; ++j) {
        double* row = grid.data() + size_t(j) * nx;
        for (int i = i0; i <= i1; ++i) row[i] += gx[i] * gy[j];
      }
    }
  }
  double sum = 0;
  for (double v : grid) sum += v;
  // Dividing by the sum makes the grid total 1. max is the largest share, which rasterize uses to
  // scale the colours.
  if (!(sum > 0)) throw std::invalid_argument("no occupancy: variances too small for the grid");
  double mx = 0;
  for (double& v : grid) {
    v /= sum;
    mx = std::max(mx, v);
  }
  SU_TRACE("min: 0\nmax: " << mx);
  DBBMMOccupancy o;
  o.nx = nx;
  o.ny = ny;
  o.xs = std::move(xs);
  o.ys = std::move(ys);
  o.grid = std::move(grid);
  o.max = mx;
  o.nodeLonLat = ll;
  return o;
}

DBBMMRasterResult DBBMMUtil::rasterize(EventSpace* track, const std::vector<double>& variances) {
  return rasterize(fixesOf(*track), track->getGroupingName(), variances, nullptr);
}

DBBMMRasterResult DBBMMUtil::rasterize(const std::vector<GpsData>& fixes, const std::string& name,
                                       const std::vector<double>& variances, BackgroundProgress* progress) {
  const DBBMMOccupancy o = occupancy(fixes, name, variances, progress);
  // Calling prepare on the same fixes reproduces occupancy's projection centre, so pixels project
  // onto the same nodes.
  const AzimuthalEquidistantProjection aep = prepare(fixes).aep;
  const int nx = o.nx, ny = o.ny;
  const std::vector<double>& xs = o.xs;
  const std::vector<double>& ys = o.ys;
  const double xRes = xs[1] - xs[0], yRes = ys[1] - ys[0];
  const bounding_box& ll = o.nodeLonLat;
  DBBMMRasterResult result;
  bounding_box& b = result.bounds;
  b.extend(WebMercator::xFromLon(ll.xmin), WebMercator::yFromLat(ll.ymin));
  b.extend(WebMercator::xFromLon(ll.xmax), WebMercator::yFromLat(ll.ymax));
  SU_TRACE(std::setprecision(15) << "xyBounds: " << b << '\n' << b.xmin << " " << b.ymin << '\n' << b.xmax << " " << b.ymax);
  const double W = b.xmax - b.xmin, H = b.ymax - b.ymin;
  // The longer Web Mercator side gets 300 pixels: W 2000 and H 1000 give 300 by 150. The max with
  // 1 keeps a sliver non-empty.
  const int sizeX = W > H ? 300 : int(W / H * 300);
  const int sizeY = W > H ? int(H / W * 300) : 300;
  SU_TRACE("imageSizeX: " << sizeX << "\nimageSizeY: " << sizeY);
  result.image = std::make_unique<QImage>(std::max(sizeX, 1), std::max(sizeY, 1), QImage::Format_ARGB32);
  QImage& img = *result.image;
  std::vector<double> pxLon(img.width());
  for (int px = 0; px < img.width(); ++px)
    pxLon[px] = WebMercator::lonFromX(b.xmin + (sizeX > 1 ? double(px) / (sizeX - 1) : 0) * W);
  for (int py = 0; py < img.height(); ++py) {
    const double lat = WebMercator::latFromY(b.ymin + (sizeY > 1 ? double(py) / (sizeY - 1) : 0) * H);
    // Row py counts from the south while QImage rows count from the top, hence the flip.
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(img.height() - 1 - py));
    for (int px = 0; px < img.width(); ++px) {
      double x, y;
      aep.forward(pxLon[px], lat, x, y);
      // Adding 0.5 before truncation picks the nearest node.
      const double fi = (x - xs[0]) / xRes + 0.5, fj = (y - ys[0]) / yRes + 0.5;
      // Truncation toward zero: up to one node spacing before the first node still maps to it.
      if (!(fi > -1 && fi < nx && fj > -1 && fj < ny)) {
        line[px] = qRgba(0, 0, 0, 192);
        continue;
      }
      line[px] = rampColor(o.grid[size_t(int(fj)) * nx + size_t(int(fi))] / o.max);
    }
  }
  return result;
}
