/*
 * Helpers shared by the density estimators: they size rasters from the median step, project fixes
 * onto an azimuthal equidistant plane centred on their bounds, and grow the extent. They also drop
 * fixes without a finite position and turn a raster into a web-Mercator overlay image. doRaster
 * dispatches on settings.method to one of three runners, which call back into these helpers.
 * imageFromRaster works backwards from the image: it takes each pixel's web-Mercator position to
 * degrees, projects it forward and samples the nearest raster node.
 */
#include "spaceuse/KDEUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <QDebug>

#include "spaceuse/BoxFilterRunner.h"
#include "spaceuse/FFTKDERunner.h"
#include "spaceuse/ReachabilityRunner.h"
#include "spaceuse/SpaceUseTrace.h"
#include "spaceuse/StepStatistics.h"

RasterDimensions KDEUtil::estimateRasterDimensions(const std::vector<GpsData>& projected, double factor,
                                                   const bounding_box& box, long maxCells, int minCells) {
  // Same as the median variant, with the median step taken from the projected fixes here.
  return estimateRasterDimensionsFromMedian(EventSpaceStatistics::median_dist(projected), factor, box, maxCells,
                                            minCells);
}

RasterDimensions KDEUtil::estimateRasterDimensionsFromMedian(double median, double factor, const bounding_box& box,
                                                             long maxCells, int minCells) {
  // Below 4 cells even the 2 x 2 grid the loop bottoms out at would never fit, and the loop could
  // not end.
  if (maxCells < 4) throw std::invalid_argument("cell budget below 4");
  // Cells are at least 1 m, so a tiny or zero median cannot explode the grid.
  double cell = std::max(median * factor, 1.0);
  const double xspan = box.xmax - box.xmin;
  const double yspan = box.ymax - box.ymin;
  // minCells bounds only the first guess; inside the loop the floor is 2. Example: median 80 m,
  // factor 0.0625 gives 5 m cells, and a 2000 m x 1000 m box gives 400 x 250 = 100000 cells; with
  // maxCells 50000 the cell grows by 5 % per round until the product fits.
  int width = std::max(int(xspan / cell), minCells);
  int height = std::max(int(yspan / cell), minCells);
  while (double(width) * double(height) > double(maxCells)) {
    cell *= 1.05;
    width = std::max(int(xspan / cell), 2);
    height = std::max(int(yspan / cell), 2);
  }
  return {width, height, cell};
}

AzimuthalEquidistantProjection KDEUtil::projectionFor(const std::vector<GpsData>& fixes) {
  AzimuthalEquidistantProjection aep;
  // No fixes leave the projection's default centre.
  if (fixes.empty()) return aep;
  bounding_box ll;
  for (const GpsData& g : fixes) ll.extend(g.longitude, g.latitude);
  // The centre is the middle of the degree bounds, not the mean of the fixes.
  aep.lon0 = (ll.xmin + ll.xmax) / 2;
  aep.lat0 = (ll.ymin + ll.ymax) / 2;
  return aep;
}

std::vector<GpsData> KDEUtil::project(const std::vector<GpsData>& fixes, const AzimuthalEquidistantProjection& aep) {
  // The forward projection with the centre's sine and cosine computed once for all fixes.
  constexpr double kDeg = M_PI / 180.0;
  const double sp0 = std::sin(aep.lat0 * kDeg), cp0 = std::cos(aep.lat0 * kDeg);
  std::vector<GpsData> out(fixes.size());
  for (size_t i = 0; i < fixes.size(); ++i) {
    const double phi = fixes[i].latitude * kDeg, dl = (fixes[i].longitude - aep.lon0) * kDeg;
    const double sp = std::sin(phi), cp = std::cos(phi), sdl = std::sin(dl), cdl = std::cos(dl);
    // Clamped because rounding can push the cosine just past ±1, outside acos's domain.
    const double c = std::acos(std::clamp(sp0 * sp + cp0 * cp * cdl, -1.0, 1.0));
    // At the centre c = 0 and c / sin c would be 0/0; k = 0 maps the point to the origin.
    const double k = c == 0 ? 0 : c / std::sin(c);
    out[i].timestamp = fixes[i].timestamp;
    // The longitude and latitude fields carry projected x and y in metres from here on.
    out[i].longitude = aep.radius * k * cp * sdl;
    out[i].latitude = aep.radius * k * (cp0 * sp - sp0 * cp * cdl);
  }
  return out;
}

