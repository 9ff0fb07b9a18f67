// OpenCollar JSON: entry order, ports as groupings, positions of sensor entries and failed
// fixes, attribute values, and files that are not OpenCollar JSON.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderOpenCollarJson.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "tabular/LoaderExceptions.h"

#include "TempFilesFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Builds one fix entry on port 2. The extra payload text `more` is spliced into "data" right after
// fix_time, so it must begin with a comma. std::to_string prints six decimals, so 47.5 is written
// as "47.500000", which parses back to the same value.
std::string gps(int timestamp, bool success, double lat, double lon, double fixTime, const std::string& more = "") {
  return "{\"timestamp\": " + std::to_string(timestamp) + ", \"port\": 2, \"name\": \"gps\", \"data\": {\"success\": " +
         (success ? "true" : "false") + ", \"latitude\": " + std::to_string(lat) +
         ", \"longitude\": " + std::to_string(lon) + ", \"fix_time\": " + std::to_string(fixTime) + more + "}}";
}

// Takes the timestamp as text, so fractional seconds such as "99.75" reach the file exactly as
// written. acc_y, acc_z and bat are fixed at -1, 0.5 and 3.6, which the attribute checks rely on.
std::string sensor(const std::string& timestamp, int port, double accX, double temperature = 20.5) {
  return "{\"timestamp\": " + timestamp + ", \"port\": " + std::to_string(port) +
         ", \"data\": {\"acc_x\": " + std::to_string(accX) +
         ", \"acc_y\": -1, \"acc_z\": 0.5, \"temperature\": " + std::to_string(temperature) + ", \"bat\": 3.6}}";
}

class OpenCollarJsonTest : public TempFilesTest {
 protected:
  // Each call writes a new file from the "%1" pattern, so several loads in one test do not reuse a
  // path.
  std::string write(const std::string& content) { return writeNumbered("collar%1.json", content); }
  // Every load goes into the same loader_, so groupings from earlier loads in a test stay; the
  // second-file test depends on this.
  void load(const std::string& json) {
    LoaderProgressDefaultImpl progress;
    loadOpenCollarJson(loader_, LoaderMbstudyParameters(), write(json), progress);
  }
  // Names come back in the map's key order; the expected lists are in text order, with "port-12"
  // before "port-2".
  Strings groupings() const {
    Strings names;
    for (const auto& kv : loader_.maps.event_spaces) names.push_back(kv.first);
    return names;
  }
  const EventSpace& space(const std::string& g) const { return *loader_.maps.event_spaces.at(g); }
  // A missing attribute yields an empty vector instead of an out-of-range read, so the comparison
  // fails cleanly.
  static std::vector<double> column(const EventSpace& s, const DoubleAttribute& a) {
    const int slot = s.findAuxiliaryIndex(&a);
    return slot < 0 ? std::vector<double>{} : s.getAuxiliaryValues()[size_t(slot)];
  }
  static std::vector<std::pair<double, double>> positions(const EventSpace& s) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < s.getNumEvents(); ++i) out.emplace_back(s.getEvent(i).latitude, s.getEvent(i).longitude);
    return out;
  }

  LoaderMbstudy loader_;
};

}  // namespace

