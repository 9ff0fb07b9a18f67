#pragma once
// A GeoTIFF file in web-Mercator metres (EPSG:3857) drawn over the base layer as map tiles;
// its metadata and its pixels (decoded by Qt's image readers) are read at the first tile that
// needs them.
#include "map/layer.h"

#include <QPixmap>

#include <memory>
#include <string>

class GeoTiffMetadataReader;

class OverlayLayerGeoTiffImpl : public TiledLayer {
 public:
  explicit OverlayLayerGeoTiffImpl(std::string path);
  ~OverlayLayerGeoTiffImpl() override;

  int getMaxLevel() const override;
  TileSource const& getTileSource() const override;
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override;

 private:
  std::string path_;
  std::unique_ptr<GeoTiffMetadataReader> metadata_;
  std::unique_ptr<QPixmap> pixmap_;
};
