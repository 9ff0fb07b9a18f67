// Shapefiles, projection files, location CSV files and the loading entry point: GDAL-made
// fixtures against ogrinfo, files written here with shapelib, and the refusals.
#include "geodata/CsvLocationLoader.h"
#include "geodata/OverlayLayerGeometryFileUtils.h"
#include "geodata/ProjectionFile.h"
#include "geodata/ShapeFileLoader.h"
#include "geodata/ShapeFileUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <shapefil.h>

#include <clocale>
#include <cmath>

#include "GeodataTestSupport.h"

namespace {

using GB = GeometryBuilder;
using geodatatest::fixture;
using geodatatest::writeFile;
using Rings = std::vector<std::vector<Vector2>>;  // outer ring first, then holes
using Polygons = std::vector<Rings>;

// The POLYGON / MULTIPOLYGON lines of ogrinfo, one list of polygons per feature.
std::vector<Polygons> ogrPolygons(const QString& name) {
  // Reads an ogrinfo text dump. A missing file gives an empty result, which the caller's size
  // assertion then rejects.
  QFile f(fixture(name));
  std::vector<Polygons> features;
  if (!f.open(QIODevice::ReadOnly)) return features;
  // Each POLYGON or MULTIPOLYGON line is one feature, kept in the dump's order. All other lines
  // are skipped.
  for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
    line = line.trimmed();
    if (!line.startsWith("POLYGON") && !line.startsWith("MULTIPOLYGON")) continue;
    const bool multi = line.startsWith("MULTI");
    // The body starts at the first '('. "POLYGON ((0 0,1 0,...),(...))" gives "((0 0,1
    // 0,...),(...))".
    QString body = line.mid(line.indexOf('(')).trimmed();
    // For MULTIPOLYGON (((a)),((b))) this leaves "((a)),((b))", so each group at depth 0 is one
    // polygon. A POLYGON body is itself a single such group.
    if (multi) body = body.mid(1, body.size() - 2);  // drop the outer parentheses
    Polygons polygons;
    // Split into polygons "((...),(...))" at depth 0, then rings.
    int depth = 0, start = 0;
    for (int i = 0; i < body.size(); ++i) {
      if (body[i] == '(') {
        if (depth++ == 0) start = i;
      } else if (body[i] == ')' && --depth == 0) {
        Rings rings;
        for (const QString& ring : body.mid(start + 1, i - start - 1).split("),(")) {
          std::vector<Vector2> points;
          QString r = ring;
          // The first and last rings still carry one parenthesis each from the split.
          r.remove('(').remove(')');
          for (const QString& xy : r.split(',')) {
            // Each vertex is "x y". Any third value is ignored.
            const QStringList c = xy.trimmed().split(' ');
            points.push_back(Vector2{c[0].toDouble(), c[1].toDouble()});
          }
          rings.push_back(points);
        }
        polygons.push_back(rings);
      }
    }
    features.push_back(polygons);
  }
  return features;
}

// Turns a placemark into the same outer-ring-then-holes form as ogrPolygons, skipping non-polygon
// geometries and polygons without an outer ring.
Polygons polygonsOf(const GB::Placemark& p) {
  Polygons out;
  for (const auto& g : p.geometries) {
    const auto* poly = dynamic_cast<const GB::Polygon*>(g.get());
    if (!poly || !poly->outerRing) continue;
    Rings rings{poly->outerRing->points};
    for (const auto& hole : poly->innerRings) rings.push_back(hole->points);
    out.push_back(rings);
  }
  return out;
}

