// The KML reader on GDAL-made fixtures and hand-written documents: the accepted subset, its
// rejections, styles and style maps, network links (missing, merged, cyclic, too deep).
#include "geodata/KmlReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include "GeodataTestSupport.h"

namespace {

using GB = GeometryBuilder;
using geodatatest::writeFile;

QByteArray kml(const QByteArray& documentBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" +
         documentBody + "</Document></kml>\n";
}

QByteArray placemark(const QByteArray& body) { return "<Placemark>" + body + "</Placemark>"; }

// Writes the bytes to a temporary doc.kml and reads them back.
std::unique_ptr<GB::GeometryFile> readText(const QByteArray& bytes) { return geodatatest::readBytes<KmlReader>(bytes, "doc.kml"); }
// Gives the text of a `std::logic_error` thrown while reading, or "no error" if the read succeeds.
std::string errorOf(const QByteArray& bytes) { return geodatatest::readError<KmlReader>(bytes, "doc.kml"); }

TEST(KmlReader, GdalPointsMatchOgrinfo) {
  // The placemark names and positions of a GDAL-written KML are checked against GDAL's own ogrinfo
  // listing of it.
  const auto file = KmlReader().read(geodatatest::fixture("points.kml").toStdString());
  const auto expected = geodatatest::readOgrInfo(geodatatest::fixture("points.kml.ogrinfo.txt"));
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(file->folders.size(), 1u);
  const auto& placemarks = file->folders[0]->placemarks;
  ASSERT_EQ(placemarks.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // ogrinfo lists the KML name under its "Name" field.
    EXPECT_EQ(placemarks[i]->name, expected[i].fields.at("Name"));
    ASSERT_EQ(placemarks[i]->geometries.size(), 1u);
    const auto* p = dynamic_cast<const GB::Point*>(placemarks[i]->geometries[0].get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, expected[i].coordinates.at(0));
    EXPECT_EQ(p->y, expected[i].coordinates.at(1));
    EXPECT_TRUE(placemarks[i]->fieldValues.empty());  // the reader sets no fields
    EXPECT_FALSE(placemarks[i]->hasTime);
  }
}

// GDAL puts the style inside the Placemark, and the reader accepts no style there, so the whole
// file is refused.
TEST(KmlReader, GdalPolygonWithInlineStyleIsRefused) {
  try {
    KmlReader().read(geodatatest::fixture("polygon.kml").toStdString());
    FAIL();
  } catch (const UnhandledKMLTag& e) {
    EXPECT_STREQ(e.what(), "unhandled kml tag in <Placemark>: :Style");
  }
}

TEST(KmlReader, RefusalsAndErrors) {
  // Every case is compared with its exact message. Points need two or three components; a nested
  // Folder, TimeStamp, altitudeMode, unknown Style children, `fill` in LineStyle and `width` in
  // PolyStyle are refused; two rings in one outerBoundaryIs surface the builder's own message;
  // broken XML and empty input give one general XML error text.
  const std::vector<std::pair<QByteArray, std::string>> cases = {
      {"<?xml version=\"1.0\"?><gpx/>", "expected 'kml' tag"},
      {"<kml><Folder/></kml>", "expected 'Document' tag"},
      {kml(placemark("<Point><coordinates>8.5,47.3,1,2</coordinates></Point>")), "expected 2 or 3 components in coordinate"},
      {kml(placemark("<Point><coordinates>8.5</coordinates></Point>")), "expected 2 or 3 components in coordinate"},
      {kml(placemark("<Point><altitudeMode>absolute</altitudeMode></Point>")),
       "unhandled kml tag in <Point>: :altitudeMode"},
      {kml("<Folder><Folder/></Folder>"), "unhandled kml tag in <Folder>:Folder"},
      {kml(placemark("<TimeStamp/>")), "unhandled kml tag in <Placemark>: :TimeStamp"},
      {kml("<Style id=\"s\"><BalloonStyle/></Style>"), "unhandled kml tag in <Style>:BalloonStyle"},
      {kml("<Style id=\"s\"><LineStyle><fill>1</fill></LineStyle></Style>"), "unhandled kml tag in <LineStyle>:fill"},
      {kml("<Style id=\"s\"><PolyStyle><width>1</width></PolyStyle></Style>"), "unhandled kml tag in <PolyStyle>:width"},
      {kml(placemark("<LineString><altitudeMode>x</altitudeMode></LineString>")),
       "unhandled kml tag in <LineString>: :altitudeMode"},
      {kml(placemark("<Polygon><outerBoundaryIs><LinearRing><extrude>1</extrude></LinearRing></outerBoundaryIs></Polygon>")),
       "unhandled kml tag in <LinearRing>: :extrude"},
      {kml(placemark("<Polygon><outerBoundaryIs><Point/></outerBoundaryIs></Polygon>")),
       "unhandled kml tag in <OuterBoundaryIs>: :Point"},
      {kml(placemark("<Polygon><innerBoundaryIs><Point/></innerBoundaryIs></Polygon>")),
       "unhandled kml tag in <InnerBoundaryIs>: :Point"},
      {kml(placemark("<Polygon><Point/></Polygon>")), "unhandled kml tag in <Polygon>: :Point"},
      {kml(placemark("<MultiGeometry><Point/></MultiGeometry>")), "unhandled kml tag in <MultiGeometry>: :Point"},
      {kml("<Folder><NetworkLink><Region/></NetworkLink></Folder>"), "unhandled kml tag in <NetworkLink>: :Region"},
      {kml("<Folder><NetworkLink><Link><refreshMode/></Link></NetworkLink></Folder>"),
       "unhandled kml tag in <NetworkLink>: :refreshMode"},
      {kml("<Document/>"), "unhandled kml tag in <Document>:Document"},
      {kml(placemark("<Polygon><outerBoundaryIs><LinearRing/><LinearRing/></outerBoundaryIs></Polygon>")),
       "endRing: there already is a outer ring in polygon"},
      {kml(placemark("<name>a<b/></name>")), "xml stream reader error"},
      {"<kml><Document><Placemark></Document></kml>", "xml stream reader error"},
      {"", "xml stream reader error"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(bytes.toStdString());
    EXPECT_EQ(errorOf(bytes), text);
  }
  // A file that cannot be opened is reported as a `std::logic_error` or a subclass of it.
  EXPECT_THROW(KmlReader().read("/nonexistent/overlay.kml"), std::logic_error);
}

TEST(KmlReader, DocumentShapes) {
  // The second placemark also carries visibility and ExtendedData with an unknown child; these are
  // accepted and produce nothing.
  auto file = readText(kml(placemark("<name>a</name><Point><coordinates>8.5,47.3,0</coordinates></Point>") +
                           placemark("<name>b</name><visibility>1</visibility><ExtendedData><x/></ExtendedData>"
                                     "<LineString><coordinates>1,2,3 4,5,6</coordinates></LineString>"
                                     "<MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>\n"
                                     "  0,0,0 1,0,0 0,1,0 0,0,0\n  </coordinates></LinearRing></outerBoundaryIs>"
                                     "<innerBoundaryIs><LinearRing><coordinates>0.1,0.1,0 0.2,0.1,0 0.1,0.2,0"
                                     "</coordinates></LinearRing><LinearRing><coordinates>0.3,0.3,0</coordinates>"
                                     "</LinearRing></innerBoundaryIs></Polygon></MultiGeometry>"
                                     "<Point><coordinates>1,1,1</coordinates><coordinates>2,3,4</coordinates></Point>")));
  // Each placemark placed directly in the Document gets a folder of its own.
  ASSERT_EQ(file->folders.size(), 2u);  // one folder per placemark directly in the document
  const auto& a = *file->folders[0]->placemarks.at(0);
  EXPECT_EQ(a.name, "a");
  const auto* p = dynamic_cast<const GB::Point*>(a.geometries.at(0).get());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 8.5);
  EXPECT_EQ(p->y, 47.3);
  const auto& b = *file->folders[1]->placemarks.at(0);
  // The Polygon inside MultiGeometry is flattened into the placemark's own list of geometries,
  // between the line and the point.
  ASSERT_EQ(b.geometries.size(), 3u);
  const auto* line = dynamic_cast<const GB::LineString*>(b.geometries[0].get());
  ASSERT_TRUE(line);
  ASSERT_EQ(line->points.size(), 2u);
  EXPECT_EQ(line->points[1].x, 4.0);
  EXPECT_EQ(line->points[1].y, 5.0);
  const auto* poly = dynamic_cast<const GB::Polygon*>(b.geometries[1].get());
  ASSERT_TRUE(poly && poly->outerRing);
  EXPECT_EQ(poly->outerRing->points.size(), 4u);  // the closing point stays
  // The second inner ring has a single tuple and is still accepted.
  ASSERT_EQ(poly->innerRings.size(), 2u);
  EXPECT_EQ(poly->innerRings[0]->type, GB::inner);
  const auto* last = dynamic_cast<const GB::Point*>(b.geometries[2].get());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->x, 2.0);  // a later coordinates element replaces the earlier one
}