bounding_box KDEUtil::growExtent(const std::vector<GpsData>& projected, double marginPct) {
  bounding_box b;
  for (const GpsData& g : projected) b.extend(g.longitude, g.latitude);
  if (b.isEmpty()) return b;
  double xspan = b.xmax - b.xmin, yspan = b.ymax - b.ymin;
  // A raster needs a positive span on both axes: a line of fixes gets a square extent.
  if (xspan == 0 && yspan > 0) {
    const double cx = b.xmin;
    b.xmin = cx - yspan / 2;
    b.xmax = cx + yspan / 2;
    xspan = yspan;
  } else if (yspan == 0 && xspan > 0) {
    const double cy = b.ymin;
    b.ymin = cy - xspan / 2;
    b.ymax = cy + xspan / 2;
    yspan = xspan;
  }
  // The margin is split over both sides: 30 % of a 1000 m span moves each edge out by 150 m.
  const double mx = xspan * marginPct / 200.0, my = yspan * marginPct / 200.0;
  b.xmin -= mx;
  b.xmax += mx;
  b.ymin -= my;
  b.ymax += my;
  return b;
}

bounding_box KDEUtil::llBounds_fromAep(const Raster<double>& raster, const AzimuthalEquidistantProjection& aep) {
  bounding_box ll;
  // Every node is inverted, not just the corners, because the raster's straight edges are curves
  // in degrees and their extremes can lie between corners.
  for (int j = 0; j < raster.height(); ++j) {
    const double y = raster.ymin + j * raster.dy;
    for (int i = 0; i < raster.width(); ++i) {
      double lon, lat;
      aep.inverse(raster.xmin + i * raster.dx, y, lon, lat);
      ll.extend(lon, lat);
    }
  }
  return ll;
}

namespace {
int clampByte(double v) { return int(std::clamp(v, 0.0, 255.0)); }
}  // namespace

void KDEUtil::imageFromRaster(const Raster<double>& raster, AzimuthalEquidistantProjection aep, double backdrop,
                              bool contour, QImage& image, bounding_box& xy3857) {
  const bounding_box ll = llBounds_fromAep(raster, aep);
  bounding_box ext;
  // The image covers the web-Mercator box of the raster's degree bounds; pixels outside the raster
  // stay transparent.
  ext.extend(WebMercator::xFromLon(ll.xmin), WebMercator::yFromLat(ll.ymin));
  ext.extend(WebMercator::xFromLon(ll.xmax), WebMercator::yFromLat(ll.ymax));
  xy3857 = ext;

  const int W = raster.width(), H = raster.height();
  const double* values = raster.values.data();
  const size_t n = size_t(W) * size_t(H);
  // Min and max over all nodes normalise the heat map; a flat raster has range 0 and maps to t =
  // 0.
  double vmin = std::numeric_limits<double>::max(), vmax = -std::numeric_limits<double>::max();
  for (size_t k = 0; k < n; ++k) {
    vmin = std::min(vmin, values[k]);
    vmax = std::max(vmax, values[k]);
  }
  const double range = vmax - vmin;

  const int iw = image.width(), ih = image.height();
  // Longitude depends on the column only and latitude on the row only: their sines and
  // cosines are computed once per column and per row.
  constexpr double kDeg = M_PI / 180.0;
  const double sp0 = std::sin(aep.lat0 * kDeg), cp0 = std::cos(aep.lat0 * kDeg);
  std::vector<double> sdl(iw), cdl(iw);
  for (int x = 0; x < iw; ++x) {
    // Dividing by iw - 1 puts the first and last columns on the box's edges.
    const double X = ext.xmin + double(x) / (iw - 1) * (ext.xmax - ext.xmin);
    const double dl = (WebMercator::lonFromX(X) - aep.lon0) * kDeg;
    sdl[x] = std::sin(dl);
    cdl[x] = std::cos(dl);
  }
  std::vector<double> sp(ih), cp(ih);
  for (int i = 0; i < ih; ++i) {
    const double Y = ext.ymin + double(i) / (ih - 1) * (ext.ymax - ext.ymin);
    const double phi = WebMercator::latFromY(Y) * kDeg;
    sp[i] = std::sin(phi);
    cp[i] = std::cos(phi);
  }

  // ab is the backdrop's alpha, up to 192/255 and cut to whole 8-bit steps; cb is its colour,
  // black for a positive backdrop and white for a negative one.
  const double ab = double(int(192 * std::fabs(backdrop))) / 255.0;
  const double cb = backdrop >= 0 ? 0.0 : 1.0;
  for (int i = 0; i < ih; ++i) {
    // Image rows run top down while Y runs up, so row i is written from the bottom.
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(ih - 1 - i));
    for (int x = 0; x < iw; ++x) {
      line[x] = qRgba(0, 0, 0, 0);
      const double cosc = std::clamp(sp0 * sp[i] + cp0 * cp[i] * cdl[x], -1.0, 1.0);
      const double c = std::acos(cosc);
      const double k = c == 0 ? 0 : c / std::sin(c);
      const double px = aep.radius * k * cp[i] * sdl[x];
      const double py = aep.radius * k * (cp0 * sp[i] - sp0 * cp[i] * cdl[x]);
      // Adding 0.5 before truncation picks the nearest node, since nodes lie on the edges; fc in
      // [0, W) covers positions up to half a node beyond nodes 0 and W - 1.
      const double fc = (px - raster.xmin) / raster.dx + 0.5;
      const double fr = (py - raster.ymin) / raster.dy + 0.5;
      // Checked as doubles first: a far-off pixel must not overflow the conversion.
      if (!(fc >= 0 && fc < W && fr >= 0 && fr < H)) continue;
      const int col = int(fc), row = int(fr);
      const double v = values[size_t(col) + size_t(row) * size_t(W)];
      double t;
      if (contour)
        t = v;  // already a likelihood level
      else
        t = range > 0 ? (v - vmin) / range : 0.0;
      if (t > 1) t = 1;
      // The negated test also turns a NaN value into 0.
      if (!(t > 0)) t = 0;
      double r, g, b;
      if (contour) {
        r = 0;
        g = 0;
        b = int(255 * t);
      } else {
        r = clampByte(255 * std::sqrt(t));
        g = clampByte(255 * t * t * t);
        b = clampByte(255 * std::sin(2 * M_PI * t));
      }
      // af is the data layer's alpha; a = af + ab(1 - af) is that layer over the backdrop, and mix
      // gives the matching unpremultiplied colour. Example: t = 1 with no backdrop gives a = af =
      // 192/255 and the ramp colour unchanged.
      const double af = double(int(192 * std::sqrt(t))) / 255.0;
      const double a = ab * (1 - af) + af;
      // With no backdrop, t = 0 leaves the pixel fully transparent.
      if (a <= 0) continue;
      auto mix = [&](double cf) { return std::clamp((cf / 255.0 * af + cb * ab * (1 - af)) / a, 0.0, 1.0); };
      line[x] = qRgba(int(std::lround(mix(r) * 255)), int(std::lround(mix(g) * 255)), int(std::lround(mix(b) * 255)),
                      int(std::lround(std::clamp(a, 0.0, 1.0) * 255)));
    }
  }
}