// The geographic fixture's coordinates must come back bit-for-bit as ogrinfo prints them. This
// also checks that polygon, ring and vertex order are kept.
TEST(ShapeFiles, GeographicPolygonsMatchOgrinfo) {
  auto shape = ShapeFileLoader::load(fixture("polygons-4326.shp").toStdString());
  auto file = ShapeFileUtils::CreateGeometryFile(shape.get());
  const std::vector<Polygons> expected = ogrPolygons("polygons-4326.shp.ogrinfo.txt");
  ASSERT_EQ(expected.size(), 3u);
  // at(0) throws when there is no folder, failing the test instead of indexing out of range.
  const auto& placemarks = file->folders.at(0)->placemarks;
  ASSERT_EQ(placemarks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Polygons got = polygonsOf(*placemarks[i]);
    ASSERT_EQ(got.size(), expected[i].size());
    for (size_t p = 0; p < got.size(); ++p) {
      ASSERT_EQ(got[p].size(), expected[i][p].size()) << "rings of polygon " << p;
      for (size_t r = 0; r < got[p].size(); ++r) {
        ASSERT_EQ(got[p][r].size(), expected[i][p][r].size());
        for (size_t v = 0; v < got[p][r].size(); ++v) {
          EXPECT_EQ(got[p][r][v].x, expected[i][p][r][v].x);
          EXPECT_EQ(got[p][r][v].y, expected[i][p][r][v].y);
        }
      }
    }
  }
  // The lake's island is a polygon of its own, not a second hole.
  EXPECT_EQ(polygonsOf(*placemarks[2]).size(), 2u);
  EXPECT_EQ(polygonsOf(*placemarks[2])[0].size(), 2u);
  // Attributes as ogr2ogr typed them.
  const auto& fields = file->folders[0]->fieldInfos;
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1].name, "code");
  EXPECT_EQ(fields[1].type, "integer");
  EXPECT_EQ(fields[2].type, "double");
  // Values are kept as text: integers plainly, doubles with six decimals.
  EXPECT_EQ(placemarks[2]->fieldValues, (std::vector<std::string>{"lake with island", "-7", "12.125000", "reserve"}));
  // A NULL attribute reads as an empty string.
  EXPECT_EQ(placemarks[1]->fieldValues[3], "");  // NULL
}

// The UTM fixture, read through its .prj, must land within 1e-8 of the geographic fixture's
// values, with the same parts in the same order.
TEST(ShapeFiles, UtmPolygonsComeBackAsDegrees) {
  auto geo = ShapeFileLoader::load(fixture("polygons-4326.shp").toStdString());
  auto utm = ShapeFileLoader::load(fixture("polygons-32632.shp").toStdString());
  ASSERT_EQ(geo->shapes.size(), utm->shapes.size());
  for (size_t i = 0; i < geo->shapes.size(); ++i) {
    // A reference dynamic_cast throws std::bad_cast when the shape has another type, which fails
    // the test.
    const auto& a = dynamic_cast<const ShapeFile::Polygon&>(*geo->shapes[i]);
    const auto& b = dynamic_cast<const ShapeFile::Polygon&>(*utm->shapes[i]);
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (size_t p = 0; p < a.parts.size(); ++p) {
      const auto& ra = dynamic_cast<const ShapeFile::Ring&>(*a.parts[p]);
      const auto& rb = dynamic_cast<const ShapeFile::Ring&>(*b.parts[p]);
      ASSERT_EQ(ra.points.size(), rb.points.size());
      for (size_t v = 0; v < ra.points.size(); ++v) {
        EXPECT_NEAR(ra.points[v].x, rb.points[v].x, 1e-8);
        EXPECT_NEAR(ra.points[v].y, rb.points[v].y, 1e-8);
      }
    }
  }
}

TEST(ShapeFiles, PointAttributesWithNulls) {
  auto shape = ShapeFileLoader::load(fixture("points.shp").toStdString());
  ASSERT_EQ(shape->fieldInfos.size(), 3u);
  EXPECT_EQ(shape->fieldInfos[0].type, "string");
  EXPECT_EQ(shape->fieldInfos[1].type, "integer");
  EXPECT_EQ(shape->fieldInfos[2].type, "double");
  EXPECT_EQ(shape->rows.at(0), (std::vector<std::string>{"nest", "3", "1.250000"}));
  // An all-NULL record gives empty strings for string, integer and double fields alike.
  EXPECT_EQ(shape->rows.at(1), (std::vector<std::string>{"", "", ""}));
  // A comma inside a string value stays part of it.
  EXPECT_EQ(shape->rows.at(2), (std::vector<std::string>{"feeder, north", "-12", "-0.001000"}));
  const auto expected = geodatatest::readOgrInfo(fixture("points.shp.ogrinfo.txt"));
  ASSERT_EQ(expected.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& p = dynamic_cast<const ShapeFile::Point&>(*shape->shapes[i]);
    EXPECT_EQ(p.x, expected[i].coordinates.at(0));
    EXPECT_EQ(p.y, expected[i].coordinates.at(1));
  }
}