TEST(KmlReader, CoordinateListsSplitAtSpacesOnly) {
  // A line and a ring read the same text alike: white space around the list is no tuple.
  const QByteArray tuples = "1,2,3 4,5,6 \n";
  auto file = readText(kml(placemark("<LineString><coordinates>" + tuples + "</coordinates></LineString>")));
  const auto* trailing = dynamic_cast<const GB::LineString*>(file->folders[0]->placemarks[0]->geometries[0].get());
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->points.size(), 2u);
  file = readText(kml(placemark("<Polygon><outerBoundaryIs><LinearRing><coordinates>" + tuples +
                                     "</coordinates></LinearRing></outerBoundaryIs></Polygon>")));
  const auto* poly = dynamic_cast<const GB::Polygon*>(file->folders[0]->placemarks[0]->geometries[0].get());
  ASSERT_TRUE(poly && poly->outerRing);
  EXPECT_EQ(poly->outerRing->points.size(), 2u);
  // A newline does not split tuples, so "3\n4" stays in one tuple and gives five components, which
  // is refused.
  EXPECT_EQ(errorOf(kml(placemark("<LineString><coordinates>1,2,3\n4,5,6</coordinates></LineString>"))),
            "expected 2 or 3 components in coordinate");
  // Without altitudes, as most tools write them.
  file = readText(kml(placemark("<LineString><coordinates>1,2 4.5,-6</coordinates></LineString>")));
  const auto* flat = dynamic_cast<const GB::LineString*>(file->folders[0]->placemarks[0]->geometries[0].get());
  ASSERT_TRUE(flat);
  ASSERT_EQ(flat->points.size(), 2u);
  EXPECT_EQ(flat->points[1].x, 4.5);
  EXPECT_EQ(flat->points[1].y, -6.0);
  // Spaces around a single point's tuple are accepted.
  file = readText(kml(placemark("<Point><coordinates> 8.5,47.25 </coordinates></Point>")));
  const auto* point = dynamic_cast<const GB::Point*>(file->folders[0]->placemarks[0]->geometries[0].get());
  ASSERT_TRUE(point);
  EXPECT_EQ(point->x, 8.5);
  EXPECT_EQ(point->y, 47.25);
  // Numbers by the "C" rules; text that is no number reads as 0.
  file = readText(kml(placemark("<LineString><coordinates>+1.5e1,-2.25,x abc,1e-2,0</coordinates></LineString>")));
  const auto* line = dynamic_cast<const GB::LineString*>(file->folders[0]->placemarks[0]->geometries[0].get());
  ASSERT_TRUE(line);
  ASSERT_EQ(line->points.size(), 2u);
  EXPECT_EQ(line->points[0].x, 15.0);
  EXPECT_EQ(line->points[0].y, -2.25);
  EXPECT_EQ(line->points[1].x, 0.0);
  EXPECT_EQ(line->points[1].y, 0.01);
}

