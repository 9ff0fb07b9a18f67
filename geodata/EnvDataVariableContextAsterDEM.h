#pragma once
// Terrain elevation during one annotation run: tiles found in the tile folder, loaded when
// first asked and kept in a small cache of the most recently used ones, so a track across
// hundreds of tiles never holds more than a few 26 MB grids. The annotation visits the fixes
// tile by tile, so each tile is still read once per run.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "geodata/AsterSourceDataRepository.h"
#include "geodata/EnvDataTileAsterDEM.h"
#include "geodata/IEnvDataAnnotationVariableContext.h"

// A tile file that is there but cannot be loaded as a tile (no TIFF, wrong size or layout,
// several frames, unreadable samples, no usable georeference, a georeference that is not its
// named degree in geographic degrees). what() is the loader's reason; file() names the file.
class EnvDataTileLoadError : public std::runtime_error {
 public:
  EnvDataTileLoadError(const std::string& file, const std::string& reason)
      : std::runtime_error(reason), file_(file) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

class EnvDataVariableContextAsterDEM : public IEnvDataAnnotationVariableContext {
 public:
  explicit EnvDataVariableContextAsterDEM(const std::string& tileFolder);
  ~EnvDataVariableContextAsterDEM() override;

  // The tile named by the south-west corner of the degree that holds the position.
  static EnvDataSourceDataId dataIdForLocation(double lon, double lat);
  // The south-west corner of the degree an identifier names ("S01W002": -2, -1); false for a
  // text of another form.
  static bool cellOfDataId(const EnvDataSourceDataId& id, int& west, int& south);

  EnvDataSourceDataId getSourceDataIdForLocation(double lon, double lat) override;
  bool hasSourceDataFileForLocation(const EnvDataSourceDataId& id) override;
  // Loads the tile when it is not in the cache, evicting the least recently used one when the
  // cache is full. A tile that fails to load throws EnvDataTileLoadError, is not kept, and
  // throws the same error again for the rest of the run without being read again.
  double getValueForDataIdAndLocation(const EnvDataSourceDataId& id, double lon, double lat) override;
  std::string getSourceDataFileNameForDataId(const EnvDataSourceDataId& id) override;

  // The most tiles held at once (at least 1); 2 by default.
  void setTileCacheCapacity(size_t tiles);
  size_t cachedTiles() const { return tiles_.size(); }
  // How many times a tile file was read in this run.
  int tileLoads() const { return tileLoads_; }

 private:
  struct Cached {
    std::unique_ptr<EnvDataTileAsterDEM> tile;
    uint64_t lastUse = 0;
  };
  EnvDataTileAsterDEM& tileFor(const EnvDataSourceDataId& id);

  std::unique_ptr<AsterSourceDataRepository> repository_;
  std::map<EnvDataSourceDataId, Cached> tiles_;
  std::map<EnvDataSourceDataId, EnvDataTileLoadError> failed_;
  size_t capacity_ = 2;
  uint64_t useClock_ = 0;
  int tileLoads_ = 0;
  // The tile of the last answer, so the fixes of one tile skip the map lookup.
  const EnvDataSourceDataId* lastId_ = nullptr;
  EnvDataTileAsterDEM* lastTile_ = nullptr;
};