// Files written with shapelib: shapes of one type and a table of the given numeric fields.
class WrittenShapes : public ::testing::Test {
 protected:
  // The base path without extension. shapelib adds the extensions itself.
  std::string path(const char* base) { return (dir_.path() + "/" + base).toStdString(); }

  // Polygon records, each a list of rings.
  std::string polygons(const char* base, const std::vector<std::vector<std::vector<Vector2>>>& records, int type = SHPT_POLYGON) {
    const std::string p = path(base);
    SHPHandle shp = SHPCreate(p.c_str(), type);
    for (const auto& rings : records) {
      // starts holds the index of each ring's first vertex in the flat xs/ys arrays. Two
      // five-point rings give {0, 5}.
      std::vector<int> starts;
      std::vector<double> xs, ys;
      for (const auto& ring : rings) {
        starts.push_back(int(xs.size()));
        for (const Vector2& v : ring) {
          xs.push_back(v.x);
          ys.push_back(v.y);
        }
      }
      // A shape id of -1, no part types and no z or m values.
      SHPObject* o = SHPCreateObject(type, -1, int(starts.size()), starts.data(), nullptr, int(xs.size()), xs.data(),
                                     ys.data(), nullptr, nullptr);
      // Shape id -1 appends a new record.
      SHPWriteObject(shp, -1, o);
      SHPDestroyObject(o);
    }
    // The handle has to be closed before the loader opens the files.
    SHPClose(shp);
    return p + ".shp";
  }

  // One polyline record from (0, 0) to (1, 1): a shape type the reader refuses.
  std::string polyline(const char* base) {
    const std::string p = path(base);
    SHPHandle shp = SHPCreate(p.c_str(), SHPT_ARC);
    double x[2] = {0, 1}, y[2] = {0, 1};
    SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
    SHPWriteObject(shp, -1, o);
    SHPDestroyObject(o);
    SHPClose(shp);
    return p + ".shp";
  }

  // Writes a .dbf with the given (name, type, width, decimals) fields and the same value in every
  // cell. Numeric fields get it through atof.
  void table(const char* base, int records, const std::vector<std::tuple<const char*, DBFFieldType, int, int>>& fields,
             const char* value = "1") {
    DBFHandle dbf = DBFCreate(path(base).c_str());
    for (const auto& [name, type, width, decimals] : fields) DBFAddField(dbf, name, type, width, decimals);
    for (int r = 0; r < records; ++r)
      for (int f = 0; f < int(fields.size()); ++f) {
        const DBFFieldType type = std::get<1>(fields[size_t(f)]);
        if (type == FTInteger || type == FTDouble)
          DBFWriteDoubleAttribute(dbf, r, f, std::atof(value));
        else
          DBFWriteStringAttribute(dbf, r, f, value);
      }
    DBFClose(dbf);
  }

