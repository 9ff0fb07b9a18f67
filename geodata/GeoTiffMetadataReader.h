#pragma once
// The geo-referencing of a GeoTIFF file, read once from its first frame: raster size, pixel size,
// the four corners in model coordinates and seven GeoKeys. Everything stays 0 for a file that
// cannot be read.
#include <cstdint>
#include <string>

class GeoTiffMetadataReader {
 public:
  explicit GeoTiffMetadataReader(const std::string& path);

  // Why the file gives no georeference at all, empty when it was read: no TIFF file, or a first
  // image directory that is not there or holds no image size (a cut-off file, or one whose byte
  // order mark does not match its numbers).
  std::string readProblem;

  uint16_t getGtModelTypeGeoKey() const { return GTModelTypeGeoKey; }
  uint16_t getGtRasterTypeGeoKey() const { return GTRasterTypeGeoKey; }
  uint16_t getGeographicTypeGeoKey() const { return GeographicTypeGeoKey; }
  uint16_t getGeogLinearUnitsGeoKey() const { return GeogLinearUnitsGeoKey; }
  uint16_t getGeogAngularUnitsGeoKey() const { return GeogAngularUnitsGeoKey; }
  uint16_t getProjectedCsTypeGeoKey() const { return ProjectedCSTypeGeoKey; }
  uint16_t getProjLinearUnitsGeoKey() const { return ProjLinearUnitsGeoKey; }
  const double* getTransformationTagMatrix() const { return transformationTagMatrix; }

  // Why the corners are no place on the world, naming the tags they come from; empty when they
  // are. Geographic corners (model type 2) are degrees, the others web-Mercator metres. A NaN,
  // an infinity or a number such as 1e308 in a tie point or scale would otherwise reach an
  // integer conversion when the raster is reprojected or drawn.
  std::string georeferenceProblem() const;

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
  // The pixel size as the ModelPixelScaleTag gives it (0 without the tag).
  double pixelScaleTag[2] = {};
  // The tags the corners were computed from.
  std::string georeferenceTags = "ModelPixelScaleTag and ModelTiepointTag";
};
