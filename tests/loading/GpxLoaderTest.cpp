// GPX files: the document model, grouping names of tracks, segments and waypoints, flat
// reading of unknown elements, cut-off files, and files that are not GPX at all.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "loading/GpxReader.h"
#include "loading/LoaderCorruptedFileException.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderGpx.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "tabular/LoaderExceptions.h"

#include "TempFilesFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Folder of sample files in the formats the loaders read.
const std::string kFormats = std::string(PENDROVA_TEST_DATA_DIR) + "/loading/formats/";

// 2024-05-01T06:00:00Z
constexpr int64_t kT0 = 1714543200000;

// Each test loads into the shared loader_, so groupings from all files loaded in a test gather in
// one map.
class GpxLoaderTest : public TempFilesTest {
 protected:
  // Writes the text to a new numbered .gpx file in the fixture's temporary folder and returns its
  // path.
  std::string write(const std::string& content) { return writeNumbered("track%1.gpx", content); }
  // Loads with default study parameters and a fresh default progress.
  void load(const std::string& path) {
    LoaderProgressDefaultImpl progress;
    loadGPXTrack(loader_, LoaderMbstudyParameters(), path, progress);
  }
  void loadText(const std::string& gpx) { load(write(gpx)); }

  // Grouping names in the map's iteration order; the expected lists in the tests are in byte
  // order, where '_' sorts before letters.
  Strings groupings() const {
    Strings names;
    for (const auto& kv : loader_.maps.event_spaces) names.push_back(kv.first);
    return names;
  }
  const EventSpace& space(const std::string& grouping) const {
    const auto it = loader_.maps.event_spaces.find(grouping);
    // Throws with the name, so a missing grouping fails the test readably instead of dereferencing
    // end().
    if (it == loader_.maps.event_spaces.end()) throw std::out_of_range("no event space " + grouping);
    return *it->second;
  }
  // Returns no values when there is no height slot. Every height must be valid, so a test with
  // invalid heights reads the valid flags itself instead.
  static std::vector<double> heights(const EventSpace& s) {
    const int slot = s.findAuxiliaryIndex(&vocabulary::height);
    if (slot < 0) return {};
    for (char v : s.getAuxiliaryValid()[size_t(slot)]) EXPECT_NE(v, 0) << "every height is valid";
    return s.getAuxiliaryValues()[size_t(slot)];
  }

  LoaderMbstudy loader_;
};

// Wraps the body in a GPX 1.1 root element with its namespace.
std::string gpx11(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
         body + "\n</gpx>\n";
}

}  // namespace

// Files written by an independent program (GPSBabel), both GPX versions.
TEST_F(GpxLoaderTest, GpsBabelFilesOfBothVersionsLoadAlike) {
  for (const char* file : {"morning-run-gpsbabel-1.0.gpx", "morning-run-gpsbabel-1.1.gpx"}) {
    SCOPED_TRACE(file);
    // A fresh loader per file, because loading the same track names twice into one loader is an
    // error.
    LoaderMbstudy fresh;
    LoaderProgressDefaultImpl progress;
    loadGPXTrack(fresh, LoaderMbstudyParameters(), kFormats + file, progress);
    Strings names;
    for (const auto& kv : fresh.maps.event_spaces) names.push_back(kv.first);
    // A track segment becomes "trk_<name>_seg_<n>_gpx"; the waypoints here get "wpt_" with an
    // empty suffix.
    EXPECT_EQ(names, (Strings{"trk_morning-run_seg_0_gpx", "trk_morning-run_seg_1_gpx", "wpt_"}));

    const EventSpace& seg0 = *fresh.maps.event_spaces.at("trk_morning-run_seg_0_gpx");
    ASSERT_EQ(seg0.getNumEvents(), 3);
    // The third time is written with a fraction of a second before the "Z".
    EXPECT_EQ(seg0.getTimestamps(), (std::vector<int64_t>{kT0, kT0 + 10000, kT0 + 20500}));
    EXPECT_DOUBLE_EQ(seg0.getEvent(0).latitude, 47.761);
    EXPECT_DOUBLE_EQ(seg0.getEvent(0).longitude, 9.172);
    EXPECT_EQ(heights(seg0), (std::vector<double>{402.5, 405.0, 407.25}));
    EXPECT_EQ(seg0.getFileName(), kFormats + file);

    const EventSpace& seg1 = *fresh.maps.event_spaces.at("trk_morning-run_seg_1_gpx");
    EXPECT_EQ(seg1.getTimestamps(), (std::vector<int64_t>{kT0 + 7200000, kT0 + 7210000}));

    // Waypoints: the second has no elevation and gets height 0, still valid.
    const EventSpace& wpt = *fresh.maps.event_spaces.at("wpt_");
    ASSERT_EQ(wpt.getNumEvents(), 2);
    // The first waypoint is 12 hours (43200000 ms) before kT0.
    EXPECT_EQ(wpt.getTimestamps()[0], kT0 - 12 * 3600000);
    // The second waypoint has no elevation and is stored as height 0.0.
    EXPECT_EQ(heights(wpt), (std::vector<double>{400.0, 0.0}));
  }
}

