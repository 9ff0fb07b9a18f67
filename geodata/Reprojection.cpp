#include "geodata/Reprojection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
constexpr double kEarthRadius = 6378137.0;  // the web-Mercator sphere
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxLatitude = 85.05112878;
}  // namespace

double Reprojection::lonToMercatorX(double lon) { return kEarthRadius * lon * kPi / 180.0; }

double Reprojection::latToMercatorY(double lat) {
  return kEarthRadius * std::log(std::tan(kPi / 4 + lat * kPi / 360.0));
}

double Reprojection::mercatorYToLat(double y) { return std::atan(std::sinh(y / kEarthRadius)) * 180.0 / kPi; }

ReprojectionResult Reprojection::reproject(int sourceCode, const bounding_box& corners, const QImage& image,
                                           int destinationCode) {
  if (sourceCode != 4326 || destinationCode != 3857)
    throw std::invalid_argument("reprojection from EPSG:" + std::to_string(sourceCode) + " to EPSG:" +
                                std::to_string(destinationCode) + " is not supported");
  if (image.isNull() || image.width() < 1 || image.height() < 1) throw std::invalid_argument("reprojection: empty image");
  if (!(corners.xmax > corners.xmin) || !(corners.ymax > corners.ymin) || !std::isfinite(corners.xmin) ||
      !std::isfinite(corners.xmax) || !std::isfinite(corners.ymin) || !std::isfinite(corners.ymax))
    throw std::invalid_argument("reprojection: the raster's corners enclose no area");
  if (corners.ymin < -kMaxLatitude || corners.ymax > kMaxLatitude)
    throw std::invalid_argument("reprojection: latitudes beyond 85.05 degrees have no web-Mercator position");

  ReprojectionResult result;
  result.bounds.xmin = lonToMercatorX(corners.xmin);
  result.bounds.xmax = lonToMercatorX(corners.xmax);
  result.bounds.ymin = latToMercatorY(corners.ymin);
  result.bounds.ymax = latToMercatorY(corners.ymax);
  // Square pixels: the source's column width in metres sets the row height.
  const double pixelWidth = (result.bounds.xmax - result.bounds.xmin) / image.width();
  const double rowsExact = (result.bounds.ymax - result.bounds.ymin) / pixelWidth;
  if (!(rowsExact < maxRows)) throw std::invalid_argument("reprojection: the result would be too large to draw");
  const int rows = std::max(1, int(std::ceil(rowsExact - 1e-9)));
  const double rowHeight = (result.bounds.ymax - result.bounds.ymin) / rows;

  const QImage source = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  result.image = QImage(source.width(), rows, QImage::Format_ARGB32);
  if (result.image.isNull()) throw std::runtime_error("reprojection: out of memory");
  const double latSpan = corners.ymax - corners.ymin;
  const size_t rowBytes = size_t(source.width()) * 4;
  for (int r = 0; r < rows; ++r) {
    // The source row under this row's centre.
    const double lat = mercatorYToLat(result.bounds.ymax - (r + 0.5) * rowHeight);
    const int s = std::clamp(int(std::floor((corners.ymax - lat) / latSpan * source.height())), 0, source.height() - 1);
    std::memcpy(result.image.scanLine(r), source.constScanLine(s), rowBytes);
  }
  return result;
}
