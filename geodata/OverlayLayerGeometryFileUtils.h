#pragma once
// The one entry point from a file chosen by the user to the geometry of an overlay: the reader is
// picked by the path's ending (".kml", ".csv", ".shp", ".geojson", case-sensitive).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "geodata/GeometryBuilder.h"

class OverlayLayerGeometryFileUtils {
 public:
  // Shows a refusal to the user: a title ("KML import failed: ", "Shape import failed: ") and the
  // reader's text.
  using Reporter = std::function<void(const std::string& title, const std::string& text)>;

  // Test-loads KML, shapefile and location CSV files. An element or shape type outside what the
  // readers accept is reported and gives false; other failures pass to the caller.
  static bool isLoadable(const std::string& path, const Reporter& report);
  // The same, reporting in a warning box.
  static bool isLoadable(const std::string& path);

  // Told now and then how far a read is, in thousandths (a shapefile and location CSV file
  // every few thousand shapes; the other readers at their start and end). It may throw to stop
  // the read, which then passes the exception on and gives nothing.
  using Progress = std::function<void(int permille)>;

  // Never null; throws std::invalid_argument "unhandled file type" for other endings, and
  // whatever the reader throws.
  static std::unique_ptr<GeometryBuilder::GeometryFile> load(const std::string& path, const Progress& progress = {});

  // `load` with the refusals of `isLoadable` reported as there, giving null; the file is read
  // once (a large KML file took as long again to test-load). Other failures pass to the caller.
  // Touches no widget unless `report` does, so it may run on a job's thread.
  static std::unique_ptr<GeometryBuilder::GeometryFile> loadOrReport(const std::string& path, const Reporter& report,
                                                                     const Progress& progress = {});

  // The first and last time of the file's timed placemarks; false when none has a time.
  static bool timeRange(const GeometryBuilder::GeometryFile& file, int64_t& first, int64_t& last);
};
