#include "geodata/GeoRasterTiles.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace georaster {

namespace {
constexpr double kHalfWorld = 20037508.34;
constexpr double kPi = 3.14159265358979323846;
double uToLon(double u) { return (u - 0.5) / (1.0 / (2 * kPi)) * (180.0 / kPi); }
double vToLat(double v) { return (2 * std::atan(std::exp(-(v - 0.5) * 2 * kPi)) - kPi / 2) * 180.0 / kPi; }
}  // namespace

double lonToMetres(double lon) { return lon * kHalfWorld / 180.0; }
double latToMetres(double lat) {
  return std::log(std::tan((90.0 + lat) * kPi / 360.0)) / (kPi / 180.0) * kHalfWorld / 180.0;
}

bounding_box tileBox(int x, int y, int level) {
  const double s = 1.0 / std::ldexp(1.0, level);
  bounding_box box;
  box.extend(lonToMetres(uToLon(x * s)), latToMetres(vToLat(y * s)));
  box.extend(lonToMetres(uToLon((x + 1) * s)), latToMetres(vToLat((y + 1) * s)));
  return box;
}

bool usable(bounding_box const& r) {
  return std::isfinite(r.xmin) && std::isfinite(r.xmax) && std::isfinite(r.ymin) && std::isfinite(r.ymax) &&
         r.xmax > r.xmin && r.ymax > r.ymin;
}

void drawTile(QPainter& painter, int64_t px, int64_t py, QPixmap const& pixmap, bounding_box const& raster,
              bounding_box const& tile) {
  // A raster without width or height has no pixels to place (and its fractions would divide
  // by zero).
  if (!usable(raster) || pixmap.isNull()) return;
  if (raster.xmin > tile.xmax || raster.xmax < tile.xmin || raster.ymin > tile.ymax || raster.ymax < tile.ymin)
    return;
  const double w = raster.xmax - raster.xmin;
  const double h = raster.ymax - raster.ymin;
  const double fx0 = (tile.xmin - raster.xmin) / w;
  const double fx1 = (tile.xmax - raster.xmin) / w;
  const double fyS = (tile.ymin - raster.ymin) / h;
  const double fyN = (tile.ymax - raster.ymin) / h;
  const double W = pixmap.width();
  const double H = pixmap.height();
  // Fractional image pixels: at deep zoom a tile covers less than one pixel of the raster,
  // which whole-pixel source rectangles would round away. The painter clips a source that
  // reaches beyond the image and shrinks the target to match.
  const QRectF source(W * fx0, H - H * fyN, W * (fx1 - fx0), H * (fyN - fyS));
  const QRectF target(double(px), double(py), 256.0, 256.0);
  painter.drawPixmap(target, pixmap, source);
}

}  // namespace georaster
