/*
 * Default behaviour of the layer interfaces and the tile loop that tiled layers share. A plain
 * layer is untiled, has no level limit of its own and belongs to category "*". A tiled layer draws
 * nothing through paint and everything through paintTiled.
 */
#include "map/layer.h"

layer::~layer() = default;
bool layer::isTiled() const { return false; }
int layer::getMaxLevel() const { return -1; }
void layer::paintTiled(QPainter&, tile_manager&, tiled_window const&, tiled_env const&) {}
std::string layer::getCategory() const { return "*"; }

TiledLayer::~TiledLayer() = default;
void TiledLayer::paint(QPainter&, QImage*, mercator_projection const&, int64_t, int64_t) {}
bool TiledLayer::isTiled() const { return true; }
void TiledLayer::beforePaintTiles(QPainter&) {}
void TiledLayer::afterPaintTiles(QPainter&) {}

void TiledLayer::paintTiled(QPainter& painter, tile_manager& tiles, tiled_window const& window, tiled_env const& env) {
  const int64_t t = env.tile_size;
  const int level = env.level;
  beforePaintTiles(painter);
  // Levels outside 0 to 62 skip the loop, so 1 << level cannot overflow int64_t; the before and
  // after hooks run either way.
  if (level >= 0 && level < 63) {
    const int64_t n = int64_t(1) << level;
    for (int64_t i = window.x1; i <= window.x2; ++i) {
      // The world repeats east and west.
      int64_t c = i % n;
      if (c < 0)
        c += n;
      for (int64_t j = window.y1; j <= window.y2; ++j) {
        if (j < 0 || j >= n)
          continue;  // nothing north or south of the world
        // Column i lies t * (i - x1) past the window's first tile, which starts t * x1 - window.x
        // from the painter's left; with t = 256, x1 = 3 and window.x = 800, column 3 lands at -32
        // and column 4 at 224.
        const int px = static_cast<int>(t * (i - window.x1) + (t * window.x1 - window.x));
        const int py = static_cast<int>(t * (j - window.y1) + (t * window.y1 - window.y));
        paintTile(painter, px, py, tiles, static_cast<int>(c), static_cast<int>(j), level);
      }
    }
  }
  afterPaintTiles(painter);
}

IPickObject::~IPickObject() = default;
PickLayer::~PickLayer() = default;
IRectangleSelectionHandler::~IRectangleSelectionHandler() = default;
ILonLatInfo::~ILonLatInfo() = default;
