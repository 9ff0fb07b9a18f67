// Reading overlay files: a 50 MB KML of polygons (the common large overlay: district or habitat
// boundaries exported from a GIS) and a GeoJSON of many points.
#include "geodata/GeoJsonReader.h"
#include "geodata/KmlReader.h"
#include "geodata/ShapeFileLoader.h"
#include "geodata/ShapeFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <string>

namespace {

// Polygons of 120 vertices with a hole, in folders of 500 placemarks, with styles and a style map.
QString writeKml(const QString& dir, qint64 targetBytes) {
  // Returns an empty string if the file cannot be opened. The size is checked only after each
  // folder of 500 placemarks, so the file ends a little past targetBytes.
  const QString path = dir + "/polygons.kml";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n");
  // Styles s0 to s7 differ in their line colour, which holds s * 30 as two hex digits; s = 7 gives
  // 210, "d2".
  for (int s = 0; s < 8; ++s)
    f.write(QString("<Style id=\"s%1\"><LineStyle><color>ff00%2ff</color><width>1.5</width></LineStyle>"
                    "<PolyStyle><color>7f00ff00</color><fill>1</fill></PolyStyle></Style>\n")
                .arg(s)
                .arg(s * 30, 2, 16, QChar('0'))
                .toUtf8());
  f.write("<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#s0</styleUrl></Pair></StyleMap>\n");
  int n = 0;
  while (f.size() < targetBytes) {
    f.write("<Folder><name>district group</name>\n");
    for (int k = 0; k < 500; ++k, ++n) {
      // Placemark n uses style n % 8.
      QByteArray pm = "<Placemark><name>district " + QByteArray::number(n) + "</name><styleUrl>#s" +
                      QByteArray::number(n % 8) + "</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>\n";
      const double cx = -170 + std::fmod(n * 0.37, 340), cy = -80 + std::fmod(n * 0.23, 160);
      // 121 coordinates with v % 120 make the last point repeat the first. The outer ring has
      // radius 0.1 degrees, and the 13-point inner ring of radius 0.02 around the same centre
      // forms the hole.
      for (int v = 0; v <= 120; ++v) {
        const double a = 2 * M_PI * (v % 120) / 120;
        pm += QByteArray::number(cx + 0.1 * std::cos(a), 'f', 6) + "," + QByteArray::number(cy + 0.1 * std::sin(a), 'f', 6) + ",0 ";
      }
      pm += "\n</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>";
      for (int v = 0; v <= 12; ++v) {
        const double a = 2 * M_PI * (v % 12) / 12;
        pm += QByteArray::number(cx + 0.02 * std::cos(a), 'f', 6) + "," + QByteArray::number(cy + 0.02 * std::sin(a), 'f', 6) + ",0 ";
      }
      pm += "</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>\n";
      f.write(pm);
    }
    f.write("</Folder>\n");
  }
  f.write("</Document>\n</kml>\n");
  return path;
}

// Returns an empty string if the file cannot be opened. Every feature after the first starts with
// a comma, and each point's time is 60,000 later than the one before.
QString writeGeoJson(const QString& dir, int points) {
  const QString path = dir + "/points.geojson";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write("{\"type\":\"FeatureCollection\",\"features\":[\n");
  for (int i = 0; i < points; ++i) {
    f.write(QString("%1{\"type\":\"Feature\",\"properties\":{\"name\":\"p%2\",\"time\":%3,\"count\":%4},"
                    "\"geometry\":{\"type\":\"Point\",\"coordinates\":[%5,%6,0.0]}}\n")
                .arg(i ? "," : "")
                .arg(i)
                .arg(1559392205000LL + i * 60000LL)
                .arg(i % 17)
                .arg(-170 + std::fmod(i * 0.37, 340), 0, 'f', 6)
                .arg(-80 + std::fmod(i * 0.23, 160), 0, 'f', 6)
                .toUtf8());
  }
  f.write("]}\n");
  return path;
}

void BM_ReadKml50MBPolygons(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = writeKml(dir.path(), 50LL * 1000 * 1000);
  // The size of the written file feeds SetBytesProcessed, so the reported rate uses the real file
  // length.
  const qint64 bytes = QFileInfo(path).size();
  size_t placemarks = 0;
  for (auto _ : state) {
    auto file = KmlReader().read(path.toStdString());
    placemarks = 0;
    // Placemarks are counted again in every iteration, and the last count is reported.
    for (const auto& folder : file->folders) placemarks += folder->placemarks.size();
    benchmark::DoNotOptimize(placemarks);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["placemarks"] = double(placemarks);
}
BENCHMARK(BM_ReadKml50MBPolygons)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadGeoJson200kPoints(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = writeGeoJson(dir.path(), 200000);
  const qint64 bytes = QFileInfo(path).size();
  for (auto _ : state) {
    auto file = GeoJsonReader().read(path.toStdString());
    benchmark::DoNotOptimize(file->folders.size());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadGeoJson200kPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 polygon records of 10 vertices (1 million vertices) with 10 attribute fields.
std::string writeShapefile(const QString& dir) {
  // Shapelib writes the geometry and the attribute table under the same base name.
  const std::string base = (dir + "/districts").toStdString();
  SHPHandle shp = SHPCreate(base.c_str(), SHPT_POLYGON);
  DBFHandle dbf = DBFCreate(base.c_str());
  for (int f = 0; f < 10; ++f) {
    const std::string name = "field" + std::to_string(f);
    // Fields with f % 3 == 0 (0, 3, 6, 9) are strings of width 16, those with f % 3 == 1 (1, 4, 7)
    // are integers of width 9, and the rest are doubles of width 24 with 15 decimals.
    if (f % 3 == 0) DBFAddField(dbf, name.c_str(), FTString, 16, 0);
    else if (f % 3 == 1) DBFAddField(dbf, name.c_str(), FTInteger, 9, 0);
    else DBFAddField(dbf, name.c_str(), FTDouble, 24, 15);
  }
  double x[10], y[10];
  for (int r = 0; r < 100000; ++r) {
    const double cx = -170 + std::fmod(r * 0.37, 340), cy = -80 + std::fmod(r * 0.23, 160);
    for (int v = 0; v < 10; ++v) {
      const double a = 2 * M_PI * (v % 9) / 9;
      x[v] = cx + 0.1 * std::cos(a);
      y[v] = cy + 0.1 * std::sin(a);
    }
    SHPObject* o = SHPCreateSimpleObject(SHPT_POLYGON, 10, x, y, nullptr);
    // The shape index -1 appends a new record; the object can be destroyed once it is written.
    SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    for (int f = 0; f < 10; ++f) {
      if (f % 3 == 0) DBFWriteStringAttribute(dbf, r, f, ("district " + std::to_string(r)).c_str());
      else if (f % 3 == 1) DBFWriteIntegerAttribute(dbf, r, f, r * f);
      else DBFWriteDoubleAttribute(dbf, r, f, r * 0.125);
    }
  }
  // Both handles are closed before the path is returned, so the loader opens completed files.
  SHPClose(shp);
  DBFClose(dbf);
  return base + ".shp";
}

void BM_LoadAndConvertShapefile100kPolygons(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = writeShapefile(dir.path());
  for (auto _ : state) {
    // Each iteration loads the shapefile and converts it into a geometry file.
    auto shape = ShapeFileLoader::load(path);
    auto file = ShapeFileUtils::CreateGeometryFile(shape.get());
    benchmark::DoNotOptimize(file->folders.size());
  }
}
BENCHMARK(BM_LoadAndConvertShapefile100kPolygons)->Unit(benchmark::kMillisecond)->UseRealTime();

// One record of 10,000 rings: an archipelago of 5,000 islands, each with a lake.
void BM_ClassifyTenThousandRings(benchmark::State& state) {
  // 5,000 islands sit in a grid 100 columns wide with 2 units between corners. Each island is a
  // 17-point ring spanning x0 to x0 + 1.5, followed by its lake, which spans x0 + 0.5 to x0 + 1.0
  // around the same centre. That gives 10,000 rings in total.
  ShapeFile::Polygon polygon;
  for (int i = 0; i < 5000; ++i) {
    const double x0 = (i % 100) * 2.0, y0 = (i / 100) * 2.0;
    for (const double inset : {0.0, 0.5}) {
      auto ring = std::make_unique<ShapeFile::Ring>();
      const double size = inset == 0 ? 1.5 : 0.5;
      for (int v = 0; v <= 16; ++v) {
        const double a = 2 * M_PI * (v % 16) / 16;
        ring->add(Vector4{x0 + inset + size / 2 * (1 + std::cos(a)), y0 + inset + size / 2 * (1 + std::sin(a)), 0, 0});
      }
      polygon.parts.push_back(std::move(ring));
    }
  }
  // Only the size of the classification is kept, enough to stop the call from being optimised
  // away.
  for (auto _ : state) benchmark::DoNotOptimize(ShapeFileUtils::classifyRings(polygon).size());
}
BENCHMARK(BM_ClassifyTenThousandRings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
