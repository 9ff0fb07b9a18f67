#include "geodata/OverlayLayerGeometryFileUtils.h"

#include <QDebug>
#include <QMessageBox>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "geodata/CsvLocationLoader.h"
#include "geodata/GeoJsonReader.h"
#include "geodata/KmlReader.h"
#include "geodata/ShapeFileLoader.h"
#include "geodata/ShapeFileUtils.h"

namespace {
bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
}  // namespace

namespace {
// A refused file is named in the box, as every other refusal is, and logged with its reason.
void refuse(const OverlayLayerGeometryFileUtils::Reporter& report, const char* title, const std::string& path,
            const char* reason) {
  qWarning().noquote() << title << QString::fromStdString(path) << reason;
  report(title, "File: " + path + "\n" + reason);
}
}  // namespace

bool OverlayLayerGeometryFileUtils::isLoadable(const std::string& path, const Reporter& report) {
  try {
    if (endsWith(path, ".kml")) {
      std::cerr << "load kml file: " << path << std::endl;
      KmlReader().read(path);
    } else if (endsWith(path, ".shp")) {
      std::cerr << "load shape file: " << path << std::endl;
      ShapeFileLoader::load(path);
    } else if (endsWith(path, ".csv")) {
      std::cerr << "load csv file: " << path << std::endl;
      CsvLocationLoader().load(path);
    }
  } catch (const UnhandledKMLTag& e) {
    refuse(report, "KML import failed: ", path, e.what());
    return false;
  } catch (const UnsupportedShapeType& e) {
    refuse(report, "Shape import failed: ", path, e.what());
    return false;
  }
  return true;
}

bool OverlayLayerGeometryFileUtils::isLoadable(const std::string& path) {
  return isLoadable(path, [](const std::string& title, const std::string& text) {
    QMessageBox::warning(nullptr, QString::fromStdString(title), QString::fromStdString(text));
  });
}

std::unique_ptr<GeometryBuilder::GeometryFile> OverlayLayerGeometryFileUtils::load(const std::string& path) {
  if (endsWith(path, ".kml")) {
    std::cerr << "load kml file: " << path << std::endl;
    return KmlReader().read(path);
  }
  if (endsWith(path, ".csv")) {
    std::cerr << "load csv file: " << path << std::endl;
    std::unique_ptr<ShapeFile> file = CsvLocationLoader().load(path);
    return ShapeFileUtils::CreateGeometryFile(file.get());
  }
  if (endsWith(path, ".shp")) {
    std::cerr << "load shape file: " << path << std::endl;
    std::unique_ptr<ShapeFile> file = ShapeFileLoader::load(path);
    return ShapeFileUtils::CreateGeometryFile(file.get());
  }
  if (endsWith(path, ".geojson")) {
    std::cerr << "load geojson file: " << path << std::endl;
    return GeoJsonReader().read(path);
  }
  throw std::invalid_argument("unhandled file type");
}

size_t OverlayLayerGeometryFileUtils::countOutsideWorld(const GeometryBuilder::GeometryFile& file) {
  size_t outside = 0;
  const auto check = [&outside](double lon, double lat) {
    if (!(lon >= -180.0 && lon <= 180.0 && lat >= -90.0 && lat <= 90.0)) ++outside;
  };
  const auto checkAll = [&check](const std::vector<Vector2>& points) {
    for (const Vector2& p : points) check(p.x, p.y);
  };
  for (const auto& folder : file.folders)
    for (const auto& placemark : folder->placemarks)
      for (const auto& geometry : placemark->geometries) {
        if (const auto* point = dynamic_cast<const GeometryBuilder::Point*>(geometry.get())) {
          check(point->x, point->y);
        } else if (const auto* line = dynamic_cast<const GeometryBuilder::LineString*>(geometry.get())) {
          checkAll(line->points);
        } else if (const auto* polygon = dynamic_cast<const GeometryBuilder::Polygon*>(geometry.get())) {
          if (polygon->outerRing) checkAll(polygon->outerRing->points);
          for (const auto& ring : polygon->innerRings)
            if (ring) checkAll(ring->points);
        }
      }
  return outside;
}

std::unique_ptr<GeometryBuilder::GeometryFile> OverlayLayerGeometryFileUtils::loadOrReport(const std::string& path,
                                                                                           const Reporter& report) {
  try {
    return load(path);
  } catch (const UnhandledKMLTag& e) {
    qDebug() << e.what();
    report("KML import failed: ", e.what());
  } catch (const UnsupportedShapeType& e) {
    qDebug() << e.what();
    report("Shape import failed: ", e.what());
  }
  return nullptr;
}

bool OverlayLayerGeometryFileUtils::timeRange(const GeometryBuilder::GeometryFile& file, int64_t& first, int64_t& last) {
  bool any = false;
  for (const auto& folder : file.folders)
    for (const auto& placemark : folder->placemarks) {
      if (!placemark->hasTime) continue;
      first = any ? std::min(first, placemark->time) : placemark->time;
      last = any ? std::max(last, placemark->time) : placemark->time;
      any = true;
    }
  return any;
}