  // Any std::exception counts, so the tests see the loader's own message whatever its exception
  // type.
  std::string errorOf(const std::string& shp) {
    try {
      ShapeFileLoader::load(shp);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  QTemporaryDir dir_;
};

// A closed five-point ring. It runs clockwise when y grows upward, so every ring from this helper,
// hole or not, has the same winding.
std::vector<Vector2> square(double x0, double y0, double size) {
  return {{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}, {x0, y0}};
}

TEST_F(WrittenShapes, NumericFieldWidthsDecideTheType) {
  const std::string shp = polygons("w", {{square(0, 0, 1)}});
  // The same number goes into an integer field of width 10, one of width 11 and a double field.
  // Only width 10 is expected to stay integer.
  table("w", 1, {{"i10", FTInteger, 10, 0}, {"d11", FTInteger, 11, 0}, {"d", FTDouble, 8, 2}}, "1234567890");
  auto shape = ShapeFileLoader::load(shp);
  EXPECT_EQ(shape->fieldInfos[0].type, "integer");
  EXPECT_EQ(shape->fieldInfos[1].type, "double");
  EXPECT_EQ(shape->fieldInfos[2].type, "double");
  // 1234567890 written through DBFWriteDoubleAttribute still reads as a whole number in the
  // width-10 field.
  EXPECT_EQ(shape->rows[0][0], "1234567890");  // beyond a 32-bit int's "%d" range, still whole
  EXPECT_EQ(shape->rows[0][1], "1234567890.000000");
}

TEST_F(WrittenShapes, RingClassification) {
  // Record: outer square with a hole holding an island that holds a pond; two separate squares.
  const std::string shp = polygons("rings", {{square(0, 0, 10), square(2, 2, 6), square(3, 3, 4), square(4, 4, 2)},
                                             {square(20, 0, 1), square(30, 0, 1)},
                                             {square(0, 0, 1), {{5, 5}}, square(0.25, 0.25, 0.5)}});
  auto shape = ShapeFileLoader::load(shp);
  auto file = ShapeFileUtils::CreateGeometryFile(shape.get());
  const auto& pm = file->folders[0]->placemarks;
  const Polygons nested = polygonsOf(*pm[0]);
  // Nesting depth decides: the outer square (depth 0) with its hole (depth 1), then the island
  // (depth 2) with its pond (depth 3).
  ASSERT_EQ(nested.size(), 2u);  // the outer square and the island
  EXPECT_EQ(nested[0].size(), 2u);
  EXPECT_EQ(nested[0][1][0].x, 2.0);
  EXPECT_EQ(nested[1].size(), 2u);
  EXPECT_EQ(nested[1][0][0].x, 3.0);
  EXPECT_EQ(nested[1][1][0].x, 4.0);
  // Two disjoint rings give two polygons, each without holes.
  EXPECT_EQ(polygonsOf(*pm[1]).size(), 2u);
  // A ring of one point takes no part; the others are classified as usual.
  const Polygons withPoint = polygonsOf(*pm[2]);
  ASSERT_EQ(withPoint.size(), 1u);
  EXPECT_EQ(withPoint[0].size(), 2u);
  const auto& rings = dynamic_cast<ShapeFile::Polygon&>(*shape->shapes[0]).parts;
  // The pond lies inside three rings, an odd count, and is a hole. The island lies inside two and
  // starts a polygon of its own.
  EXPECT_EQ(dynamic_cast<ShapeFile::Ring&>(*rings[3]).countInner, 3);
}

// 900 squares 2 apart, each of side 1.5, with a square of side 0.5 inside at offset 0.5. The
// expected result is the pairwise rule's: 900 polygons of one hole each.
TEST_F(WrittenShapes, ManyRingsUseTheIndexAndAgreeWithTheRule) {
  // A grid of squares, each with a hole: 2 x 900 rings in one record.
  std::vector<std::vector<Vector2>> rings;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) {
      rings.push_back(square(i * 2, j * 2, 1.5));
      rings.push_back(square(i * 2 + 0.5, j * 2 + 0.5, 0.5));
    }
  const std::string shp = polygons("grid", {rings});
  auto shape = ShapeFileLoader::load(shp);
  auto file = ShapeFileUtils::CreateGeometryFile(shape.get());
  const Polygons got = polygonsOf(*file->folders[0]->placemarks[0]);
  ASSERT_EQ(got.size(), 900u);
  for (const Rings& r : got) EXPECT_EQ(r.size(), 2u);
}

TEST_F(WrittenShapes, Refusals) {
  // Polylines and a null shape.
  EXPECT_EQ(errorOf(polyline("lines")), "Shape type not supported: '3'");
  const std::string shp = polygons("t", {{square(0, 0, 1)}});
  // A logical field is refused even though the shapes are fine.
  table("t", 1, {{"ok", FTLogical, 1, 0}}, "T");
  EXPECT_EQ(errorOf(shp), "dbf field type not supported");
  // Rewrites the .dbf with two records against one shape.
  table("t", 2, {{"n", FTInteger, 4, 0}});
  EXPECT_EQ(errorOf(shp), "dbf record count does not match shape count");
  // No file at all exists under this name.
  EXPECT_EQ(errorOf(path("none.shp")), "SHPOpen failed");
}

// A vertex that is no place on the world is refused naming the file and record (it was painted
// through an out-of-range integer conversion: stray lines, a polygon over the world).
TEST_F(WrittenShapes, VerticesOffTheWorldAreRefused) {
  // NaN, infinity, a longitude of 1e308 and a latitude below -90 are each put into record 2's
  // third vertex.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::pair<Vector2, const char*> cases[] = {
      {{nan, 1}, "nan, 1"}, {{1, inf}, "1, inf"}, {{1e308, 1}, "1e+308, 1"}, {{8, -90.5}, "8, -90.5"}};
  for (const auto& [corner, text] : cases) {
    std::vector<Vector2> ring = square(0, 0, 1);
    ring[2] = corner;
    // Record 1 stays valid, so the message's record numbers count from 1 and name the .shp path.
    const std::string shp = polygons("off", {{square(0, 0, 1)}, {ring}});
    EXPECT_EQ(errorOf(shp), "shape file " + shp + " record 2: position " + text +
                                " is not a longitude and latitude on the world");
  }
  // Squares that reach exactly 180 east and 90 north, or start at -180 and -90, are accepted: the
  // bounds are inclusive.
  EXPECT_EQ(errorOf(polygons("edge", {{square(179, 89, 1)}, {square(-180, -90, 1)}})), "no error");
}

