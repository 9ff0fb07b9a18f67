// The tile loop shared by every tiled layer: columns wrap around the world, rows outside it
// are skipped, and the before/after hooks run once per paint.
#include "map/layer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

class RecordingTiledLayer : public TiledLayer {
 public:
  struct Call {
    int64_t px, py;
    int x, y, level;
    bool operator==(const Call& o) const {
      return std::tie(px, py, x, y, level) == std::tie(o.px, o.py, o.x, o.y, o.level);
    }
  };
  int getMaxLevel() const override { return 18; }
  TileSource const& getTileSource() const override { return *reinterpret_cast<TileSource const*>(this); }
  void paintTile(QPainter&, int64_t px, int64_t py, tile_manager&, int x, int y, int level) override {
    calls.push_back({px, py, x, y, level});
    order.push_back('t');
  }
  void beforePaintTiles(QPainter&) override { order.push_back('b'); }
  void afterPaintTiles(QPainter&) override { order.push_back('a'); }

  std::vector<Call> calls;
  std::string order;
};

class LayerTiledTest : public ::testing::Test {
 protected:
  LayerTiledTest() : image(8, 8, QImage::Format_ARGB32), painter(&image) {}

  void paint(const tiled_window& w, int level) {
    tiled_env env;
    env.level = level;
    // Tiled layers hand the tile manager on without using it here.
    layer.paintTiled(painter, *reinterpret_cast<tile_manager*>(&image), w, env);
  }

  QImage image;
  QPainter painter;
  RecordingTiledLayer layer;
};

TEST_F(LayerTiledTest, TheSingleTileOfLevelZeroRepeatsAcrossTheWindow) {
  tiled_window w;
  w.x = -300;
  w.y = 10;
  w.x1 = -2;  // columns -2 .. 1 all map to tile 0
  w.x2 = 1;
  w.y1 = 0;
  w.y2 = 0;
  paint(w, 0);
  const std::vector<RecordingTiledLayer::Call> expected{
      {-512 + 300, -10, 0, 0, 0}, {-256 + 300, -10, 0, 0, 0}, {300, -10, 0, 0, 0}, {256 + 300, -10, 0, 0, 0}};
  EXPECT_EQ(layer.calls, expected);
  EXPECT_EQ(layer.order, "btttta");
  EXPECT_TRUE(layer.isTiled());
}

TEST_F(LayerTiledTest, ColumnsWrapAndRowsOutsideTheWorldAreSkipped) {
  tiled_window w;  // level 1: 2 x 2 tiles
  w.x = -256;
  w.y = -256;
  w.x1 = -1;
  w.x2 = 2;
  w.y1 = -1;
  w.y2 = 2;
  paint(w, 1);
  std::vector<std::tuple<int, int>> tiles;
  for (const auto& c : layer.calls) {
    tiles.emplace_back(c.x, c.y);
    EXPECT_EQ(c.level, 1);
    EXPECT_GE(c.y, 0);
    EXPECT_LT(c.y, 2);
  }
  // Columns outer, rows inner; column -1 is column 1 and column 2 is column 0.
  const std::vector<std::tuple<int, int>> expected{{1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}};
  EXPECT_EQ(tiles, expected);
  EXPECT_EQ(layer.calls.front().px, 0);    // t*(i-x1) + (t*x1 - x) = 0 + (-256 + 256)
  EXPECT_EQ(layer.calls.front().py, 256);  // row 0 is one tile below row -1
  EXPECT_EQ(layer.calls.back().px, 768);
}

TEST_F(LayerTiledTest, HooksRunOnceEvenWhenNoTileIsPainted) {
  tiled_window w;
  w.x1 = 0;
  w.x2 = 0;
  w.y1 = 4;  // entirely south of a level-1 world
  w.y2 = 5;
  paint(w, 1);
  EXPECT_TRUE(layer.calls.empty());
  EXPECT_EQ(layer.order, "ba");
}

}  // namespace
