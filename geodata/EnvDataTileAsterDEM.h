#pragma once
// ASTER elevation tiles: GeoTIFF files of 3601 x 3601 16-bit samples (metres above mean sea
// level; signed when the file says so, as tiles reach below sea level), their grey image for
// display, and the tile as an environmental-data tile for point queries.
#include "geodata/GeoTiffMetadataReader.h"
#include "geodata/IEnvDataTile.h"

#include <QImage>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The fuzz build reads smaller tiles, so a run reaches thousands of inputs a minute.
#ifndef PENDROVA_ASTER_TILE_SIDE
#define PENDROVA_ASTER_TILE_SIDE 3601
#endif

class AsterTileData {
 public:
  // Samples per row and per column: one degree in steps of 1/3600, both edges included.
  static constexpr int32_t kSide = PENDROVA_ASTER_TILE_SIDE;

  // Loads the file. A missing file or one that is no TIFF leaves an empty tile (0 x 0); a file
  // of another shape or one whose samples cannot be read throws.
  explicit AsterTileData(const std::string& path);

  void loadGeoTIFF(const std::string& path);
  // The sample at column x and row y (row 0 is the northern edge); std::invalid_argument
  // outside the grid.
  int32_t getSample(int x, int y) const;
  int32_t getWidth() const { return width; }
  int32_t getHeight() const { return height; }
  bool isSigned() const { return signedSamples; }
  // The GDAL_NODATA text as a sample value: a whole number, blanks around it allowed, that a
  // sample of the kind can hold; false for any other text.
  static bool noDataSample(const std::string& text, bool isSigned, int32_t& value);
  // The file's GDAL_NODATA value when it names one a sample can hold.
  bool hasNoDataValue() const { return hasNoData; }
  int32_t noDataValue() const { return noData; }

  std::string path;
  bool loaded = false;
  int32_t width = 0;
  int32_t height = 0;

 private:
  friend class AsterLoaderQImage;
  friend class EnvDataTileAsterDEM;
  int32_t at(size_t i) const { return signedSamples ? int32_t(int16_t(samples[i])) : int32_t(samples[i]); }
  bool signedSamples = false;
  bool hasNoData = false;
  int32_t noData = 0;
  std::vector<uint16_t> samples;  // row-major, top row first, as stored
};

class AsterLoaderQImage {
 public:
  // The tile as an 8-bit grey image: floor(255 * sample / largest sample); samples at or below
  // 0 (and every sample of a tile whose largest is at or below 0) are black. An empty tile
  // gives a 0 x 0 image; load errors pass to the caller.
  static std::unique_ptr<QImage> load(const std::string& path);
  static QImage toImage(const AsterTileData& tile);
};

class EnvDataTileAsterDEM : public IEnvDataTile {
 public:
  // Reads the file's metadata and samples; exceptions of the load pass to the caller.
  explicit EnvDataTileAsterDEM(const std::string& path);
  ~EnvDataTileAsterDEM() override;

  std::vector<std::string>& getVariables() override { return variables; }
  std::string getDataUnit(const std::string& variable) override;
  bool hasData(const std::string& variable, double lon, double lat) override;
  // The sample under the position, -99999 outside the grid, NaN where the sample is the
  // file's no-data value.
  double getData(const std::string& variable, double lon, double lat) override;

  const AsterTileData& data() const { return *tileData; }
  const GeoTiffMetadataReader& georeference() const { return *metadata; }
  // Why the tile cannot answer for any position (no samples, no usable georeference), empty
  // when it can.
  std::string unusableReason() const;
  // Why the tile does not lay out the one-degree cell whose south-west corner is (west, south)
  // in geographic degrees, each edge within one pixel of the cell's; empty when it does. A tile
  // in metres would otherwise answer -99999 for every fix as if they all lay outside it.
  std::string cellProblem(double west, double south) const;
  // Bytes held by the loaded samples.
  size_t memoryBytes() const;

  std::string path;
  std::vector<std::string> variables{"ASTER DEM elevation"};
  double lonMin = std::numeric_limits<double>::max();
  double latMin = std::numeric_limits<double>::max();
  double lonMax = -std::numeric_limits<double>::max();
  double latMax = -std::numeric_limits<double>::max();

 private:
  std::unique_ptr<GeoTiffMetadataReader> metadata;
  std::unique_ptr<AsterTileData> tileData;
};