TEST_F(WrittenShapes, TruncatedFilesEndInErrors) {
  std::vector<std::vector<std::vector<Vector2>>> records;
  for (int i = 0; i < 20; ++i) records.push_back({square(i, 0, 0.5)});
  const std::string shp = polygons("cut", records);
  table("cut", 20, {{"name", FTString, 20, 0}, {"n", FTInteger, 5, 0}});
  ASSERT_EQ(errorOf(shp), "no error");
  // Each of the three files in turn is cut to two thirds in a fresh copy. Every cut must end in an
  // error, not a successful load.
  for (const char* ext : {".shp", ".shx", ".dbf"}) {
    SCOPED_TRACE(ext);
    // A new directory per extension, so only one file is cut at a time.
    QTemporaryDir copy;
    for (const char* e : {".shp", ".shx", ".dbf"}) QFile::copy(QString::fromStdString(path("cut")) + e, copy.path() + "/cut" + e);
    QFile f(copy.path() + "/cut" + ext);
    ASSERT_TRUE(f.resize(f.size() * 2 / 3));
    EXPECT_NE(errorOf((copy.path() + "/cut.shp").toStdString()), "no error");
  }
}

// One .prj text with the expected result. north is only checked when zone is not 0.
struct PrjCase {
  const char* text;
  int zone;  // 0: identity
  bool north;
};

