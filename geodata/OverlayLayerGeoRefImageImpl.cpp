/*
 * Draws an in-memory pixmap onto map tiles through georaster::drawTile. A QImage copy of the
 * pixmap, made once in the constructor, serves per-pixel reads. The cursor text first asks the
 * optional elevation tile for its first variable and falls back to the pixel under the cursor. The
 * layer is not backed by a tile server, so getTileSource throws.
 */
#include "geodata/OverlayLayerGeoRefImageImpl.h"

#include "geodata/GeoRasterTiles.h"

#include <QColor>

#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>

OverlayLayerGeoRefImageImpl::OverlayLayerGeoRefImageImpl(QPixmap* pixmap, bounding_box const& bounds)
    : OverlayLayerGeoRefImageImpl(pixmap, bounds, nullptr) {}

// A null pixmap becomes an empty QPixmap, so pixmap_ is never null. image_ can read pixmap_ here
// because members are initialised in declaration order and pixmap_ is declared first.
OverlayLayerGeoRefImageImpl::OverlayLayerGeoRefImageImpl(QPixmap* pixmap, bounding_box const& bounds,
                                                         std::unique_ptr<IEnvDataTile> envTile)
    : pixmap_(pixmap ? pixmap : new QPixmap()), bounds_(bounds), envTile_(std::move(envTile)),
      image_(pixmap_->toImage()) {}

OverlayLayerGeoRefImageImpl::~OverlayLayerGeoRefImageImpl() {
  std::cerr << "OverlayLayerGeoRefImageImpl::~OverlayLayerGeoRefImageImpl" << std::endl;
}

int OverlayLayerGeoRefImageImpl::getMaxLevel() const { return 26; }

TileSource const& OverlayLayerGeoRefImageImpl::getTileSource() const {
  // Throws for any caller; nothing in this layer can answer this request.
  throw std::logic_error("an image overlay has no tile source");
}

void OverlayLayerGeoRefImageImpl::paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager&, int x, int y,
                                            int level) {
  // The tile's own box, derived from x, y and level, is passed to drawTile together with the whole
  // pixmap and its bounds.
  georaster::drawTile(painter, px, py, *pixmap_, bounds_, georaster::tileBox(x, y, level));
}

std::string OverlayLayerGeoRefImageImpl::getInfoForLonLat(double lon, double lat) {
  if (envTile_) {
    const std::vector<std::string>& names = envTile_->getVariables();
    // Only the first variable is consulted. hasData gates the lookup, so getData is called only
    // where the tile claims to have data.
    if (!names.empty() && envTile_->hasData(names[0], lon, lat)) {
      const double value = envTile_->getData(names[0], lon, lat);
      // NaN is the tile's own no-data marker, -99999 a position past its last sample: neither
      // is a height.
      if (std::isnan(value) || value == -99999) return names[0] + ": unknown here (the tile has no ground height)";
      std::ostringstream out;
      // The classic locale keeps the decimal point a '.' whatever the user's locale is.
      out.imbue(std::locale::classic());
      out << names[0] << ": " << value << " " << envTile_->getDataUnit(names[0]);
      return out.str();
    }
  }
  // The fractions below divide by the box's width and height, so an unusable box yields "" before
  // any arithmetic.
  if (!georaster::usable(bounds_)) return std::string();
  const double mx = georaster::lonToMetres(lon);
  const double my = georaster::latToMetres(lat);
  // Both ends are inclusive, so a cursor exactly on xmax or ymax still counts as over the image.
  if (!(bounds_.xmin <= mx && mx <= bounds_.xmax && bounds_.ymin <= my && my <= bounds_.ymax)) return std::string();
  // For example xmin 0 and xmax 1000 with mx 250 give fx 0.25, which gives px 100 on a
  // 400-pixel-wide image. py is taken from the top because the top row lies at ymax: fy 1 gives py
  // 0.
  const double fx = (mx - bounds_.xmin) / (bounds_.xmax - bounds_.xmin);
  const double fy = (my - bounds_.ymin) / (bounds_.ymax - bounds_.ymin);
  const int px = int(image_.width() * fx);
  const int py = int((1 - fy) * image_.height());
  // The east and south edges lie one pixel past the image: colour 0 there.
  const QColor c = image_.valid(px, py) ? QColor(image_.pixel(px, py)) : QColor(0, 0, 0);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "(info at x=" << px << ", y=" << py << ", r=" << c.red() << ", g=" << c.green() << ", b=" << c.blue() << ")";
  return out.str();
}
