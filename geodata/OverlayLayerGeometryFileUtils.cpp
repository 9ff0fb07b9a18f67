/*
 * Chooses a reader by the path's suffix. isLoadable does a full trial read and turns the two known
 * import exceptions into a report and false. load returns the geometry file and reports progress
 * from 0 to 1000. loadOrReport turns the same two exceptions into a report and nullptr. Any other
 * exception propagates to the caller. timeRange spans the placemarks' times.
 */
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
// The comparison is case-sensitive, so "map.KML" does not match ".kml".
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

// The read results are discarded. A suffix outside kml, shp and csv, .geojson included, returns
// true without any reading.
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

// Reports through a modal warning box with no parent window.
bool OverlayLayerGeometryFileUtils::isLoadable(const std::string& path) {
  return isLoadable(path, [](const std::string& title, const std::string& text) {
    QMessageBox::warning(nullptr, QString::fromStdString(title), QString::fromStdString(text));
  });
}

std::unique_ptr<GeometryBuilder::GeometryFile> OverlayLayerGeometryFileUtils::load(const std::string& path,
                                                                                   const Progress& progress) {
  // The shapes are read in the first 90 %, their conversion takes the rest.
  const auto part = [&progress](int from, int to) {
    // Maps a loader's progress into [from, to]: part(0, 900) turns 500 into 450 and part(900,
    // 1000) turns 500 into 950, in integer arithmetic. Without a callback, loaders get an empty
    // Progress.
    return progress ? ShapeFileLoader::Progress([&progress, from, to](int p) { progress(from + p * (to - from) / 1000); })
                    : ShapeFileLoader::Progress();
  };
  const auto done = [&progress](std::unique_ptr<GeometryBuilder::GeometryFile> file) {
    if (progress) progress(1000);
    return file;
  };
  // KML and GeoJSON report only 0 and 1000. CSV reports nothing while loading, so it jumps from 0
  // to 900 before its conversion.
  if (progress) progress(0);
  if (endsWith(path, ".kml")) {
    std::cerr << "load kml file: " << path << std::endl;
    return done(KmlReader().read(path));
  }
  if (endsWith(path, ".csv")) {
    std::cerr << "load csv file: " << path << std::endl;
    std::unique_ptr<ShapeFile> file = CsvLocationLoader().load(path);
    return done(ShapeFileUtils::CreateGeometryFile(file.get(), part(900, 1000)));
  }
  if (endsWith(path, ".shp")) {
    std::cerr << "load shape file: " << path << std::endl;
    std::unique_ptr<ShapeFile> file = ShapeFileLoader::load(path, part(0, 900));
    return done(ShapeFileUtils::CreateGeometryFile(file.get(), part(900, 1000)));
  }
  if (endsWith(path, ".geojson")) {
    std::cerr << "load geojson file: " << path << std::endl;
    return done(GeoJsonReader().read(path));
  }
  // Thrown for any other suffix; loadOrReport does not catch it.
  throw std::invalid_argument("unhandled file type");
}

std::unique_ptr<GeometryBuilder::GeometryFile> OverlayLayerGeometryFileUtils::loadOrReport(const std::string& path,
                                                                                           const Reporter& report,
                                                                                           const Progress& progress) {
  try {
    return load(path, progress);
  } catch (const UnhandledKMLTag& e) {
    refuse(report, "KML import failed: ", path, e.what());
  } catch (const UnsupportedShapeType& e) {
    refuse(report, "Shape import failed: ", path, e.what());
  }
  return nullptr;
}

// first and last are written only when some placemark has a time; otherwise they are left
// untouched and false is returned. For example times 5, 2 and 9 give first 2 and last 9.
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
