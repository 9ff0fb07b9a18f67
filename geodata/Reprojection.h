#pragma once
// Resamples a raster in geographic coordinates (EPSG:4326, rows from north to south, equal
// steps in latitude) to web Mercator (EPSG:3857, equal steps in metres), so it can be drawn
// like a web-Mercator GeoTIFF. Columns need no resampling: both systems are linear in longitude.
#include <QImage>

#include "map/bounding_box.h"

struct ReprojectionResult {
  QImage image;
  bounding_box bounds;  // EPSG:3857 metres; the image's top row at ymax
};

class Reprojection {
 public:
  // Rows beyond this are refused: the result must stay drawable.
  static constexpr int maxRows = 32768;

  // `corners` in degrees (xmin/xmax longitudes, ymin/ymax latitudes). Nearest-neighbour rows,
  // square pixels in metres. Throws std::invalid_argument for other systems, an empty image
  // or corners without area, and for latitudes beyond web Mercator's limit.
  static ReprojectionResult reproject(int sourceCode, const bounding_box& corners, const QImage& image,
                                      int destinationCode);

  static double lonToMercatorX(double lon);
  static double latToMercatorY(double lat);
  static double mercatorYToLat(double y);
};
