// Reading overlay files: a 50 MB KML of polygons (the common large overlay: district or habitat
// boundaries exported from a GIS) and a GeoJSON of many points.
#include "geodata/GeoJsonReader.h"
#include "geodata/KmlReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// Polygons of 120 vertices with a hole, in folders of 500 placemarks, with styles and a style map.
QString writeKml(const QString& dir, qint64 targetBytes) {
  const QString path = dir + "/polygons.kml";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n");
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
      QByteArray pm = "<Placemark><name>district " + QByteArray::number(n) + "</name><styleUrl>#s" +
                      QByteArray::number(n % 8) + "</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>\n";
      const double cx = -170 + std::fmod(n * 0.37, 340), cy = -80 + std::fmod(n * 0.23, 160);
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
  const qint64 bytes = QFileInfo(path).size();
  size_t placemarks = 0;
  for (auto _ : state) {
    auto file = KmlReader().read(path.toStdString());
    placemarks = 0;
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

}  // namespace

BENCHMARK_MAIN();