KernelRasterResult KDEUtil::doRaster(const std::vector<GpsData>& fixes, KDESettings& settings,
                                     const std::vector<size_t>& trackStarts) {
  // The method codes follow KDESettings::method; any other value throws.
  switch (settings.method) {
    case 0: return BoxFilterRunner::startSuggestedDefaults(fixes, settings);
    case 1: return FFTKDERunner::startSuggestedDefaults(fixes, settings);
    case 2: return ReachabilityRunner::startSuggestedDefaults(fixes, settings, nullptr, trackStarts);
    default: throw std::logic_error("Unknown kde method");
  }
}

size_t KDEUtil::countNonFinite(const std::vector<GpsData>& fixes) {
  size_t n = 0;
  // The bool adds as 0 or 1.
  for (const GpsData& f : fixes) n += !(std::isfinite(f.longitude) && std::isfinite(f.latitude));
  return n;
}

std::vector<GpsData> KDEUtil::finiteFixes(const std::vector<GpsData>& fixes, const char* estimate,
                                          std::vector<size_t>* trackStarts) {
  std::vector<GpsData> kept;
  kept.reserve(fixes.size());
  std::vector<size_t> starts;
  size_t nextTrack = 0;
  for (size_t i = 0; i < fixes.size(); ++i) {
    bool newTrack = false;
    // trackStarts is walked in ascending order; each start at or before i marks fix i as beginning
    // a track at the current kept index.
    while (trackStarts && nextTrack < trackStarts->size() && (*trackStarts)[nextTrack] <= i) {
      newTrack = true;
      ++nextTrack;
    }
    if (newTrack) starts.push_back(kept.size());
    const GpsData& f = fixes[i];
    if (std::isfinite(f.longitude) && std::isfinite(f.latitude)) kept.push_back(f);
  }
  if (trackStarts) {
    // A track whose fixes were all left out would start where the next one does.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    while (!starts.empty() && starts.back() >= kept.size()) starts.pop_back();
    *trackStarts = std::move(starts);
  }
  const size_t left = fixes.size() - kept.size();
  if (left > 0)
    qWarning().noquote() << QString::fromUtf8(estimate) << ": left out" << left << "of" << fixes.size()
                         << "fixes without a finite position";
  return kept;
}

void KDEUtil::requireTwoPositions(const std::vector<GpsData>& fixes) {
  if (fixes.empty()) throw std::out_of_range("no fix with a finite position");
  // Returns at the first fix that differs from the first one; reaching the end means all positions
  // are equal.
  for (const GpsData& f : fixes)
    if (f.longitude != fixes.front().longitude || f.latitude != fixes.front().latitude) return;
  throw std::out_of_range("all fixes lie at one position");
}
