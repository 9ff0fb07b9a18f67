/*
 * Reads a shapefile into a ShapeFile. load first picks a projection from the .prj beside the .shp,
 * or the identity when there is none. readShapes then opens the shapes with shapelib and projects
 * every point and polygon vertex into longitude and latitude, refusing any that falls off the
 * world. readAttributes then fills one row of strings per shape from the .dbf table. Both reads
 * share one progress callback: the shapes report 0 to 700 thousandths, the table 700 up to 1000,
 * and 1000 is sent once both are done.
 */
#include "geodata/ShapeFileLoader.h"

#include <shapefil.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "geodata/GeodataNumbers.h"
#include "geodata/GeodataTrace.h"
#include "loading/Utm.h"

namespace {

using geodata::tracing;

// Progress is reported on record 0 and every 2048th record after it, for the shapes and the table
// alike.
constexpr int kReportEvery = 2048;
// Thousandths of the read at the end of the shapes; the table takes the rest.
constexpr int kShapesPermille = 700;

// Deleters for the shapelib handles, so unique_ptr closes each file or frees each object on every
// exit, including the throws below.
struct ShpCloser {
  void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct ObjectDestroyer {
  void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
struct DbfCloser {
  void operator()(DBFInfo* h) const { DBFClose(h); }
};

bool endsWith(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Maps a shapelib type to a coordinateType: 1 for the Z variants, 2 for the M variants, 0 for
// plain XY and anything else. The readers below copy Z for both 1 and 2, and M only for 2.
int coordinateTypeOf(int shapeType) {
  switch (shapeType) {
    case SHPT_POINTZ:
    case SHPT_POLYGONZ:
      return 1;
    case SHPT_POINTM:
    case SHPT_POLYGONM:
      return 2;
    default:
      return 0;
  }
}

// Where a shape comes from, for the refusal of a position that is not on the world.
struct ShapeRecord {
  // A reference to the caller's path, so a ShapeRecord must not outlive the string it was built
  // from; the ones below are temporaries within one call.
  const std::string& path;
  int record;
};

// The shortest text that reads back as the same double, or "?" when to_chars reports an error.
std::string shortest(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// A projected vertex must be a longitude and latitude: NaN, infinities and numbers such as
// 1e308 would reach an integer pixel conversion when the overlay is painted.
void checkOnTheWorld(double longitude, double latitude, const ShapeRecord& at) {
  // The message numbers records from 1, so record index 0 is reported as record 1.
  if (!geodata::isOnTheWorld(longitude, latitude))
    throw std::invalid_argument("shape file " + at.path + " record " + std::to_string(at.record + 1) + ": position " +
                                shortest(longitude) + ", " + shortest(latitude) +
                                " is not a longitude and latitude on the world");
}

// Turns each part into a Ring of projected Vector4 points and adds its point count to
// totalVertices. Part j runs from panPartStart[j] up to the next part's start, and the last part
// runs to nVertices. With nParts 2, starts {0, 5} and nVertices 12, the rings take vertices 0-4
// and 5-11.
std::unique_ptr<ShapeFile::Polygon> readPolygon(const SHPObject& o, const ProjectionFile::IProjection& projection,
                                                size_t& totalVertices, const ShapeRecord& at) {
  auto polygon = std::make_unique<ShapeFile::Polygon>();
  const int coordinateType = coordinateTypeOf(o.nSHPType);
  for (int j = 0; j < o.nParts; ++j) {
    const int start = o.panPartStart[j];
    const int end = j + 1 < o.nParts ? o.panPartStart[j + 1] : o.nVertices;
    // Parts of any type but SHPP_RING are refused; a null panPartType lets every part through.
    if (o.panPartType && o.panPartType[j] != SHPP_RING) throw std::logic_error("part type not supported");
    // The bounds must be ordered and inside the vertex array before any padfX index is read.
    if (start < 0 || end < start || end > o.nVertices) throw std::logic_error("SHPReadObject failed");
    auto ring = std::make_unique<ShapeFile::Ring>();
    ring->coordinateType = coordinateType;
    ring->points.reserve(size_t(end - start));
    for (int v = start; v < end; ++v) {
      Vector4 p;
      projection.project(o.padfX[v], o.padfY[v], p.x, p.y);
      checkOnTheWorld(p.x, p.y, at);
      // Z and M are copied only when the shape type carries them and shapelib provided the array;
      // otherwise p.z and p.w stay as Vector4 constructs them.
      if (coordinateType >= 1 && o.padfZ) p.z = o.padfZ[v];
      if (coordinateType == 2 && o.padfM) p.w = o.padfM[v];
      if (coordinateType != 0 && tracing()) std::cerr << "  vertex " << p.x << " " << p.y << " " << p.z << " " << p.w << std::endl;
      ring->add(p);
    }
    totalVertices += ring->points.size();
    polygon->parts.push_back(std::move(ring));
  }
  return polygon;
}

// A point record must hold exactly one vertex and no parts; anything else throws before padfX[0]
// is read.
std::unique_ptr<ShapeFile::Point> readPoint(const SHPObject& o, const ProjectionFile::IProjection& projection,
                                            const ShapeRecord& at) {
  if (o.nVertices != 1 || o.nParts != 0) throw std::logic_error("unexpected point shape record");
  auto point = std::make_unique<ShapeFile::Point>();
  point->coordinateType = coordinateTypeOf(o.nSHPType);
  projection.project(o.padfX[0], o.padfY[0], point->x, point->y);
  checkOnTheWorld(point->x, point->y, at);
  if (point->coordinateType >= 1 && o.padfZ) point->z = o.padfZ[0];
  if (point->coordinateType == 2 && o.padfM) point->m = o.padfM[0];
  return point;
}

// Reads the records in order, so file.shapes[i] is record i, which readAttributes relies on to
// pair shapes with table rows. A record of any type but point or polygon, with or without Z or M,
// throws UnsupportedShapeType and ends the load.
void readShapes(const std::string& path, const ProjectionFile::IProjection& projection, ShapeFile& file,
                const ShapeFileLoader::Progress& progress) {
  std::unique_ptr<SHPInfo, ShpCloser> shp(SHPOpen(path.c_str(), "rb"));
  if (!shp) throw std::logic_error("SHPOpen failed");
  int records = 0, fileType = 0;
  double minBound[4] = {}, maxBound[4] = {};
  SHPGetInfo(shp.get(), &records, &fileType, minBound, maxBound);
  if (tracing())
    std::cout << "shape type " << SHPTypeName(fileType) << ", " << records << " records, bounds " << minBound[0] << " "
              << minBound[1] << " - " << maxBound[0] << " " << maxBound[1] << std::endl;
  size_t totalVertices = 0;
  // A negative record count reserves nothing, and the loop below does not run.
  file.shapes.reserve(size_t(std::max(records, 0)));
  for (int i = 0; i < records; ++i) {
    // The product is taken in 64 bits so i * 700 cannot overflow an int. With 10000 records,
    // record 4096 reports 4096 * 700 / 10000 = 286.
    if (progress && i % kReportEvery == 0) progress(int(int64_t(i) * kShapesPermille / records));
    std::unique_ptr<SHPObject, ObjectDestroyer> o(SHPReadObject(shp.get(), i));
    if (!o) throw std::logic_error("SHPReadObject failed");
    switch (o->nSHPType) {
      case SHPT_POLYGON:
      case SHPT_POLYGONZ:
      case SHPT_POLYGONM:
        file.shapes.push_back(readPolygon(*o, projection, totalVertices, ShapeRecord{path, i}));
        break;
      case SHPT_POINT:
      case SHPT_POINTZ:
      case SHPT_POINTM:
        file.shapes.push_back(readPoint(*o, projection, ShapeRecord{path, i}));
        break;
      default:
        throw UnsupportedShapeType("Shape type not supported: '" + std::to_string(o->nSHPType) + "'");
    }
  }
  if (tracing()) std::cerr << "polygon vertices: " << totalVertices << std::endl;
}

// A numeric field with no decimals and a width below 11 is an integer field.
std::string fieldType(char nativeType, int width, int decimals) {
  // Example: 'N' with width 10 and no decimals is integer, while width 11 or any decimals make it
  // double. 'L' throws, and every other native type, such as 'C' or 'D', is read as text.
  if (nativeType == 'N' || nativeType == 'F') return decimals == 0 && width < 11 ? "integer" : "double";
  if (nativeType == 'L') throw std::logic_error("dbf field type not supported");
  return "string";
}

// A missing .dbf leaves fieldInfos and rows empty rather than failing. Otherwise the table must
// hold exactly one record per shape already read, and each value is stored as a string in the form
// its field type gives it.
void readAttributes(const std::string& path, ShapeFile& file, const ShapeFileLoader::Progress& progress) {
  std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFOpen(path.c_str(), "rb"));
  if (!dbf) {
    if (tracing()) std::cerr << "no dbf file present" << std::endl;
    return;
  }
  const int fields = DBFGetFieldCount(dbf.get());
  const int records = DBFGetRecordCount(dbf.get());
  if (tracing()) std::cerr << "dbf: " << fields << " fields, " << records << " records" << std::endl;
  if (records < 0 || size_t(records) != file.shapes.size())
    throw std::logic_error("dbf record count does not match shape count");
  // Field infos are collected first, because each row's values below are converted by the type
  // stored here.
  for (int f = 0; f < fields; ++f) {
    char title[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(dbf.get(), f, title, &width, &decimals);
    const char native = DBFGetNativeFieldType(dbf.get(), f);
    const std::string type = fieldType(native, width, decimals);
    if (tracing())
      std::cout << "field " << f << " " << native << " " << type << " " << title << " " << width << "." << decimals << std::endl;
    file.fieldInfos.push_back(ShapeFile::FieldInfo{f, type, title});
  }
  file.rows.reserve(size_t(records));
  for (int r = 0; r < records; ++r) {
    if (progress && r % kReportEvery == 0)
      progress(kShapesPermille + int(int64_t(r) * (1000 - kShapesPermille) / records));
    std::vector<std::string>& row = file.addRow();
    for (int f = 0; f < fields; ++f) {
      const char* text = DBFReadStringAttribute(dbf.get(), r, f);
      if (!text) throw std::logic_error("dbf record " + std::to_string(r) + " cannot be read");
      const std::string& type = file.fieldInfos[size_t(f)].type;
      // Strings are kept verbatim, while numeric fields are normalized so the same number always
      // prints the same way.
      if (type == "string") {
        row.emplace_back(text);
      } else if (DBFIsAttributeNULL(dbf.get(), r, f)) {
        // A NULL number is no number: empty, like a null in the other formats.
        row.emplace_back();
      } else if (type == "integer") {
        // An integer field keeps only its leading integer value, printed back in decimal.
        row.push_back(std::to_string(geodata::parseLeadingInteger(text)));
      } else {
        double value = 0;
        // A value that does not parse as a number becomes 0, printed with formatFixed6 like the
        // others.
        if (!geodata::parseLeadingDouble(text, value)) value = 0;
        row.push_back(geodata::formatFixed6(value));
      }
    }
  }
}

}  // namespace

// Only a path ending in .shp looks for a projection beside it: roads.shp gives roads.prj. That
// file is opened only to test that it exists. A throw from loadPRJ for an unsupported projected
// system leaves load before any shape is read. Without a .prj the coordinates go through
// IdentityProjection.
std::unique_ptr<ShapeFile> ShapeFileLoader::load(const std::string& path, const Progress& progress) {
  std::unique_ptr<ProjectionFile> projection;
  if (endsWith(path, ".shp")) {
    const std::string prj = path.substr(0, path.size() - 4) + ".prj";
    if (FILE* f = std::fopen(prj.c_str(), "rb")) {
      std::fclose(f);
      if (tracing()) std::cerr << "projection file: " << prj << std::endl;
      projection = loadPRJ(prj);
    }
  }
  if (!projection) projection = std::make_unique<ProjectionFile>(std::make_unique<ProjectionFile::IdentityProjection>());
  auto file = std::make_unique<ShapeFile>();
  // Shapes must be read before attributes, because readAttributes checks its record count against
  // file->shapes.
  readShapes(path, projection->projection(), *file, progress);
  readAttributes(path, *file, progress);
  if (progress) progress(1000);
  return file;
}

namespace {

// The zone of a name such as "..._UTM_Zone_32N" or "... / UTM zone 32N" (how GDAL and EPSG
// name UTM systems); zone 0 when there is none.
ZoneUTM zoneFromName(const std::string& name) {
  // Each marker is tried at every place it occurs; after it must come one or two digits and then N
  // or S. "WGS_1984_UTM_Zone_32N" gives code UTM32N, zone 32, north, and "UTM zone 7S" gives
  // UTM07S. "UTM_Zone_123N" is skipped, since the third digit sits where the hemisphere letter
  // must be.
  for (const char* marker : {"UTM_Zone_", "UTM zone ", "UTM_zone_", "UTM Zone "}) {
    for (size_t at = name.find(marker); at != std::string::npos; at = name.find(marker, at + 1)) {
      size_t i = at + std::char_traits<char>::length(marker);
      int zone = 0, digits = 0;
      while (i < name.size() && digits < 2 && name[i] >= '0' && name[i] <= '9') zone = zone * 10 + (name[i++] - '0'), ++digits;
      // Zones outside 1 to 60, and a name that ends right after the digits, are skipped.
      if (digits == 0 || i >= name.size() || zone < 1 || zone > 60) continue;
      if (name[i] != 'N' && name[i] != 'S') continue;
      char code[8];
      std::snprintf(code, sizeof code, "UTM%02d%c", zone, name[i]);
      return ZoneUTM{code, zone, name[i] == 'N'};
    }
  }
  return ZoneUTM{"", 0, true};
}

}  // namespace

// Any exception from parsing is only logged, so an unreadable or unparsable file yields the
// identity, as does a GEOGCS root. With a PROJCS root, the system's name alone picks the
// projection.
std::unique_ptr<ProjectionFile> ShapeFileLoader::loadPRJ(const std::string& path) {
  std::unique_ptr<ProjectionFile::IProjection> projection = std::make_unique<ProjectionFile::IdentityProjection>();
  std::string projectedName;
  bool projected = false;
  try {
    WKTParser parser(std::make_unique<WKTTokenizer>(std::make_unique<CharacterStreamFromFile>(path)));
    const WKTParser::WKTNode* root = parser.parse();
    if (root->nodeName == "GEOGCS") {
      std::cerr << "GEOGCS: name=" << root->firstArgument << " => guess identity projection" << std::endl;
    } else if (root->nodeName == "PROJCS") {
      std::cerr << "PROJCS: name=" << root->firstArgument << std::endl;
      projected = true;
      projectedName = root->firstArgument;
    } else {
      std::cerr << "failed to get projection" << std::endl;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  }
  // The compact codes UTM01N to UTM60S are searched in the name first, so a name containing
  // "UTM32N" is matched here. zoneFromName looks for the spelled-out forms only when no compact
  // code occurs.
  if (projected) {
    // All northern codes are tried before the southern ones.
    std::vector<ZoneUTM> zones;
    for (char letter : {'N', 'S'}) {
      for (int zone = 1; zone <= 60; ++zone) {
        char name[8];
        std::snprintf(name, sizeof name, "UTM%02d%c", zone, letter);
        zones.push_back(ZoneUTM{name, zone, letter == 'N'});
      }
    }
    ZoneUTM found{"", 0, true};
    for (const ZoneUTM& z : zones) {
      if (projectedName.find(z.name) != std::string::npos) {
        found = z;
        break;
      }
    }
    if (found.zone == 0) found = zoneFromName(projectedName);
    // Metres drawn as degrees would put the overlay anywhere: refuse what cannot be projected.
    if (found.zone == 0) throw std::logic_error("unsupported projection: " + projectedName);
    std::cerr << " => found matching utm zone: name_: " << found.name << " zone_: " << found.zone
              << " northernHemisphere_: " << (found.north ? 1 : 0) << std::endl;
    // From either search the zone is 1 to 60, and the hemisphere flag comes from the N or S
    // letter.
    projection = std::make_unique<ProjectionFile::UTMProjection>(found.zone, found.north);
  }
  return std::make_unique<ProjectionFile>(std::move(projection));
}