TEST(KmlReader, StylesAndStyleMaps) {
  // The first Style has an IconStyle with an unknown child, and that is accepted; the second has
  // no id and a LineStyle child that would otherwise be refused. The StyleMap ignores unknown
  // children such as `extra` and `other`.
  auto file = readText(kml(
      "<name>n</name><Style id=\"river\"><LineStyle><color>ff0000ff</color><width>wide</width></LineStyle>"
      "<PolyStyle><color>7fff0000</color><fill>1</fill><outline>true</outline></PolyStyle><IconStyle><x/></IconStyle>"
      "</Style><Style><LineStyle><bogus/></LineStyle></Style>"
      "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#a</styleUrl></Pair>"
      "<Pair><key>highlight</key><styleUrl>#b</styleUrl><extra/></Pair><other/></StyleMap>"
      "<StyleMap id=\"m\"><Pair><key>normal</key><styleUrl>#river</styleUrl></Pair></StyleMap>" +
      placemark("<styleUrl>#river</styleUrl>") + placemark("<styleUrl></styleUrl>")));
  ASSERT_EQ(file->styles.size(), 1u);  // the style without an id is skipped whole
  const auto& s = *file->styles[0];
  EXPECT_EQ(s.id, "#river");
  EXPECT_TRUE(s.hasLineColor);
  // KML colours are aabbggrr, so ff0000ff is alpha 255, blue 0, green 0, red 255, and 7fff0000 is
  // alpha 127 with full blue.
  EXPECT_EQ(s.lineColor, QColor(255, 0, 0, 255));
  EXPECT_TRUE(s.hasLineWidth);
  // The width "wide" is not a number: the width counts as set, with the value 0.
  EXPECT_EQ(s.lineWidth, 0.0);
  EXPECT_EQ(s.polyColor, QColor(0, 0, 255, 127));
  EXPECT_TRUE(s.hasFill);
  EXPECT_TRUE(s.fill);
  EXPECT_TRUE(s.hasOutline);
  EXPECT_FALSE(s.outline);  // "true" is no integer
  ASSERT_EQ(file->styleMaps->size(), 1u);
  const auto& entries = file->styleMaps->at("#m").entries;
  // A later map of the same id replaces only the keys it names, so the earlier "highlight" entry
  // survives.
  EXPECT_EQ(entries.at("normal"), "#river");  // the second map of the same id overwrites
  EXPECT_EQ(entries.at("highlight"), "#b");
  EXPECT_EQ(file->folders.at(0)->placemarks.at(0)->styleUrl, "#river");
  // An empty styleUrl leaves the placemark with no style URL at all.
  EXPECT_FALSE(file->folders.at(1)->placemarks.at(0)->hasStyleUrl);
}

