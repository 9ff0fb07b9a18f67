#pragma once
// An image made or reprojected by the program, with its web-Mercator bounds, drawn over the
// base layer as map tiles. Over the image the cursor text tells the elevation of an attached
// elevation tile, or else the pixel and its colour.
#include "geodata/IEnvDataTile.h"
#include "model/bounding_box.h"
#include "map/layer.h"

#include <QImage>
#include <QPixmap>

#include <memory>
#include <string>

class OverlayLayerGeoRefImageImpl : public TiledLayer, public ILonLatInfo {
 public:
  // Takes ownership of the pixmap (and of the elevation tile); `bounds` in EPSG:3857 metres,
  // the image's top row at ymax.
  OverlayLayerGeoRefImageImpl(QPixmap* pixmap, bounding_box const& bounds);
  OverlayLayerGeoRefImageImpl(QPixmap* pixmap, bounding_box const& bounds, std::unique_ptr<IEnvDataTile> envTile);
  ~OverlayLayerGeoRefImageImpl() override;

  int getMaxLevel() const override;
  TileSource const& getTileSource() const override;
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override;

  // "<variable>: <value> <unit>" inside the elevation tile ("<variable>: unknown here (the tile
  // has no ground height)" where it holds none), "(info at x=.., y=.., r=.., g=.., b=..)"
  // elsewhere over the image, "" outside both.
  std::string getInfoForLonLat(double lon, double lat) override;

  bounding_box const& getBounds() const { return bounds_; }

 private:
  std::unique_ptr<QPixmap> pixmap_;
  bounding_box bounds_;
  std::unique_ptr<IEnvDataTile> envTile_;
  QImage image_;
};
