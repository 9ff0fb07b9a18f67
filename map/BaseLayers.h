#pragma once
// Base layers whose tiles are pictures: OpenStreetMap, Blue Marble, the monthly Blue Marble
// (two months blended by the time hub's current time) and Azure Maps.
#include "map/TileSources.h"
#include "map/layer.h"
#include "map/tile_manager.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class IStudyTimeControl;

// The two calendar months around a time and how far it lies between their first days:
// t0 is the first of the time's month 00:00 UTC, t1 the first of the next month, and
// w = (now - t0) / (t1 - t0) in [0, 1). Months are 1 .. 12 (December is followed by 1).
struct MonthBlend {
  int64_t t0 = 0;
  int64_t t1 = 0;
  int monthA = 1;
  int monthB = 2;
  double w = 0;

  static MonthBlend at(int64_t now);
};

// A 256 x 256 RGB32 image: each channel the integer part of the single-precision
// b * w + a * (1 - w). Pictures of another size are scaled to the tile first.
QImage blendTilePictures(QImage const& a, QImage const& b, double w);

// Tile pictures made for one current time: any other time empties it.
class TimeTileCache {
 public:
  // Empties the cache (logging its old size) when `now` is not the time of its images.
  void renew(int64_t now);
  QImage const* find(std::string const& name) const;
  QImage const& store(std::string const& name, QImage image);
  std::size_t size() const { return images_.size(); }
  static constexpr std::size_t kMaxImages = 512;

 private:
  int64_t time_ = 0;
  std::map<std::string, QImage> images_;
};

// Draws the tile's picture, if it has one, with its top-left corner at (px, py).
void drawTilePicture(QPainter& painter, int64_t px, int64_t py, tile_image const* image);

// A base layer that draws the stored picture of each tile of its source (the placeholder
// until the tile is ready).
template <class Source>
class PictureBaseLayer : public TiledLayer {
 public:
  template <class... Args>
  explicit PictureBaseLayer(Args&&... args) : source_(std::forward<Args>(args)...) {}
  TileSource const& getTileSource() const override { return source_; }
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override {
    drawTilePicture(painter, px, py, tiles.get_tile(source_, x, y, level, 0));
  }

 protected:
  Source source_;
};

class BaseLayerOSMImpl : public PictureBaseLayer<TileSourceOSMImpl> {
 public:
  explicit BaseLayerOSMImpl(std::string mapName, TileServer server = TileServer::osm());
  int getMaxLevel() const override;
};

class BaseLayerBmngImpl : public PictureBaseLayer<TileSourceBmngImpl> {
 public:
  explicit BaseLayerBmngImpl(std::string mapName, TileServer server = TileServer::webService());
  int getMaxLevel() const override;
};

// The tiles of the two months around the current time, blended (while a tile loads, its
// placeholder takes part). A blend is kept until the time or either picture changes.
class BaseLayerBmngFullImpl : public TiledLayer {
 public:
  BaseLayerBmngFullImpl(IStudyTimeControl const& time, std::string mapName,
                        TileServer server = TileServer::webService());
  int getMaxLevel() const override;
  TileSource const& getTileSource() const override;
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override;

 private:
  IStudyTimeControl const& time_;
  TileSourceBmngFullImpl source_;
  TimeTileCache blends_;
};

class BaseLayerAzureMapsImpl : public PictureBaseLayer<TileSourceAzureMapsImpl> {
 public:
  explicit BaseLayerAzureMapsImpl(AzureMapsTileSet tileSet, TileServer server = TileServer::azureMaps());
  int getMaxLevel() const override;  // the tile set's

 private:
  AzureMapsTileSet tileSet_;
};