TEST_F(OpenCollarJsonTest, EntriesAreReadInTimestampOrderWithPortsAsGroupings) {
  // Entry numbers do not follow time; the numbering has gaps ("5", "12"); a sensor entry
  // comes before any fix; a failed fix repeats the last position with its own fix time.
  load("{"
       "\"1\": " + sensor("300", 4, 3.0) + ","
       "\"2\": " + gps(100, false, 9, 9, 90, ", \"altitude\": 11, \"pDOP\": 2.5") + ","
       "\"3\": " + gps(200, true, 47.5, 9.25, 195, ", \"altitude\": 400, \"pDOP\": 1.5") + ","
       "\"5\": " + sensor("50", 12, 1.0) + ","
       "\"12\": " + gps(400, false, 1, 1, 398, ", \"pDOP\": 4") + ","
       "\"7\": {\"timestamp\": 250, \"port\": 3, \"data\": {}}"
       "}");
  // The port 3 entry with empty data produces no grouping; only ports 2, 4 and 12 appear.
  EXPECT_EQ(groupings(), (Strings{"OpenCollar_port-12", "OpenCollar_port-2", "OpenCollar_port-4"}));

  const EventSpace& fixes = space("OpenCollar_port-2");
  // Fix events are timed by fix_time, not by the entry timestamp, in ms: 90 s becomes 90000. The
  // failed fix "2" has no earlier position, so it sits at (0, 0) although its payload says 9, 9.
  EXPECT_EQ(fixes.getTimestamps(), (std::vector<int64_t>{90000, 195000, 398000})) << "fix times";
  // The failed fix "12" repeats (47.5, 9.25) from "3" instead of its own 1, 1.
  EXPECT_EQ(positions(fixes), (std::vector<std::pair<double, double>>{{0, 0}, {47.5, 9.25}, {47.5, 9.25}}));
  // A payload without "altitude" gives height 0, still valid.
  EXPECT_EQ(column(fixes, vocabulary::height), (std::vector<double>{11, 400, 0}));
  // pDOP is kept for failed fixes too: 2.5 from "2" and 4 from "12".
  EXPECT_EQ(column(fixes, vocabulary::dop), (std::vector<double>{2.5, 1.5, 4}));

  const EventSpace& early = space("OpenCollar_port-12");
  EXPECT_EQ(early.getTimestamps(), (std::vector<int64_t>{50000}));
  // The port 12 entry at 50 s comes before every fix, so it gets (0, 0); its time is the entry
  // timestamp times 1000.
  EXPECT_EQ(positions(early), (std::vector<std::pair<double, double>>{{0, 0}})) << "before any fix";

  const EventSpace& late = space("OpenCollar_port-4");
  EXPECT_EQ(late.getTimestamps(), (std::vector<int64_t>{300000}));
  // At 300 s the last position is the successful fix of 200 s.
  EXPECT_EQ(positions(late), (std::vector<std::pair<double, double>>{{47.5, 9.25}}));
  EXPECT_EQ(column(late, vocabulary::accXEvent), (std::vector<double>{3.0}));
  EXPECT_EQ(column(late, vocabulary::accYEvent), (std::vector<double>{-1.0}));
  EXPECT_EQ(column(late, vocabulary::accZEvent), (std::vector<double>{0.5}));
  EXPECT_EQ(column(late, vocabulary::temperature), (std::vector<double>{20.5}));
  EXPECT_EQ(column(late, vocabulary::batteryVoltage), (std::vector<double>{3.6}));
}

// Positions off the world are no fixes: the track stayed on the map only in name (zoomed out
// to 2,000 km, bounds of 1.79769e+308..inf). They are left out and counted; later entries keep
// the last position on the world.
TEST_F(OpenCollarJsonTest, PositionsOffTheWorldAreLeftOutAndCounted) {
  // Entry "2" is written out by hand so 1e308 stays in exponent form in the JSON.
  load("{"
       "\"1\": " + gps(100, true, 47.5, 9.25, 100) + ","
       "\"2\": {\"timestamp\": 200, \"port\": 2, \"data\": {\"success\": true, \"latitude\": 1e308, "
       "\"longitude\": 1e308, \"fix_time\": 200}},"
       "\"3\": " + gps(300, true, 999, -999, 300) + ","
       "\"4\": " + gps(400, true, 91.5, 9.25, 400) + ","
       "\"5\": " + gps(500, true, 45, 181, 500) + ","
       "\"6\": " + sensor("600", 4, 1.0) + ","
       "\"7\": " + gps(700, false, 999, 999, 700) + ","
       "\"8\": " + gps(800, true, -90, -180, 800) +
       "}");
  const EventSpace& fixes = space("OpenCollar_port-2");
  // Entries 2 to 5 are dropped: each has latitude beyond ±90 or longitude beyond ±180 (1e308,
  // 999/-999, 91.5, 181). The failed fix 7 is kept at the last on-world position, and 8 at exactly
  // -90, -180 is kept, so the limits are inclusive.
  EXPECT_EQ(fixes.getTimestamps(), (std::vector<int64_t>{100000, 700000, 800000}));
  EXPECT_EQ(positions(fixes), (std::vector<std::pair<double, double>>{{47.5, 9.25}, {47.5, 9.25}, {-90, -180}}));
  // The sensor at 600 s takes its position from entry 1, skipping the dropped fixes between.
  EXPECT_EQ(positions(space("OpenCollar_port-4")), (std::vector<std::pair<double, double>>{{47.5, 9.25}}));
  // points counts all 8 entries, the sensor entry included; noPosition counts the four dropped
  // fixes.
  EXPECT_EQ(loader_.lastPositionFile.points, 8);
  EXPECT_EQ(loader_.lastPositionFile.noPosition, 4);
}

