#include "geodata/Reprojection.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kHalfCircumference = 20037508.34;
constexpr double kPi = 3.141592653589793;
constexpr double kDegree = 0.017453292519943295;
constexpr int kLongSide = 3601;

std::string text(const Corners& c) {
  std::ostringstream out;
  out << "( ul=(" << c.ul.x << ", " << c.ul.y << "), ll=(" << c.ll.x << ", " << c.ll.y << "), ur=(" << c.ur.x << ", "
      << c.ur.y << "), lr=(" << c.lr.x << ", " << c.lr.y << "))";
  return out.str();
}

std::string text(const bounding_box& b) {
  std::ostringstream out;
  if (b.isEmpty())
    out << "[bounding_box, empty]";
  else
    out << "[bounding_box, xmin=" << b.xmin << ", ymin=" << b.ymin << ", xmax=" << b.xmax << ", ymax=" << b.ymax << "]";
  return out.str();
}

bounding_box boxOf(const Corners& c) {
  bounding_box b;
  for (const Corners::Point& p : {c.ul, c.ll, c.ur, c.lr}) b.extend(p.x, p.y);
  return b;
}

void trace(const char* label, const Corners& c) {
  std::cerr << label << text(c) << std::endl
            << " upper dist: " << (c.ur.x - c.ul.x) << std::endl
            << " lower dist: " << (c.lr.x - c.ll.x) << std::endl;
}

// Web Mercator ends at +-85.05112878 degrees: nearer the poles the northing is infinite, and a
// raster reaching them would get infinite bounds and an empty image.
constexpr double kMercatorLatitudeLimit = 85.05112878;

Corners::Point toMercator(const Corners::Point& p) {
  const double lat = std::max(-kMercatorLatitudeLimit, std::min(kMercatorLatitudeLimit, p.y));
  return {kHalfCircumference * p.x / 180,
          std::log(std::tan((90 + lat) * kPi / 360)) / kDegree * kHalfCircumference / 180};
}

// A position truncated toward zero to an index into n cells, or -1 outside (NaN included).
int cell(double position, int n) {
  if (!(position > -1) || !(position < n)) return -1;
  return int(position);
}

}  // namespace

std::unique_ptr<ReprojectionResult> Reprojection::reproject(int srcProjectionType, const Corners& corners,
                                                            const QImage* image, int destProjectionType) {
  if (srcProjectionType != 4326) throw std::invalid_argument("expected srcProjectionType 4326");
  if (destProjectionType != 3857) throw std::invalid_argument("expected destProjectionType 3857");
  const int srcW = image ? image->width() : 0, srcH = image ? image->height() : 0;
  trace("corners lon/lat: ", corners);
  const bounding_box geo = boxOf(corners);
  std::cerr << "bounds lon/lat: " << text(geo) << std::endl;
  // Past a pole the northing is NaN; NaN or a box without area would size the image by an
  // undefined integer conversion.
  for (const Corners::Point& p : {corners.ul, corners.ll, corners.ur, corners.lr})
    if (!(std::fabs(p.x) <= 181.0 && std::fabs(p.y) <= 90.0))
      throw std::invalid_argument("the raster's corners " + text(corners) + " are not on the world");

  // A raster wholly beyond the Mercator latitudes would be squeezed to a line of no height.
  if (geo.ymin >= kMercatorLatitudeLimit || geo.ymax <= -kMercatorLatitudeLimit)
    throw std::invalid_argument("the raster lies outside the map's latitudes (\u00b185.05\u00b0)");

  auto result = std::make_unique<ReprojectionResult>();
  result->corners = {toMercator(corners.ul), toMercator(corners.ll), toMercator(corners.ur), toMercator(corners.lr)};
  trace("corners 3857: ", result->corners);
  result->bounds = boxOf(result->corners);
  std::cerr << "bounds 3857: " << text(result->bounds) << std::endl;
  const double dx = result->bounds.xmax - result->bounds.xmin, dy = result->bounds.ymax - result->bounds.ymin;
  if (!(std::isfinite(dx) && std::isfinite(dy) && (dx > 0 || dy > 0)))
    throw std::invalid_argument("the raster's corners " + text(corners) + " have no web-Mercator extent");
  int W = 0, H = 0;
  if (dx > dy) {
    W = kLongSide;
    H = int(dy / dx * kLongSide);
  } else {
    H = kLongSide;
    W = int(dx / dy * kLongSide);
  }
  std::cerr << "dest width: " << W << std::endl << "dest height: " << H << std::endl;
  // A raster that reaches only a sliver into the map (0..90 E, 85.05..89 N) would be an image
  // of no rows: refused like one wholly beyond the map.
  if (W < 1 || H < 1)
    throw std::invalid_argument("the raster's part inside the map's latitudes (\u00b185.05\u00b0) is thinner than "
                                "one pixel of the reprojected image (" +
                                std::to_string(W) + " x " + std::to_string(H) + " pixels)");

  result->image = std::make_unique<QImage>(std::max(W, 0), std::max(H, 0), QImage::Format_RGBA8888);
  QImage& out = *result->image;
  out.fill(Qt::white);
  if (out.isNull() || srcW == 0 || srcH == 0) return result;

  const QImage source = image->convertToFormat(QImage::Format_RGBA8888);
  // The source column of every output column (the same on every row).
  std::vector<int> columns(size_t(out.width()));
  for (int j = 0; j < out.width(); ++j)
    columns[size_t(j)] =
        cell(((double(j) / (W - 1) * dx + result->bounds.xmin) * 180 / kHalfCircumference - geo.xmin) /
                 (geo.xmax - geo.xmin) * (srcW - 1),
             srcW);
  for (int i = 0; i < out.height(); ++i) {
    // Row 0 is the northern edge, as in the source: the northing is counted from the top, so
    // each row takes the latitude it is drawn at.
    const double y = result->bounds.ymax - double(i) / (H - 1) * dy;
    const double latitude = std::atan(std::exp(kPi * y / kHalfCircumference)) * 360 / kPi - 90;
    const int r = cell((geo.ymax - latitude) / (geo.ymax - geo.ymin) * (srcH - 1), srcH);
    if (r < 0) continue;
    const uint32_t* from = reinterpret_cast<const uint32_t*>(source.constScanLine(r));
    uint32_t* to = reinterpret_cast<uint32_t*>(out.scanLine(i));
    for (int j = 0; j < out.width(); ++j)
      if (columns[size_t(j)] >= 0) to[j] = from[columns[size_t(j)]];
  }
  return result;
}
