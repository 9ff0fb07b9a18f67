/*
 * Draws a GeoTIFF file onto map tiles and loads it lazily. The metadata is read at the first
 * painted tile. The pixels are read only at the first tile that overlaps the raster. After that,
 * both are kept and reused for every later tile.
 */
#include "geodata/OverlayLayerGeoTiffImpl.h"

#include "geodata/GeoRasterTiles.h"
#include "geodata/GeoTiffMetadataReader.h"

#include <QString>

#include <iostream>
#include <stdexcept>

OverlayLayerGeoTiffImpl::OverlayLayerGeoTiffImpl(std::string path) : path_(std::move(path)) {}

OverlayLayerGeoTiffImpl::~OverlayLayerGeoTiffImpl() {
  std::cerr << "OverlayLayerGeoTiffImpl::~OverlayLayerGeoTiffImpl" << std::endl;
}

int OverlayLayerGeoTiffImpl::getMaxLevel() const { return 26; }

TileSource const& OverlayLayerGeoTiffImpl::getTileSource() const {
  throw std::logic_error("a GeoTIFF overlay has no tile source");
}

void OverlayLayerGeoTiffImpl::paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager&, int x, int y,
                                        int level) {
  const bounding_box tile = georaster::tileBox(x, y, level);
  if (!metadata_) {
    std::cerr << "load geoTiff metadata: " << path_ << std::endl;
    metadata_ = std::make_unique<GeoTiffMetadataReader>(path_);
  }
  bounding_box raster;
  // The origin is the top-left corner, so originY becomes ymax and the lower-right corner gives
  // xmax and ymin.
  raster.xmin = metadata_->originX;
  raster.ymax = metadata_->originY;
  raster.xmax = metadata_->lowerRightX;
  raster.ymin = metadata_->lowerRightY;
  if (!georaster::usable(raster)) return;
  // The comparisons are strict, so a tile that only touches the raster's edge is still drawn.
  if (raster.xmin > tile.xmax || raster.xmax < tile.xmin || raster.ymin > tile.ymax || raster.ymax < tile.ymin)
    return;
  if (!pixmap_) {
    std::cerr << "load geoTiff: " << path_ << std::endl;
    // Decoded once through Qt's image readers from the same path and reused for every later tile.
    pixmap_ = std::make_unique<QPixmap>(QString::fromStdString(path_));
    std::cerr << "loaded geoTiff" << std::endl;
  }
  georaster::drawTile(painter, px, py, *pixmap_, raster, tile);
}
