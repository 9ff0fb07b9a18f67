#pragma once
// The geo-referencing of a GeoTIFF file, read once from its first frame: raster size, pixel size,
// the four corners in model coordinates and seven GeoKeys. Everything stays 0 for a file that
// cannot be read.
#include <cstdint>
#include <string>

class GeoTiffMetadataReader {
 public:
  explicit GeoTiffMetadataReader(const std::string& path);

  uint16_t getGtModelTypeGeoKey() const { return GTModelTypeGeoKey; }
  uint16_t getGtRasterTypeGeoKey() const { return GTRasterTypeGeoKey; }
  uint16_t getGeographicTypeGeoKey() const { return GeographicTypeGeoKey; }
  uint16_t getGeogLinearUnitsGeoKey() const { return GeogLinearUnitsGeoKey; }
  uint16_t getGeogAngularUnitsGeoKey() const { return GeogAngularUnitsGeoKey; }
  uint16_t getProjectedCsTypeGeoKey() const { return ProjectedCSTypeGeoKey; }
  uint16_t getProjLinearUnitsGeoKey() const { return ProjLinearUnitsGeoKey; }
  const double* getTransformationTagMatrix() const { return transformationTagMatrix; }

  uint32_t width = 0;
  uint32_t height = 0;
  double pixelSizeX = 0;
  // Positive when the rows run from north to south.
  double pixelSizeY = 0;
  double originX = 0, originY = 0;
  double lowerLeftX = 0, lowerLeftY = 0;
  double upperRightX = 0, upperRightY = 0;
  double lowerRightX = 0, lowerRightY = 0;
  double transformationTagMatrix[16] = {};
  double Sx = 0, Sy = 0, Sz = 0;
  double Tx = 0, Ty = 0, Tz = 0;
  uint16_t GTModelTypeGeoKey = 0;
  uint16_t GTRasterTypeGeoKey = 0;
  uint16_t GeographicTypeGeoKey = 0;
  uint16_t GeogLinearUnitsGeoKey = 0;
  uint16_t GeogAngularUnitsGeoKey = 0;
  uint16_t ProjectedCSTypeGeoKey = 0;
  uint16_t ProjLinearUnitsGeoKey = 0;
};