TEST(ProjectionFiles, RootDecides) {
  // Expected outcomes: a GEOGCS root in any case, a root in round brackets, and empty text all
  // give identity. UTM names in a PROJCS give their zone, a name with two zone spellings gives 32
  // north, and text after the root is ignored.
  const PrjCase cases[] = {
      {"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
       "UNIT[\"Degree\",0.017453292519943295]]",
       0, true},
      {"geogcs[\"x\"]", 0, true},
      {"PROJCS[\"ETRS89_UTM32N\",GEOGCS[\"x\"]]", 32, true},
      {"PROJCS[\"UTM33S and UTM32N\"]", 32, true},
      {"PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"x\"]]", 32, true},
      {"PROJCS[\"WGS 84 / UTM zone 33S\"]", 33, false},
      {"PROJCS(\"ETRS89_UTM32N\")", 0, true},
      {"", 0, true},
      {"PROJCS[\"ETRS89_UTM32N\"] trailing text [", 32, true},
  };
  QTemporaryDir dir;
  for (const PrjCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto prj = ShapeFileLoader::loadPRJ(writeFile(dir, "p.prj", c.text));
    const auto* utm = dynamic_cast<const ProjectionFile::UTMProjection*>(&prj->projection());
    if (c.zone == 0) {
      EXPECT_TRUE(dynamic_cast<const ProjectionFile::IdentityProjection*>(&prj->projection()));
    } else {
      ASSERT_TRUE(utm);
      EXPECT_EQ(utm->zone_, c.zone);
      EXPECT_EQ(utm->northernHemisphere_, c.north);
    }
  }
  // Projected systems that are not recognised as UTM must throw a std::logic_error whose message
  // starts with the given prefix. rfind from position 0 tests that prefix.
  for (const char* text : {"PROJCS[\"Mercator\",GEOGCS[\"x\"]]", "PROJCS[\"UTM5S\"]"}) {
    try {
      ShapeFileLoader::loadPRJ(writeFile(dir, "p.prj", text));
      ADD_FAILURE() << text;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("unsupported projection: ", 0), 0u) << e.what();
    }
  }
}

// Parses text from a file and returns "ok", node name, first argument and argument count, or the
// parse message. A["a, [b] c",B[""],7] gives "ok A a, [b] c 2": quotes are removed, brackets and
// commas inside them kept, and the count excludes the first argument.
std::string parseError(const QByteArray& text) {
  QTemporaryDir dir;
  WKTParser parser(std::make_unique<WKTTokenizer>(std::make_unique<CharacterStreamFromFile>(writeFile(dir, "w", text))));
  try {
    const WKTParser::WKTNode* root = parser.parse();
    return "ok " + root->nodeName + " " + root->firstArgument + " " + std::to_string(root->arguments.size());
  } catch (const WKTParser::ParseException& e) {
    return e.what();
  }
}

TEST(ProjectionFiles, ParserTexts) {
  const std::vector<std::pair<QByteArray, std::string>> cases = {
      {"GEOGCS(\"x\")\n", "expected '[' as node start"},
      {"[", "expected word as node name"},
      {"A[]", "expected word as first argument"},
      {"A[x y]", "expected ',' before next argument"},
      {"A[x,]", "expected word"},
      {"A[\"a, [b] c\",B[\"\"],7]", "ok A a, [b] c 2"},
      {"A[\"unterminated", "expected word as first argument"},
      {"A[x,y", "expected word"},
      {QByteArray("A[x,") + QByteArray(200, 'B').replace("B", "B[x,") + "1", "WKT nested too deeply"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.left(40).toStdString());
    EXPECT_EQ(parseError(text), expected);
  }
}

TEST(LocationCsv, ColumnsRowsAndTrimming) {
  QTemporaryDir dir;
  // " 8.5 " is trimmed to "8.5", and the quoted "owl, barn" stays one field.
  const QByteArray plain = "Feature,Name,Longitude,Latitude,Species\nnest,a, 8.5 ,47.25,stork\nroost,b,-71.0625,42.3584,\"owl, barn\"\n";
  // The same content with a UTF-8 byte order mark and CRLF line ends must give identical results.
  QByteArray bom = "\xEF\xBB\xBF" + plain;
  bom.replace("\n", "\r\n");
  for (const QByteArray& bytes : {plain, bom}) {
    auto file = CsvLocationLoader().load(writeFile(dir, "l.csv", bytes));
    ASSERT_EQ(file->fieldInfos.size(), 5u);
    EXPECT_EQ(file->fieldInfos[2].type, "double");
    EXPECT_EQ(file->fieldInfos[4].type, "string");
    ASSERT_EQ(file->shapes.size(), 2u);
    EXPECT_EQ(dynamic_cast<ShapeFile::Point&>(*file->shapes[0]).x, 8.5);
    EXPECT_EQ(dynamic_cast<ShapeFile::Point&>(*file->shapes[1]).y, 42.3584);
    EXPECT_EQ(file->rows[0], (std::vector<std::string>{"nest", "a", "8.5", "47.25", "stork"}));
    EXPECT_EQ(file->rows[1][4], "owl, barn");
    // Two rows of five columns.
    EXPECT_EQ(file->rows.size() * file->rows[0].size(), 10u);
  }
}

