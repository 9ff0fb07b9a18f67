#pragma once
// Resamples a raster in geographic coordinates (EPSG:4326) into web Mercator (EPSG:3857), so an
// elevation tile can be drawn like a web-Mercator GeoTIFF: nearest source pixel, the long side
// of the result 3601 pixels.
#include <QImage>

#include <memory>

#include "model/bounding_box.h"

// The four corners of a raster: x the longitude or easting, y the latitude or northing.
struct Corners {
  struct Point {
    double x = 0;
    double y = 0;
  };
  Point ul, ll, ur, lr;
};

struct ReprojectionResult {
  int projectionType = 3857;
  std::unique_ptr<QImage> image;  // Format_RGBA8888, the source's row order (north at the top)
  Corners corners;                // the input corners in EPSG:3857 metres
  bounding_box bounds;            // of the projected corners
};

class Reprojection {
 public:
  // Throws std::invalid_argument "expected srcProjectionType 4326" or "expected
  // destProjectionType 3857". Pixels whose source position lies outside the image stay white.
  static std::unique_ptr<ReprojectionResult> reproject(int srcProjectionType, const Corners& corners,
                                                       const QImage* image, int destProjectionType);
};