TEST_F(OpenCollarJsonTest, SharedAndFractionalTimestampsKeepEveryEntry) {
  // "2" and "10" share a timestamp: both are kept, "2" first (by number, not by name text).
  load("{"
       "\"10\": " + sensor("100", 4, 10.0) + ","
       "\"2\": " + sensor("100", 4, 2.0) + ","
       "\"3\": " + sensor("99.75", 4, 3.0) + ","
       "\"1\": " + sensor("100.5", 4, 1.0) +
       "}");
  const EventSpace& s = space("OpenCollar_port-4");
  // Seconds with fractions become ms: 99.75 gives 99750. Equal times are ordered by entry number
  // as an integer, so "2" comes before "10" even though "10" sorts first as text.
  EXPECT_EQ(s.getTimestamps(), (std::vector<int64_t>{99750, 100000, 100000, 100500}));
  EXPECT_EQ(column(s, vocabulary::accXEvent), (std::vector<double>{3, 2, 10, 1}));
}

TEST_F(OpenCollarJsonTest, FilesThatAreNotOpenCollarJsonAreRefused) {
  // Text that is not JSON, cut-off JSON, a JSON array and an empty file all fail as a wrong
  // header.
  EXPECT_THROW(load("<gpx></gpx>"), LoaderWrongHeaderException) << "XML";
  EXPECT_THROW(load("{\"1\": "), LoaderWrongHeaderException) << "cut off";
  EXPECT_THROW(load("[1, 2]"), LoaderWrongHeaderException) << "not an object";
  EXPECT_THROW(load(""), LoaderWrongHeaderException) << "empty";
  LoaderProgressDefaultImpl progress;
  // A path that does not exist raises the file-access exception instead of the header one.
  EXPECT_THROW(loadOpenCollarJson(loader_, LoaderMbstudyParameters(), dir_.filePath("missing.json").toStdString(),
                                  progress),
               LoaderFileAccessException);
  // Objects that hold no export entry: an empty one, another program's settings.
  for (const char* other : {"{}", "{\"a\": 1}", "{\"window\": {\"width\": 800}}"}) {
    // Each of these parses as a JSON object but holds no entry, and the message must say so.
    try {
      load(other);
      ADD_FAILURE() << other;
    } catch (const LoaderWrongHeaderException& e) {
      EXPECT_NE(std::string(e.what()).find("no OpenCollar entries"), std::string::npos) << e.what();
    }
  }
  // Failed loads add nothing to the loader.
  EXPECT_TRUE(groupings().empty());
  // An export whose only entry is of a port not read is one all the same (it gives no grouping).
  load("{\"1\": {\"timestamp\": 10, \"port\": 3, \"data\": {}}}");
  EXPECT_TRUE(groupings().empty());
}

TEST_F(OpenCollarJsonTest, SecondFileOfTheSamePortsFailsWithoutAddingAnything) {
  load("{\"1\": " + sensor("10", 4, 1.0) + "}");
  try {
    // Port 12 is new but port 4 clashes. The whole file is refused, so port 12 is not added
    // either, as the check after the catch shows.
    load("{\"1\": " + sensor("20", 12, 1.0) + ", \"2\": " + sensor("30", 4, 1.0) + "}");
    FAIL() << "expected a logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "OpenCollar: there is already an event space with this grouping name: 'OpenCollar_port-4'");
  }
  EXPECT_EQ(groupings(), (Strings{"OpenCollar_port-4"}));
}