// Coordinates that are no place on the world are refused naming the file and line; they were
// painted through an out-of-range integer conversion (stray lines, a polygon over the world).
TEST(KmlReader, CoordinatesOffTheWorldAreRefused) {
  // The cases are NaN, infinity, a longitude that overflows, a longitude below -180 and a latitude
  // below -90; for each, the message must quote the exact tuple that is refused.
  const std::pair<QByteArray, std::string> cases[] = {
      {"<Point><coordinates>nan,47,0</coordinates></Point>", "'nan,47,0'"},
      {"<Point><coordinates>8,inf,0</coordinates></Point>", "'8,inf,0'"},
      {"<LineString><coordinates>1,2,0 1e308,2,0</coordinates></LineString>", "'1e308,2,0'"},
      {"<LineString><coordinates>1,2,0 -180.5,2,0</coordinates></LineString>", "'-180.5,2,0'"},
      {"<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0,0 1,0,0 0,-91,0 0,0,0</coordinates>"
       "</LinearRing></outerBoundaryIs></Polygon>",
       "'0,-91,0'"},
  };
  QTemporaryDir dir;
  for (const auto& [geometry, tuple] : cases) {
    SCOPED_TRACE(geometry.toStdString());
    const std::string path = writeFile(dir, "off.kml", kml("\n" + placemark(geometry)));
    try {
      KmlReader().read(path);
      ADD_FAILURE() << "read";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "KML file " + path + " line 3: coordinate " + tuple +
                              " is not a longitude and latitude on the world");
    }
  }
  // The bounds are inclusive: -180, -90 and 180, 90 are accepted.
  EXPECT_EQ(errorOf(kml(placemark("<LineString><coordinates>-180,-90,0 180,90,0</coordinates></LineString>"))),
            "no error");
}

TEST(KmlReader, EmptyKmlGivesAnEmptyFile) {
  // A kml root with no Document is accepted as an empty file, although a kml with some other child
  // is refused above.
  auto file = readText("<kml/>");
  EXPECT_TRUE(file->folders.empty());
  EXPECT_TRUE(file->styles.empty());
}

// A folder holding one placemark of the same name, then a network link to `href`; the name shows
// where each folder ends up.
QByteArray folderWithLink(const QByteArray& href, const QByteArray& name = "holder") {
  return "<Folder><name>" + name + "</name>" + placemark("<name>" + name + "</name>") +
         "<NetworkLink><Link><href>" + href + "</href></Link></NetworkLink></Folder>";
}

