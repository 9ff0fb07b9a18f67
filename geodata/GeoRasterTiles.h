#pragma once
// The map tiles of a geo-referenced raster: a tile's box in EPSG:3857 metres and the part of a
// raster image drawn into one 256 x 256 tile.
#include "model/bounding_box.h"

#include <cstdint>

class QPainter;
class QPixmap;

namespace georaster {

// Metres of a longitude and of a latitude (degrees) in web Mercator.
double lonToMetres(double lon);
double latToMetres(double lat);
// The box of tile (x, y) of `level` in metres: xmin west, ymin south.
bounding_box tileBox(int x, int y, int level);
// Whether the raster box (metres) is worth drawing: finite, with width and height.
bool usable(bounding_box const& raster);
// Draws the part of `pixmap` (spanning `raster`) that tile `tile` covers into the 256 x 256
// square at (px, py). Tiles wholly outside the raster are skipped; touching ones are drawn.
void drawTile(QPainter& painter, int64_t px, int64_t py, QPixmap const& pixmap, bounding_box const& raster,
              bounding_box const& tile);

}  // namespace georaster
