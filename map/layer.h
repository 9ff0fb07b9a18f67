#pragma once
// Map layers: everything the map draws is a layer. Tiled layers (base maps, image overlays)
// share the tile loop of TiledLayer::paintTiled; pick layers tell which track points lie
// under a world pixel; a rectangle-selection handler receives the map's box selections.
#include "model/bounding_box.h"
#include "map/mercator_projection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPainter;
class TileSource;
class tile_manager;

class layer {
 public:
  virtual ~layer();
  // Draws the layer; (x, y) is the world pixel of the painter's top-left corner at the
  // projection's level. The map widget passes a null image.
  virtual void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x,
                     int64_t y) = 0;
  virtual bool isTiled() const;
  // The deepest level the layer can show; -1 means no limit of its own.
  virtual int getMaxLevel() const;
  virtual void paintTiled(QPainter& painter, tile_manager& tiles, tiled_window const& window, tiled_env const& env);
  // The map draws the layer when its category is enabled; "*" is always drawn.
  virtual std::string getCategory() const;
};

// A layer drawn as 256-pixel web-Mercator tiles.
class TiledLayer : public layer {
 public:
  ~TiledLayer() override;
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x,
             int64_t y) override;
  bool isTiled() const override;
  int getMaxLevel() const override = 0;
  // Calls beforePaintTiles, then paintTile for every visible tile (columns wrap around the
  // world, rows outside it are skipped), then afterPaintTiles.
  void paintTiled(QPainter& painter, tile_manager& tiles, tiled_window const& window, tiled_env const& env) override;

  virtual TileSource const& getTileSource() const = 0;
  // Draws tile (x, y) of `level` with its top-left corner at widget pixel (px, py).
  virtual void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y,
                         int level) = 0;
  virtual void beforePaintTiles(QPainter& painter);
  // Legends are drawn here, over the tiles.
  virtual void afterPaintTiles(QPainter& painter);
};

// Points picked on the map: four parallel lists, one entry per point.
struct PickState {
  std::vector<int64_t> timestamps;  // ms since 1970 UTC
  std::vector<double> longitudes;
  std::vector<double> latitudes;
  std::vector<std::string> groupingNames;
};

// A track that can be followed while dragging.
class IPickObject {
 public:
  virtual ~IPickObject();
  // The point of the track closest to world pixel (x, y), interpolated between fixes. A track
  // without points leaves timestamp at 0 and distanceSquared at the largest finite double.
  virtual void findClosestPoint(int64_t x, int64_t y, mercator_projection const& projection, double& distanceSquared,
                                int64_t& timestamp, double& px, double& py) = 0;
};

// One pick object per track near the press point, in the order the pick layers found them.
struct DragStartPickState {
  std::vector<std::unique_ptr<IPickObject>> objects;
};

class PickLayer {
 public:
  virtual ~PickLayer();
  virtual void pick(mercator_projection const& projection, int64_t x, int64_t y, PickState& state) = 0;
  virtual void pick(mercator_projection const& projection, int64_t x, int64_t y, DragStartPickState& state) = 0;
};

// How a rectangle selection becomes time ranges (the handler decides); the map starts with 1.
enum MapSelectionPolicy : int {};
// 0: a drag with Shift (replace), 1: a drag with Shift and Control (add).
enum MapSelectionType : int {};

class IRectangleSelectionHandler {
 public:
  virtual ~IRectangleSelectionHandler();
  // `box` is geographic: x is the longitude, y the latitude.
  virtual void select(bounding_box const& box, MapSelectionPolicy policy, MapSelectionType type) = 0;
};

// A base-layer overlay that describes the picture under a geographic point (a geo-referenced
// image: pixel and colour, or a height); the map's hover shows the text in its info label.
class ILonLatInfo {
 public:
  virtual ~ILonLatInfo();
  virtual std::string getInfoForLonLat(double lon, double lat) = 0;
};