TEST(KmlReader, NetworkLinksMergeFoldersBeforeTheLinkingFolder) {
  QTemporaryDir dir;
  writeFile(dir, "sub/linked.kml",
            kml("<Style id=\"only-linked\"/><Folder>" + placemark("<name>l1</name>") + "</Folder><Folder>" +
                placemark("<name>l2</name>") + "</Folder>"));
  // The href is resolved from the linking file's folder, so "sub/linked.kml" is found beside
  // main.kml, while "missing.kml" does not exist.
  const std::string path = writeFile(dir, "main.kml", kml(folderWithLink("sub/linked.kml") + folderWithLink("missing.kml", "m")));
  auto file = KmlReader().read(path);
  // Two folders from the linked file, then the two folders of main.kml.
  ASSERT_EQ(file->folders.size(), 4u);
  EXPECT_EQ(file->folders[0]->placemarks[0]->name, "l1");
  EXPECT_EQ(file->folders[1]->placemarks[0]->name, "l2");
  EXPECT_EQ(file->folders[2]->placemarks[0]->name, "holder");
  EXPECT_EQ(file->folders[3]->placemarks[0]->name, "m");  // a missing link adds nothing
  EXPECT_TRUE(file->styles.empty());                      // the linked file's styles are dropped
}

TEST(KmlReader, CyclicAndDeepLinksAreSkipped) {
  // b's link to a is skipped because a is already on the chain, and b2's link to b is skipped
  // because b is being read; so b's two folders come before a's own folder.
  QTemporaryDir dir;
  // a links to b, b links back to a and to itself: each file is read once along the chain.
  writeFile(dir, "b.kml", kml(folderWithLink("a.kml", "b") + folderWithLink("b.kml", "b2")));
  const std::string a = writeFile(dir, "a.kml", kml(folderWithLink("b.kml", "a")));
  auto file = KmlReader().read(a);
  std::vector<std::string> names;
  for (const auto& f : file->folders) names.push_back(f->placemarks.at(0)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "b2", "a"}));

  // A chain d0 -> d1 -> ... -> d11: at most eight links are followed.
  for (int i = 0; i < 12; ++i)
    writeFile(dir, QString("d%1.kml").arg(i),
              kml(folderWithLink(QString("d%1.kml").arg(i + 1).toUtf8(), QString("d%1").arg(i).toUtf8())));
  file = KmlReader().read((dir.path() + "/d0.kml").toStdString());
  // With eight links followed, d0 to d8 are read, giving nine folders: the deepest is inserted
  // first, so d8 leads and d0 comes last.
  EXPECT_EQ(file->folders.size(), size_t(KmlReader::maxLinkDepth + 1));
  EXPECT_EQ(file->folders.front()->placemarks.at(0)->name, "d8");
  EXPECT_EQ(file->folders.back()->placemarks.at(0)->name, "d0");
}

// A link is read only from the linking file's folder and below: "../" and a symbolic link out of
// the folder are refused (the file outside was read and merged before).
TEST(KmlReader, LinksOutOfTheFilesFolderAreRefused) {
  QTemporaryDir dir;
  writeFile(dir, "secret_outside.kml", kml("<Folder>" + placemark("<name>secret</name>") + "</Folder>"));
  writeFile(dir, "data/sub/below.kml", kml("<Folder>" + placemark("<name>below</name>") + "</Folder>"));
  // A symbolic link inside data/ that points at the file outside it.
  ASSERT_TRUE(QFile::link(dir.path() + "/secret_outside.kml", dir.path() + "/data/escape.kml"));
  const std::string path =
      writeFile(dir, "data/main.kml",
                kml(folderWithLink("../secret_outside.kml", "up") + folderWithLink("escape.kml", "sym") +
                    folderWithLink("sub/below.kml", "down") + folderWithLink("sub/../../secret_outside.kml", "mixed")));
  auto file = KmlReader().read(path);
  std::vector<std::string> names;
  for (const auto& f : file->folders) names.push_back(f->placemarks.at(0)->name);
  // No "secret" folder appears: the links through "../", through the symbolic link and through
  // "sub/../../" add nothing. The allowed link puts "below" before its linking folder "down".
  EXPECT_EQ(names, (std::vector<std::string>{"up", "sym", "below", "down", "mixed"}));
}

TEST(KmlReader, AnErrorInALinkedFileEndsTheRead) {
  QTemporaryDir dir;
  writeFile(dir, "bad.kml", "<gpx/>");
  // The linked file has a gpx root, so reading it fails.
  const std::string path = writeFile(dir, "main.kml", kml(folderWithLink("bad.kml")));
  try {
    KmlReader().read(path);
    FAIL();
  } catch (const std::logic_error& e) {
    // The linked file's own error reaches the caller unchanged, and no file is returned.
    EXPECT_STREQ(e.what(), "expected 'kml' tag");
  }
}

}  // namespace
