#pragma once
// Base layers of environmental data: the vegetation index NDVI (monthly, 2007 to 2021) and
// the chlorophyll-a concentration in sea water (per calendar month). Their tiles are 16-bit
// grids of coded values; the layers colour them, blend the two time slices around the time
// hub's current time, keep the coloured tiles for that time and draw a legend.
#include "map/BaseLayers.h"
#include "map/ColorGradient.h"
#include "map/TileSources.h"
#include "map/layer.h"
#include "model/utils.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IStudyTimeControl;

// What both layers share: the time hub they follow, their tile source and the coloured
// tiles of the current time. Both go down to level 20.
template <class Source>
class DataBaseLayer : public TiledLayer {
 public:
  DataBaseLayer(IStudyTimeControl const& time, std::string mapName, TileServer server)
      : time_(time), source_(std::move(mapName), std::move(server)) {}
  int getMaxLevel() const override { return 20; }
  TileSource const& getTileSource() const override { return source_; }
  std::size_t cachedTiles() const { return cache_.size(); }

 protected:
  IStudyTimeControl const& time_;
  Source source_;
  TimeTileCache cache_;
};

class BaseLayerNdviImpl : public DataBaseLayer<TileSourceNdviImpl> {
 public:
  // The time slices of the NDVI table around a time: two (first, second) with the weight w
  // of the second, or one (first) before the table's start or after its end.
  struct Slices {
    int count = 1;
    int first = 0;
    int second = 0;
    double w = 0;
  };

  BaseLayerNdviImpl(IStudyTimeControl const& time, std::string mapName = "ndvi-xx",
                    TileServer server = TileServer::webService());
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override;
  void afterPaintTiles(QPainter& painter) override;

  // A sample s stands for (s * 0.5 - 3000) / 10000; negative values are no data.
  static double value(uint16_t sample);
  static ColorGradient const& scale();
  static QRgb noDataColor();
  // 256 entries: entry i the scale at i / 255, entry 0 the no-data colour.
  static std::vector<QRgb> const& colorTable();
  static Slices slicesAt(int64_t now);
  // The coloured tile of two slices blended with weight w on b (values past 1 take the
  // table's last entry), or of one slice; nothing for a grid that is not a whole tile.
  static std::optional<QImage> blend(array2d<uint16_t> const& a, array2d<uint16_t> const& b, double w);
  static std::optional<QImage> single(array2d<uint16_t> const& grid);

};

class BaseLayerModisChlorophyllImpl : public DataBaseLayer<TileSourceModisChlorophyllImpl> {
 public:
  // The service has tiles down to level 5: a deeper tile is the square [ox, ox + s) x
  // [oy, oy + s) of its level-5 ancestor (x, y).
  struct TileWindow {
    int x = 0;
    int y = 0;
    int level = 0;
    int ox = 0;
    int oy = 0;
    int s = 256;
    std::string name() const;  // x_y_level_ox_oy_s
  };
  static constexpr int DEEPEST_SERVICE_LEVEL = 5;
  static constexpr int TABLE_SIZE = 1000;

  BaseLayerModisChlorophyllImpl(IStudyTimeControl const& time, std::string mapName = "modis-chlorophyll",
                                TileServer server = TileServer::webService());
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) override;
  void afterPaintTiles(QPainter& painter) override;

  // mg/m³: s / 32767 * 100, in single precision.
  static float value(uint16_t sample);
  static ColorGradient const& scale();
  static TileWindow reduce(int x, int y, int level);
  // Entry int(v * 10) of the table for value v; 100 mg/m³ and more take the last entry.
  static int tableIndex(float v);
  // The window of a and b blended with weight w on b and magnified to a whole tile;
  // nothing for a grid that is not a whole tile.
  std::optional<QImage> blend(array2d<uint16_t> const& a, array2d<uint16_t> const& b, double w,
                              TileWindow const& window) const;
  QRgb tableColor(int index) const { return table_[size_t(index)]; }

 private:
  std::vector<QRgb> table_;  // TABLE_SIZE entries: entry i is the scale at i / 10 mg/m³
};