TEST(LocationCsv, Failures) {
  QTemporaryDir dir;
  const auto errorOf = [&](const QByteArray& bytes) -> std::string {
    try {
      CsvLocationLoader().load(writeFile(dir, "l.csv", bytes));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(errorOf("Feature,Name,Longitude\nx,y,1\n"), "column Latitude not defined");
  // A header name with a leading space does not match: header names are not trimmed, unlike
  // values.
  EXPECT_EQ(errorOf("Feature,Name, Longitude,Latitude\nx,y,1,2\n"), "column Longitude not defined");
  // Numbers that are none, or no place on the world, are refused naming the line and the column.
  const std::string path = (dir.path() + "/l.csv").toStdString();
  const std::pair<const char*, std::string> refused[] = {
      {"x,y,east,2", "line 3: Longitude 'east' is not a number"},
      {"x,y,1e999,2", "line 3: Longitude '1e999' is out of range"},
      {"x,y,1,-1e999", "line 3: Latitude '-1e999' is out of range"},
      {"x,y,nan,2", "line 3: position 'nan', '2' is not a longitude and latitude on the world"},
      {"x,y,1,inf", "line 3: position '1', 'inf' is not a longitude and latitude on the world"},
      {"x,y,1e308,2", "line 3: position '1e308', '2' is not a longitude and latitude on the world"},
      {"x,y,8,90.5", "line 3: position '8', '90.5' is not a longitude and latitude on the world"},
  };
  for (const auto& [row, message] : refused)
    EXPECT_EQ(errorOf(QByteArray("Feature,Name,Longitude,Latitude\nx,y,180,-90\n") + row + "\n"),
              "location file " + path + " " + message);
  // Text after a leading number is not refused.
  EXPECT_EQ(errorOf("Feature,Name,Longitude,Latitude\nx,y,12.5abc,2\n"), "no error");
  // Without data rows the missing Latitude column is never looked up.
  EXPECT_EQ(errorOf("Feature,Name,Longitude\n"), "no error");  // no data rows: no lookup
  EXPECT_NE(errorOf("Feature,Name,Longitude,Latitude\nx,y\n"), "no error");
  EXPECT_THROW(CsvLocationLoader().load((dir.path() + "/missing.csv").toStdString()), std::logic_error);
  // Coordinates are read by the "C" rules whatever the process's numeric locale.
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = before ? before : "C";
  // Runs only when one of these locales is installed. Their decimal separator is a comma, so
  // "8.25" would be misread if the locale were followed.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    auto file = CsvLocationLoader().load(writeFile(dir, "l.csv", "Feature,Name,Longitude,Latitude\nx,y,8.25,1\n"));
    EXPECT_EQ(dynamic_cast<ShapeFile::Point&>(*file->shapes[0]).x, 8.25);
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Readers are picked by lowercase extension. ".SHP" and ".txt" are refused, and isLoadable returns
// true for them without calling the report callback, which would FAIL.
TEST(GeometryFileLoading, EndingsPickReaders) {
  QTemporaryDir dir;
  EXPECT_EQ(OverlayLayerGeometryFileUtils::load(fixture("points.kml").toStdString())->folders[0]->placemarks.size(), 3u);
  EXPECT_EQ(OverlayLayerGeometryFileUtils::load(fixture("points.shp").toStdString())->folders[0]->fieldInfos.size(), 3u);
  EXPECT_EQ(OverlayLayerGeometryFileUtils::load(fixture("points-xyz.geojson").toStdString())->folders[0]->placemarks.size(), 3u);
  const std::string csv = writeFile(dir, "l.csv", "Feature,Name,Longitude,Latitude\nx,y,1,2\n");
  EXPECT_EQ(OverlayLayerGeometryFileUtils::load(csv)->folders[0]->placemarks.size(), 1u);
  for (const char* name : {"x.SHP", "x.txt"}) {
    const std::string p = writeFile(dir, name, "x");
    try {
      OverlayLayerGeometryFileUtils::load(p);
      ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "unhandled file type");
    }
    EXPECT_TRUE(OverlayLayerGeometryFileUtils::isLoadable(p, [](const std::string&, const std::string&) { FAIL(); }));
  }
}

// A UTM file whose data lie far outside its zone projects off the world; the loader's caller
// counts those coordinates to warn, the file's own zone counts none.
TEST_F(WrittenShapes, CoordinatesProjectedOutsideTheWorldAreCounted) {
  // The same zone text serves as the .prj for both files.
  const std::string zone = "PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"x\"]]";
  // Eastings near 500000 stay on the world; eastings near 9.6e6 project off it. Both rings repeat
  // their first point, so the far ring's 4 vertices are all counted.
  const std::vector<Vector2> near{{500000, 5200000}, {510000, 5200000}, {510000, 5210000}, {500000, 5200000}};
  const std::vector<Vector2> far{{9.6e6, 5200000}, {9.7e6, 5200000}, {9.7e6, 5210000}, {9.6e6, 5200000}};
  const std::string inZone = polygons("near", {{near}});
  // A .prj with the .shp's base name gives the loader the zone.
  writeFile(dir_, "near.prj", zone.c_str());
  const std::string offZone = polygons("far", {{far}});
  writeFile(dir_, "far.prj", zone.c_str());
  EXPECT_EQ(OverlayLayerGeometryFileUtils::countOutsideWorld(*OverlayLayerGeometryFileUtils::load(inZone)), 0u);
  EXPECT_EQ(OverlayLayerGeometryFileUtils::countOutsideWorld(*OverlayLayerGeometryFileUtils::load(offZone)), 4u);
}

TEST_F(WrittenShapes, IsLoadableReportsRefusedFiles) {
  std::vector<std::pair<std::string, std::string>> reports;
  const auto report = [&](const std::string& title, const std::string& text) { reports.emplace_back(title, text); };
  const std::string kml = writeFile(dir_, "bad.kml", "<kml><Document><Folder><Folder/></Folder></Document></kml>");
  // The nested Folder is refused, and so is the polyline below. Each is reported once with a title
  // and a text that starts with "File: " and the path, and isLoadable returns false.
  EXPECT_FALSE(OverlayLayerGeometryFileUtils::isLoadable(kml, report));
  const std::string arc = polyline("arc");
  EXPECT_FALSE(OverlayLayerGeometryFileUtils::isLoadable(arc, report));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].first, "KML import failed: ");
  // The box names the file, as every other refusal does.
  EXPECT_EQ(reports[0].second, "File: " + kml + "\nunhandled kml tag in <Folder>:Folder");
  EXPECT_EQ(reports[1].first, "Shape import failed: ");
  EXPECT_EQ(reports[1].second, "File: " + arc + "\nShape type not supported: '3'");
  // Other failures pass to the caller.
  const std::string csv = writeFile(dir_, "c.csv", "Feature,Name,Longitude\nx,y,1\n");
  // A missing CSV column is not reported but thrown out of isLoadable. Invalid GeoJSON text
  // returns true.
  EXPECT_THROW(OverlayLayerGeometryFileUtils::isLoadable(csv, report), std::logic_error);
  EXPECT_TRUE(OverlayLayerGeometryFileUtils::isLoadable(writeFile(dir_, "j.geojson", "not json"), report));
}

}  // namespace
