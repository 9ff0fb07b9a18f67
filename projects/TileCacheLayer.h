#pragma once
// Draws a cloud scene's pre-rendered tile data on the map: per map tile, the pixels and points
// of the shown groupings in their sensor colours, rendered once into a 256 x 256 image and
// kept in a bounded cache until the shown groupings or their colours change.
#include <QColor>
#include <QImage>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map/layer.h"
#include "projects/TileCacheData.h"

class IStudies;
class tile_manager;

class TileCacheLayer : public TiledLayer {
 public:
  static constexpr size_t kDefaultImageCacheBytes = size_t(128) << 20;
  // Tile data one paint may read and draw, every byte read or drawn inside it counted: once it
  // has, the tiles not rendered yet are left for the next paint, which the layer asks for, so
  // the window keeps answering while a large scene is read in. A tile whose rendering needs
  // more (its query reads several large tiles) is rendered over several paints.
  static constexpr int64_t kDefaultPaintReadBytes = int64_t(32) << 20;

  TileCacheLayer(tile_cache_ns::TileCacheData* data, IStudies* studies);
  ~TileCacheLayer() override;

  int getMaxLevel() const override { return 22; }
  std::string getCategory() const override { return "tilecache"; }
  TileSource const& getTileSource() const override;
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override;
  void beforePaintTiles(QPainter& painter) override;
  void afterPaintTiles(QPainter& painter) override;

  // The image of a tile as painted (rendered now, without the paint's bound, when it is not
  // cached).
  QImage renderTile(int x, int y, int level);
  void setImageCacheBytes(size_t bytes) { imageLimit_ = bytes; }
  void setPaintReadBytes(int64_t bytes) { paintReadLimit_ = bytes; }
  // Tiles the last paint left for the next one.
  int deferredTiles() const { return deferred_; }
  size_t cachedImages() const { return images_.size(); }
  int invalidations() const { return invalidations_; }

 private:
  struct Render;
  void refreshKeys();
  void evictImages();
  std::unique_ptr<Render> startRender(const tile_cache_ns::TileId& id);
  // Reads and draws what `budget` bytes allow (no bound when negative); true once the image is
  // whole. With `fresh` (the paint has spent nothing yet) at least one tile is read or one
  // element drawn, so a render larger than the bound still goes on.
  bool advance(Render& render, int64_t budget, bool fresh);
  QImage keep(const tile_cache_ns::TileId& id, const QImage& image);

  tile_cache_ns::TileCacheData* data_;
  IStudies* studies_;
  std::set<std::string> keys_;
  std::vector<QColor> colors_;
  std::map<std::string, QColor> colorOfKey_;
  struct CachedImage {
    QImage image;
    std::list<tile_cache_ns::TileId>::iterator lru;
  };
  std::map<tile_cache_ns::TileId, CachedImage> images_;
  std::list<tile_cache_ns::TileId> lru_;
  size_t imageLimit_ = kDefaultImageCacheBytes;
  int invalidations_ = 0;
  bool reported_ = false;
  int64_t paintReadLimit_ = kDefaultPaintReadBytes;
  int64_t readAtPaintStart_ = -1;  // -1 outside a paint
  int64_t drawn_ = 0;              // bytes of tile data drawn so far
  int64_t drawnAtPaintStart_ = 0;
  int deferred_ = 0;
  tile_manager* tiles_ = nullptr;
  // The render a paint's bound cut short, with the tiles its query read pinned; it goes on in
  // the next paint, or is dropped when a paint passes it by or the shown groupings change.
  std::unique_ptr<Render> pending_;
  bool pendingTouched_ = false;
  bool paintStopped_ = false;  // a render of this paint stopped at the bound
};