TEST_F(GpxLoaderTest, DocumentModelOfHeaderWaypointsAndTracks) {
  const std::string path = write(gpx11(R"(<metadata><name>Lake Survey</name><desc>spring</desc>
<keywords>geese, lake ,, constance</keywords>
<bounds minlat="47.5" minlon="9.0" maxlat="47.9" maxlon="9.5"/>
<time>2024-05-01T06:00:00Z</time></metadata>
<wpt lat="47.6" lon="9.1"><ele>398.5</ele><name>Nest</name><cmt>c</cmt><desc>d</desc><sym>Flag</sym><type>t</type></wpt>
<trk><name>Run</name><desc>x</desc><number>7</number><color>red</color><trkseg>
<trkpt lat="1" lon="2"><ele>3</ele><time>2024-05-01T06:00:00</time><name>p</name><cmt>pc</cmt><sym>s</sym><desc>pd</desc></trkpt>
</trkseg></trk>)"));
  // Status starts as CannotOpen so that Read proves the reader set it.
  GpxReader::Status status = GpxReader::Status::CannotOpen;
  const GpxTopLevel doc = GpxReader::read(QString::fromStdString(path), &status);
  EXPECT_EQ(status, GpxReader::Status::Read);
  EXPECT_EQ(doc.name, "Lake Survey");
  EXPECT_EQ(doc.description, "spring");
  EXPECT_EQ(doc.time, kT0);
  // Four parts, the third empty, blanks trimmed.
  EXPECT_EQ(doc.keywords, (QStringList{"geese", "lake", "", "constance"}));
  // Latitudes map to y and longitudes to x.
  EXPECT_DOUBLE_EQ(doc.bounds.ymin, 47.5);
  EXPECT_DOUBLE_EQ(doc.bounds.xmin, 9.0);
  EXPECT_DOUBLE_EQ(doc.bounds.ymax, 47.9);
  EXPECT_DOUBLE_EQ(doc.bounds.xmax, 9.5);
  ASSERT_EQ(doc.waypoints.size(), 1u);
  const GpxWaypoint& w = doc.waypoints[0];
  EXPECT_DOUBLE_EQ(w.latitude, 47.6);
  EXPECT_DOUBLE_EQ(w.elevation, 398.5);
  EXPECT_EQ(w.time, 0) << "no time element";
  EXPECT_EQ((QStringList{w.name, w.comment, w.description, w.symbol, w.type}),
            (QStringList{"Nest", "c", "d", "Flag", "t"}));
  ASSERT_EQ(doc.tracks.size(), 1u);
  const GpxTrack& t = doc.tracks[0];
  EXPECT_EQ(t.name, "Run");
  EXPECT_EQ(t.number, 7);
  EXPECT_EQ(t.color, "red");
  ASSERT_EQ(t.segments.size(), 1u);
  ASSERT_EQ(t.segments[0].points.size(), 1u);
  const GpxTrackPoint& p = t.segments[0].points[0];
  EXPECT_EQ(p.time, kT0) << "a time without Z is UTC as well";
  EXPECT_EQ((QStringList{p.name, p.comment, p.symbol, p.description}), (QStringList{"p", "pc", "s", "pd"}));
}

TEST_F(GpxLoaderTest, TimeTexts) {
  struct Case {
    const char* text;
    int64_t millis;
  };
  const Case cases[] = {
      {"2024-05-01T06:00:00Z", kT0},
      {"2024-05-01T06:00:00", kT0},
      {"2024-05-01T06:00:00.250Z", kT0 + 250},
      {"2024-05-01T08:00:00+02:00", kT0},
      {"2024-05-01T05:30:00-00:30", kT0},
      {"yesterday", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(GpxBuilder::parseTime(c.text), c.millis) << c.text;
}

TEST_F(GpxLoaderTest, SegmentGroupingNames) {
  // Two segments of "Morning Run"; a track without name; an empty first segment that still
  // takes number 0; two tracks of the same name whose segments 0 merge.
  loadText(gpx11(R"(
<trk><name>Morning Run</name>
  <trkseg><trkpt lat="1" lon="1"><time>2024-05-01T06:00:00Z</time></trkpt></trkseg>
  <trkseg><trkpt lat="2" lon="2"><time>2024-05-01T06:00:01Z</time></trkpt></trkseg>
</trk>
<trk><trkseg><trkpt lat="3" lon="3"/></trkseg></trk>
<trk><name>Empty First</name><trkseg></trkseg><trkseg><trkpt lat="4" lon="4"/></trkseg></trk>
<trk><name>Twice</name><trkseg><trkpt lat="5" lon="5"><time>2024-05-01T06:00:05Z</time></trkpt></trkseg></trk>
<trk><name>Twice</name><trkseg><trkpt lat="6" lon="6"><time>2024-05-01T06:00:02Z</time></trkpt></trkseg></trk>)"));
  // The unnamed track gets an empty name part ("trk__"). Names are lowercased with spaces turned
  // into hyphens. The empty first segment of "Empty First" uses number 0, so its point is in
  // segment 1, and both "Twice" tracks share one segment-0 grouping.
  EXPECT_EQ(groupings(), (Strings{"trk__seg_0_gpx", "trk_empty-first_seg_1_gpx", "trk_morning-run_seg_0_gpx",
                                  "trk_morning-run_seg_1_gpx", "trk_twice_seg_0_gpx"}));
  const EventSpace& twice = space("trk_twice_seg_0_gpx");
  ASSERT_EQ(twice.getNumEvents(), 2);
  // The merged fixes are ordered by time, so the 06:00:02 point (lat 6) comes before the 06:00:05
  // one.
  EXPECT_DOUBLE_EQ(twice.getEvent(0).latitude, 6.0) << "fixes sorted by time";
  EXPECT_EQ(heights(space("trk__seg_0_gpx")), (std::vector<double>{0.0})) << "no ele: height 0, valid";
  // A missing time gives 0, while a time text that cannot be read gives -1, as shown in the
  // extensions test.
  EXPECT_EQ(space("trk__seg_0_gpx").getTimestamps()[0], 0) << "no time: 1970-01-01";
}

TEST_F(GpxLoaderTest, WaypointsAreNamedAfterTheLastNameOfTheHeader) {
  // Reading is flat: the author's name inside the metadata replaces the document name.
  loadText(gpx11(R"(
  <metadata>
    <name>Lake Survey</name>
    <author>
      <name>Jane Doe</name>
      <email id="jane" domain="example.org"/>
    </author>
  </metadata>
  <wpt lat="47.6" lon="9.1">
    <ele>398.5</ele>
    <time>2024-05-01T06:00:00Z</time>
  </wpt>)"));
  // The last <name> read before the waypoints, here the author's, becomes the waypoint grouping
  // suffix, lowercased and hyphenated.
  EXPECT_EQ(groupings(), (Strings{"wpt_jane-doe"}));
  EXPECT_EQ(heights(space("wpt_jane-doe")), (std::vector<double>{398.5}));
}

TEST_F(GpxLoaderTest, ExtensionsOfPointsAreReadFlatAndOfTracksSkippedWhole) {
  loadText(gpx11(R"(<trk><name>T</name>
<extensions><name>Other</name><trkseg><trkpt lat="9" lon="9"/></trkseg></extensions>
<trkseg>
<trkpt lat="1" lon="2"><ele>10</ele><time>2024-05-01T06:00:00Z</time>
  <extensions><ele>20</ele><time>2024-05-01T06:00:07Z</time>
    <gpxtpx:hr xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">120</gpxtpx:hr></extensions>
</trkpt>
<trkpt lat="1" lon="2"><time>not a time</time></trkpt>
</trkseg></trk>)"));
  // The trkseg inside the track's extensions is not loaded, and the track name stays "t" and not
  // "other".
  EXPECT_EQ(groupings(), (Strings{"trk_t_seg_0_gpx"}));
  const EventSpace& s = space("trk_t_seg_0_gpx");
  // The point extension's time (06:00:07) replaces the point's own, and the unreadable "not a
  // time" gives -1, which sorts first.
  EXPECT_EQ(s.getTimestamps(), (std::vector<int64_t>{-1, kT0 + 7000}));
  // The point extension's elevation 20 replaces 10; the second point has none and gets 0.
  EXPECT_EQ(heights(s), (std::vector<double>{0.0, 20.0}));
}

TEST_F(GpxLoaderTest, RoutesAreSkipped) {
  loadText(gpx11(R"(<rte><name>Plan</name><rtept lat="1" lon="1"/></rte>
<rte><rtept lat="2" lon="2"/></rte>)"));
  // Route points produce no grouping at all.
  EXPECT_TRUE(groupings().empty());
}

TEST_F(GpxLoaderTest, CutOffFiles) {
  // Cut inside a track (a download that broke off, a device that lost power): the points read
  // so far are not the track. The file is reported as corrupted with the parser's line.
  const std::string gpsBabel = [] {
    std::ifstream in(kFormats + "morning-run-gpsbabel-1.1.gpx", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  for (const std::string& cut : {std::string(R"(<gpx><trk><name>Cut</name><trkseg>
<trkpt lat="1" lon="1"><time>2024-05-01T06:00:00Z</time></trkpt>
<trkpt lat="2" lon="2"><ele>5</ele>)"),
                                 gpsBabel.substr(0, gpsBabel.size() * 2 / 3)}) {
    try {
      loadText(cut);
      ADD_FAILURE() << "a cut file was opened";
    } catch (const LoaderCorruptedFileException& e) {
      // The message starts with "line " and names the parser's complaint about the early end.
      EXPECT_EQ(std::string(e.what()).rfind("line ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("Premature end of document"), std::string::npos) << e.what();
    }
  }
  // Not well-formed in the middle: a closing tag that does not match.
  EXPECT_THROW(loadText(R"(<gpx><trk><trkseg><trkpt lat="1" lon="1"></trkseg></trk></gpx>)"),
               LoaderCorruptedFileException);
  // None of the refused files left a grouping behind.
  EXPECT_TRUE(groupings().empty());

  // Cut inside a track's extensions or a route: nothing of the file is kept.
  LoaderMbstudy other;
  LoaderProgressDefaultImpl progress;
  const std::string cutExtensions = write("<gpx><trk><name>X</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg>"
                                          "<extensions><a>");
  try {
    loadGPXTrack(other, LoaderMbstudyParameters(), cutExtensions, progress);
    FAIL() << "expected a logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "no closing tag found for extensions");
  }
  EXPECT_THROW(loadGPXTrack(other, LoaderMbstudyParameters(), write("<gpx><rte><rtept lat=\"1\" lon=\"1\"/>"), progress),
               std::logic_error);
  EXPECT_TRUE(other.maps.event_spaces.empty());
}

TEST_F(GpxLoaderTest, FilesThatAreNotGpxAreRefused) {
  EXPECT_THROW(loadText("lat,lon\n1,2\n"), LoaderWrongHeaderException) << "not XML";
  EXPECT_THROW(loadText("{\"1\": {}}"), LoaderWrongHeaderException) << "JSON";
  EXPECT_THROW(loadText("<?xml version=\"1.0\"?><kml><Placemark/></kml>"), LoaderWrongHeaderException)
      << "XML without a gpx element";
  EXPECT_THROW(loadText(""), LoaderWrongHeaderException) << "empty file";
  // A missing file is an access error, not a wrong header.
  EXPECT_THROW(load(dir_.filePath("missing.gpx").toStdString()), LoaderFileAccessException);
  EXPECT_TRUE(groupings().empty());
  // The reader itself says why and returns the empty document.
  GpxReader::Status status = GpxReader::Status::Read;
  const GpxTopLevel doc = GpxReader::read(dir_.filePath("missing.gpx"), &status);
  EXPECT_EQ(status, GpxReader::Status::CannotOpen);
  EXPECT_TRUE(doc.tracks.empty());
}

TEST_F(GpxLoaderTest, DocumentTypeDeclarationsAreRefusedBeforeParsing) {
  // Nested entities: expanded, the one reference below would stand for 10^8 "lol"s.
  std::string dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY l0 \"lol\">\n";
  // Each level l1 to l8 holds ten references to the level below, so l8 expands to 10^8 copies of
  // "lol".
  for (int i = 1; i <= 8; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">\n";
  }
  dtd += "]>\n<gpx version=\"1.1\"><trk><name>&l8;</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>\n";
  // The file is refused before parsing and the message names the document type (DTD).
  try {
    loadText(dtd);
    ADD_FAILURE() << "a document type declaration was parsed";
  } catch (const LoaderWrongHeaderException& e) {
    EXPECT_NE(std::string(e.what()).find("document type (DTD)"), std::string::npos) << e.what();
  }
  // A plain declaration without entities is refused too: GPX has none.
  EXPECT_THROW(loadText("<!DOCTYPE gpx>\n<gpx><wpt lat=\"1\" lon=\"1\"/></gpx>"), LoaderWrongHeaderException);
  GpxReader::Status status = GpxReader::Status::Read;
  QString problem;
  // The reader reports Refused, fills the problem text and returns an empty document.
  const GpxTopLevel doc = GpxReader::read(QString::fromStdString(write(dtd)), &status, &problem);
  EXPECT_EQ(status, GpxReader::Status::Refused);
  EXPECT_TRUE(problem.contains(QStringLiteral("(DTD)"))) << problem.toStdString();
  EXPECT_TRUE(doc.tracks.empty());
  EXPECT_TRUE(groupings().empty());
}

TEST_F(GpxLoaderTest, SecondFileWithTheSameTrackNamesFailsWithoutAddingAnything) {
  const std::string first = gpx11(R"(<trk><name>Run</name><trkseg><trkpt lat="1" lon="1"/></trkseg></trk>)");
  const std::string second = gpx11(R"(<trk><name>Alpha</name><trkseg><trkpt lat="1" lon="1"/></trkseg></trk>
<trk><name>Run</name><trkseg><trkpt lat="1" lon="1"/></trkseg></trk>)");
  loadText(first);
  try {
    // The second file's "Alpha" track comes before the duplicate "Run", yet afterwards only the
    // first file's grouping remains, so a failing file adds nothing.
    loadText(second);
    FAIL() << "expected a logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "GPX loader: there is already an event space with this grouping name: 'trk_run_seg_0_gpx'");
  }
  EXPECT_EQ(groupings(), (Strings{"trk_run_seg_0_gpx"}));
}

// A position that is not a number, infinite or off the world is no fix (the track point loaded
// silently and crashed a later estimate, or put the fit off the map): it is left out and
// counted, as in a study CSV. A missing elevation text that is not a number is no height.
TEST_F(GpxLoaderTest, PointsWithoutAPositionOnTheWorldAreLeftOutAndCounted) {
  struct Case {
    const char* lat;
    const char* lon;
  };
  // Each case is off the world: NaN in either case, infinities, 1e308, a latitude just above 90, a
  // longitude just below -180, and a tiny valid latitude paired with a longitude of -1.8e308.
  const Case refused[] = {{"nan", "nan"}, {"NaN", "9"},      {"47", "inf"},      {"-inf", "9"},
                          {"1e308", "1e308"}, {"90.0001", "9"}, {"47", "-180.0001"}, {"1e-320", "-1.8e308"}};
  // Valid position with a NaN elevation: the point is kept but its height is invalid.
  std::string points = "<trkpt lat=\"47.5\" lon=\"9.5\"><ele>nan</ele><time>2024-05-01T06:00:00Z</time></trkpt>";
  // Gives the refused points times 06:00:01 to 06:00:08.
  int second = 0;
  for (const Case& c : refused) {
    ++second;
    points += std::string("<trkpt lat=\"") + c.lat + "\" lon=\"" + c.lon + "\"><time>2024-05-01T06:00:0" +
              std::to_string(second) + "Z</time></trkpt>";
  }
  // The corners of the world are positions.
  points += "<trkpt lat=\"90\" lon=\"-180\"><ele>7</ele><time>2024-05-01T06:01:00Z</time></trkpt>";
  // The NaN waypoint is refused while the opposite corner (-90, 180) is kept.
  loadText(gpx11("<wpt lat=\"nan\" lon=\"1\"/><wpt lat=\"-90\" lon=\"180\"/><trk><name>T</name><trkseg>" +
                 points + "</trkseg></trk>"));

  EXPECT_EQ(groupings(), (Strings{"trk_t_seg_0_gpx", "wpt_"}));
  const EventSpace& track = space("trk_t_seg_0_gpx");
  ASSERT_EQ(track.getNumEvents(), 2);
  // Only the first point (kT0) and the corner point (one minute later) remain.
  EXPECT_EQ(track.getTimestamps(), (std::vector<int64_t>{kT0, kT0 + 60000}));
  EXPECT_DOUBLE_EQ(track.getEvent(1).latitude, 90.0);
  EXPECT_DOUBLE_EQ(track.getEvent(1).longitude, -180.0);
  // The NaN elevation is no height; the other one is.
  const int slot = track.findAuxiliaryIndex(&vocabulary::height);
  ASSERT_GE(slot, 0);
  const std::vector<char>& valid = track.getAuxiliaryValid()[size_t(slot)];
  ASSERT_EQ(valid.size(), 2u);
  EXPECT_EQ(valid[0], 0);
  EXPECT_NE(valid[1], 0);
  EXPECT_EQ(space("wpt_").getNumEvents(), 1);
  // 12 points were read (10 track points and 2 waypoints), and 9 of them (8 track points and 1
  // waypoint) had no position.
  EXPECT_EQ(loader_.lastPositionFile.points, 12);
  EXPECT_EQ(loader_.lastPositionFile.noPosition, 9);

  // A file whose every point is refused adds no grouping at all.
  LoaderMbstudy fresh;
  LoaderProgressDefaultImpl progress;
  // The file's only waypoint is off the world, so no grouping is added while the refusal is still
  // counted.
  loadGPXTrack(fresh, LoaderMbstudyParameters(), write(gpx11("<wpt lat=\"1e308\" lon=\"0\"/>")), progress);
  EXPECT_TRUE(fresh.maps.event_spaces.empty());
  EXPECT_EQ(fresh.lastPositionFile.noPosition, 1);
}
