// The Movebank-style CSV study reader: its frame (bindings, line loop, progress, cancellation,
// assembly) and the row rules it applies (grouping names, sensor types, e-obs rows).
#include <gtest/gtest.h>

#include <cmath>

#include <QTemporaryDir>

#include <algorithm>
#include <set>

#include "LoaderMbstudyTestSupport.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "loading/BurstDataProviders.h"
#include "model/Attribute.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"
#include "tabular/LoaderExceptions.h"

namespace {

using mbtest::load;

const int64_t T0 = 1577836800000;  // 2020-01-01 00:00:00 UTC

// Formats T0 plus the given seconds as the loader's timestamp text. Rows built with it sort by
// their argument, and the expected times are T0 + 1000 × seconds in milliseconds.
std::string ts(int seconds) { return Timestamp::printMillisToTimestampUTCQt(T0 + 1000LL * seconds); }

// Collects the grouping names of any per-grouping map into a sorted set, so tests compare which
// names exist without depending on map order or on the spaces held.
template <class Space>
std::set<std::string> keys(const StudyMaps::ByGrouping<Space>& m) {
  std::set<std::string> k;
  for (const auto& kv : m) k.insert(kv.first);
  return k;
}

// Returns the event count of grouping g, or -1 when no event space has that name. An expected
// count of 1 therefore also proves that the grouping was made.
int numFixes(const LoaderMbstudy& l, const std::string& g) {
  auto it = l.maps.event_spaces.find(g);
  return it == l.maps.event_spaces.end() ? -1 : it->second->getNumEvents();
}

TEST(LoaderMbstudyValues, MissingValuesAndBooleans) {
  // Missing-value texts must match exactly. A change of case ("Na", "null") or a leading or
  // trailing space turns the text into a value, and "0" and "n/a" are values too.
  for (const char* t : {"NA", "na", "NULL", "", "-", "(-)"}) EXPECT_TRUE(LoaderMbstudy::is_missing_value(t)) << t;
  for (const char* t : {"Na", "null", " NA", "NA ", "0", "n/a"}) EXPECT_FALSE(LoaderMbstudy::is_missing_value(t)) << t;
  // parse_bool accepts only these exact spellings. A padded " 1", a longer word such as "truee" or
  // "yes please", "on" and the empty text all read as false.
  for (const char* t : {"1", "TRUE", "true", "t", "Yes", "Y", "y"}) EXPECT_TRUE(LoaderMbstudy::parse_bool(t)) << t;
  for (const char* t : {"0", "false", "on", "", " 1", "truee", "yes please"})
    EXPECT_FALSE(LoaderMbstudy::parse_bool(t)) << t;
  // Only positive millisecond values count as valid timestamps, so the epoch itself (0) is
  // rejected along with negative values.
  EXPECT_FALSE(LoaderMbstudy::isValidTimestamp(-1));
  EXPECT_FALSE(LoaderMbstudy::isValidTimestamp(0));
  EXPECT_TRUE(LoaderMbstudy::isValidTimestamp(1));
}

TEST(LoaderMbstudyFrame, ReaderKindsAndUnreadableFiles) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  mbtest::CountingProgress progress;
  // A path that does not exist fails before any line is read, with the file-access exception
  // rather than a header one.
  EXPECT_THROW(l.loadMbStudy(mbtest::defaultParameters(), dir.path().toStdString() + "/missing.csv", progress, "", ""),
               LoaderFileAccessException);
  // A header without a separator cannot be split into columns, so the load stops with the
  // wrong-header exception.
  EXPECT_THROW(load(l, dir, "nosep.csv", "just one header\n1\n"), LoaderWrongHeaderException);
  // csvReaderImpl picks the reader kind. Here 7 is not an accepted kind and throws, while 1 yields
  // a reader.
  l.csvReaderImpl = 7;
  EXPECT_THROW(l.createCsvReader(mbtest::writeFile(dir, "a.csv", "a,b\n")), std::invalid_argument);
  l.csvReaderImpl = 1;
  EXPECT_NE(l.createCsvReader(mbtest::writeFile(dir, "b.csv", "a,b\n")), nullptr);
}

TEST(LoaderMbstudyFrame, HeaderOnlyFileAddsNothing) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // A header with the usual columns but no rows leaves every map empty and the summary at zero
  // rows.
  load(l, dir, "empty.csv", "timestamp,location_long,location_lat,sensor_type,tag_local_identifier\n");
  EXPECT_TRUE(l.maps.event_spaces.empty());
  EXPECT_TRUE(l.maps.acc_burst_spaces.empty());
  EXPECT_EQ(l.lastSummary().rows, 0u);
  EXPECT_EQ(l.lastSummary().gpsRows, 0u);
}

TEST(LoaderMbstudyGroupings, NamesFromTheIdentifierColumns) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Underscores in the header bind the same fields as hyphens.
  std::string csv =
      "individual_local_identifier,individual-id,tag-local-identifier,tag_id,deployment-id,tag-serial-number,"
      "sensor-type,timestamp,location-long,location-lat\n";
  // Each string fills the six identifier columns in header order. Local identifiers enter the name
  // bare and numeric ids with '#'. A tag serial number alone gives the bare name "ABC", but it is
  // dropped when a deployment id is present. All cells empty give the empty name.
  const char* ids[] = {"Bob,,1234,,,",  ",,,77,5,", ",12,,,,",  ",,,,,ABC", "A,,T,,9,",
                       ",,,,9,SER",     ",,,,,",    "Bob,,1234,,,",
                       ",1,2,,,"};  // the same letters as ",12,,,," in other columns
  // s gives each row its own second, so no two rows share a timestamp.
  int s = 0;
  for (const char* id : ids) csv += std::string(id) + ",gps," + ts(s++) + ",8.5,47.5\n";
  load(l, dir, "groupings.csv", csv);
  // Nine rows give eight names because the eighth row repeats Bob's. The last row's
  // "individual|#1|tag|2" differs from the third row's "individual|#12", so names keep the
  // boundaries between columns even when the letters are the same.
  EXPECT_EQ(keys(l.maps.event_spaces),
            (std::set<std::string>{"individual|Bob|tag|1234", "tag|#77|deployment|#5", "individual|#12", "ABC",
                                   "individual|A|tag|T|deployment|#9", "deployment|#9", "", "individual|#1|tag|2"}));
  EXPECT_EQ(numFixes(l, "individual|Bob|tag|1234"), 2);  // the same animal again after others
}

// More animals than the grouping names kept at once: names are made anew and their strings
// may take each other's places, yet every row still lands in its own animal's track.
TEST(LoaderMbstudyGroupings, ManyAnimalsInTurnKeepTheirOwnRows) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Each animal appears once per round: round 0 at longitude 0 and round 1 at longitude 1. The
  // second pass therefore comes back to all 5000 names after every other name was used.
  constexpr int kAnimals = 5000;
  std::string csv = "tag-local-identifier,sensor-type,timestamp,location-long,location-lat\n";
  for (int round = 0; round < 2; ++round)
    for (int a = 0; a < kAnimals; ++a)
      csv += "T" + std::to_string(a) + ",gps," + ts(round) + "," + std::to_string(round) + "," +
             std::to_string(a % 80) + "\n";
  // The loader's stderr output for this many names is captured and discarded.
  testing::internal::CaptureStderr();
  load(l, dir, "many.csv", csv);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(l.maps.event_spaces.size(), size_t(kAnimals));
  // Spot checks the first and last animals and those around 4096. Each must hold its two rows in
  // round order at its own latitude a % 80; for example, animal 4097 is at latitude 17.
  for (int a : {0, 1, 4095, 4096, 4097, kAnimals - 1}) {
    const EventSpace& space = *l.maps.event_spaces.at("tag|T" + std::to_string(a));
    ASSERT_EQ(space.getNumEvents(), 2) << a;
    EXPECT_EQ(space.getEvent(0).longitude, 0.0);
    EXPECT_EQ(space.getEvent(1).longitude, 1.0);
    EXPECT_EQ(space.getEvent(1).latitude, double(a % 80)) << a;
  }
}

TEST(LoaderMbstudyFrame, UtmColumnsGivePositionsWhenNoLongitudeColumnExists) {
  QTemporaryDir dir;
  {
    LoaderMbstudy l;
    // Zone 32 has its central meridian at 6 × 32 − 183 = 9 degrees. An easting of 500000 lies on
    // that meridian.
    load(l, dir, "utm.csv", "timestamp,sensor-type,utm-easting,utm-northing,utm-zone\n" + ts(0) + ",gps,500000,5300000,32U\n");
    ASSERT_EQ(numFixes(l, ""), 1);
    const GpsData& f = l.maps.event_spaces.at("")->getEvent(0);
    EXPECT_NEAR(f.longitude, 9.0, 1e-6);  // the zone's central meridian
    EXPECT_NEAR(f.latitude, 47.8533419, 1e-6);  // meridian arc of 5300 km / 0.9996
  }
  {
    // Without a northing column there is no latitude: a header warning, and no positions.
    LoaderMbstudy l;
    testing::internal::CaptureStderr();
    // With only easting and zone columns, location_lat stays unbound, so the header warns and no
    // row yields a position.
    load(l, dir, "utm-half.csv", "timestamp,sensor-type,utm-easting,utm-zone\n" + ts(0) + ",gps,500000,32U\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("header warning: 'location_lat' not found"),
              std::string::npos);
    EXPECT_TRUE(l.maps.event_spaces.empty());
  }
}

TEST(LoaderMbstudySensorTypes, ByTextColumn) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  const std::string head = "timestamp,location-long,location-lat,sensor-type,tag-local-identifier\n";
  // Five rows of one tag. The empty type is the one skipped row, as the empty-type test shows.
  // Three of the four named texts become events, and all five count in rows.
  load(l, dir, "text.csv",
       head + ts(0) + ",1,2,GPS-3D,t\n" + ts(1) + ",1,2,argos-doppler-shift,t\n" + ts(2) + ",1,2,No Fix,t\n" + ts(3) +
           ",1,2,gps,t\n" + ts(5) + ",1,2,,t\n");
  EXPECT_EQ(numFixes(l, "tag|t"), 3);
  EXPECT_EQ(l.lastSummary().gpsRows, 3u);
  EXPECT_EQ(l.lastSummary().skippedRows, 1u);
  EXPECT_EQ(l.lastSummary().rows, 5u);
}

TEST(LoaderMbstudySensorTypes, UnknownTypeFailsUnlessATraitExplainsIt) {
  QTemporaryDir dir;
  const std::string head = "timestamp,location-long,location-lat,sensor-type,tag-local-identifier\n";
  {
    LoaderMbstudy l;
    testing::internal::CaptureStderr();
    // The unknown text "xyz" on the second row throws LoaderUnknownSensorType, and the gps row
    // read before it is not kept.
    EXPECT_THROW(load(l, dir, "xyz.csv", head + ts(0) + ",1,2,gps,t\n" + ts(1) + ",1,2,xyz,t\n"),
                 LoaderUnknownSensorType);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown sensor type: xyz"), std::string::npos);
    EXPECT_TRUE(l.maps.event_spaces.empty());  // nothing of the failed file
  }
  {
    LoaderMbstudy l;
    // A SENSORS row first sets a trait. After that, xyz no longer fails, and both rows count
    // toward accRows.
    load(l, dir, "sensors.csv", head + ts(0) + ",1,2,SENSORS,t\n" + ts(1) + ",1,2,xyz,t\n");
    EXPECT_EQ(l.lastSummary().accRows, 2u);  // both counted as Ornitela rows
  }
}

TEST(LoaderMbstudySensorTypes, EventBasedMarkerRowsAndOtherMakersTexts) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Marker rows set the event-based trait; with X, Y and Z columns they also count as
  // magnetic-field rows. Once a trait is set, an unknown text no longer fails the load.
  load(l, dir, "markers.csv",
       "timestamp,sensor-type,acc-x,acc-y,acc-z\n" + ts(0) + ",SEN_ALL_20Hz_START,1,2,3\n" + ts(1) +
           ",SEN_ALL_20Hz,1,2,3\n" + ts(2) + ",SEN_ALL_20Hz_END,1,2,3\n" + ts(3) + ",sen_all_20hz,1,2,3\n");
  // All four rows count, including the lowercase spelling. Each row counts for both accRows and
  // magRows because acc-x, acc-y and acc-z are present.
  EXPECT_EQ(l.lastSummary().accRows, 4u);
  EXPECT_EQ(l.lastSummary().magRows, 4u);

  LoaderMbstudy milsar;
  // The type text 1T with "Longitude decimal" and "Latitude decimal" columns takes its position
  // from those columns, even though location-long and location-lat hold NA.
  load(milsar, dir, "milsar.csv",
       "timestamp,sensor-type,Longitude decimal,Latitude decimal,location-long,location-lat\n" + ts(0) +
           ",1T,8.5,47.5,NA,NA\n");
  ASSERT_EQ(numFixes(milsar, ""), 1);  // a Milsar GPS row reads the decimal position columns
  EXPECT_EQ(milsar.maps.event_spaces.at("")->getEvent(0).longitude, 8.5);
}

TEST(LoaderMbstudySensorTypes, EmptyTypesAreSkippedWithTenTraces) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  std::string csv = "timestamp,location-long,location-lat,sensor-type\n";
  // Twelve rows with an empty type. Each is skipped and counted in skippedRows, but the stderr
  // trace appears only ten times, so the traces are capped while the count is not.
  for (int i = 0; i < 12; ++i) csv += ts(i) + ",1,2,\n";
  testing::internal::CaptureStderr();
  load(l, dir, "empty-types.csv", csv);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t traces = 0;
  for (size_t p = err.find("empty sensor, skipping"); p != std::string::npos; p = err.find("empty sensor, skipping", p + 1))
    ++traces;
  EXPECT_EQ(traces, 10u);
  EXPECT_EQ(l.lastSummary().skippedRows, 12u);
  EXPECT_TRUE(l.maps.event_spaces.empty());
}

TEST(LoaderMbstudySensorTypes, ByIdColumn) {
  QTemporaryDir dir;
  const std::string head = "timestamp,location-long,location-lat,sensor-type-id,tag-id\n";
  // By the expected count, the rows with the first two type ids become events. Id 99 has no
  // mapping, and the loader reports this on stderr.
  const std::string csv = head + ts(0) + ",1,2,82798,5\n" + ts(1) + ",1,2,653,5\n" + ts(2) + ",1,2,99,5\n";
  {
    LoaderMbstudy l;
    testing::internal::CaptureStderr();
    load(l, dir, "ids.csv", csv);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no mapping to sensor type via sensor-type column"),
              std::string::npos);
    EXPECT_EQ(numFixes(l, "tag|#5"), 2);  // 99 keeps the empty default and is skipped
    EXPECT_EQ(l.lastSummary().skippedRows, 1u);
  }
  {
    LoaderMbstudy l;
    // A default sensor type given with the file ("gps") applies to the unmapped id, so all three
    // rows become events.
    load(l, dir, "ids-default.csv", csv, "gps");
    EXPECT_EQ(numFixes(l, "tag|#5"), 3);  // a per-sensor file's default type decides
  }
  {
    // 2365683 without an axes column but with acc_x: a TechnoSmart acceleration line.
    LoaderMbstudy l;
    // The row counts as one acceleration row, and nothing is skipped.
    load(l, dir, "ts.csv", "timestamp,sensor-type-id,acc-x,acc-y,acc-z\n" + ts(0) + ",2365683,1,2,3\n");
    EXPECT_EQ(l.lastSummary().accRows, 1u);
    EXPECT_EQ(l.lastSummary().skippedRows, 0u);
  }
}

TEST(LoaderMbstudySensorTypes, ByColumnsPresent) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // With no type column, the row's filled cells decide. Acceleration values with an NA position
  // make an acceleration row, and a position with empty acceleration cells makes a GPS row, giving
  // counts of 2 and 1.
  load(l, dir, "shape.csv",
       "timestamp,location-long,location-lat,acc-x,acc-y,acc-z\n" + ts(0) + ",NA,NA,1,2,3\n" + ts(1) +
           ",8.5,47.5,,,\n" + ts(2) + ",NA,NA,1,2,3\n");
  EXPECT_EQ(l.lastSummary().accRows, 2u);
  EXPECT_EQ(l.lastSummary().gpsRows, 1u);
  EXPECT_EQ(numFixes(l, ""), 1);
}

TEST(LoaderMbstudySensorTypes, OnlySensorTypeKeepsOtherRowsOut) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // onlySensorType "radio-transmitter" keeps the gps row out and counts it in restrictedRows. The
  // radio row alone becomes the event.
  load(l, dir, "only.csv",
       "timestamp,location-long,location-lat,sensor-type,tag-id\n" + ts(0) + ",1,2,gps,1\n" + ts(1) +
           ",1,2,radio-transmitter,1\n",
       "", "radio-transmitter");
  EXPECT_EQ(l.lastSummary().restrictedRows, 1u);
  EXPECT_EQ(numFixes(l, "tag|#1"), 1);
}

// e-obs rows: acceleration with labels, ECG with temperature, magnetometer and quaternions.
const std::string kEobsHead =
    "timestamp,sensor-type,individual-local-identifier,eobs:acceleration-axes,"
    "eobs:acceleration-sampling-frequency-per-axis,eobs:accelerations-raw,label,ecg-sampling-frequency,ecg-raw,"
    "eobs:temperature,magnetic-field-sampling-frequency-per-axis,magnetic-fields-raw\n";

// Builds one e-obs acceleration row for individual A at 10 Hz per axis. axes, raw and label fill
// their cells, and the five trailing cells (ECG, temperature, magnetometer) stay empty.
std::string accRow(int s, const std::string& axes, const std::string& raw, const std::string& label = "") {
  return ts(s) + ",acceleration,A," + axes + ",10," + raw + "," + label + ",,,,,\n";
}

TEST(LoaderMbstudyEobs, BurstRowsBecomeIndexEntriesReadLazily) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Seven rows in file order: acceleration XYZ, ECG, acceleration XZ, acceleration without axes,
  // ECG with temperature "warm", magnetometer with frequency 8, and magnetometer without
  // frequency.
  const std::string csv = kEobsHead + accRow(0, "XYZ", "1 2 3 4 5 6") + ts(10) + ",ecg,A,,,,,100,7 8 9,36.5,,\n" +
                          accRow(20, "XZ", "10 20 30 40") + accRow(30, "", "1 2 3") + ts(40) +
                          ",ecg,A,,,,,100,1,warm,,\n" + ts(50) + ",magnetometer,A,,,,,,,,8,0 -512 512\n" + ts(60) +
                          ",magnetometer,A,,,,,,,,,1 2 3\n";
  load(l, dir, "eobs.csv", csv);
  ASSERT_EQ(l.maps.acc_burst_spaces.size(), 1u);
  BurstSpace& acc = *l.maps.acc_burst_spaces.at("individual|A");
  ASSERT_EQ(acc.getNumBursts(), 2);  // the row without axes holds no burst
  // Burst numbers run over acceleration and ECG rows in file order.
  EXPECT_EQ(acc.entries_[0].burstNo_, 0);
  EXPECT_EQ(acc.entries_[1].burstNo_, 2);
  // Samples per burst are the values divided by the axes: 6/3 = 2, ECG 3, 4/2 = 2, ECG 1 and
  // magnetometer 3/3 = 1. The row without axes and the magnetometer row without a frequency add
  // none. accRows still counts the row without axes, giving 3.
  EXPECT_EQ(l.lastSummary().totalSamples, 2u + 3u + 2u + 1u + 1u);
  EXPECT_EQ(l.lastSummary().accRows, 3u);

  // Burst 1 is the XZ row. Its values alternate x and z, so x gets 10 and 30 and z gets 20 and 40,
  // while the absent y axis is filled with zeros.
  const BurstData* b = acc.getBurstData(1);
  EXPECT_EQ(b->x_, (std::vector<float>{10, 30}));
  EXPECT_EQ(b->z_, (std::vector<float>{20, 40}));
  EXPECT_EQ(b->y_, (std::vector<float>{0, 0}));
  EXPECT_EQ(b->timestamp_, T0 + 20000);
  // A second request returns the same pointer, so the burst is read once and then held by the
  // space.
  EXPECT_EQ(acc.getBurstData(1), b);

  BurstSpace& ecg = *l.maps.ecg_burst_spaces.at("individual|A");
  EXPECT_EQ(ecg.entries_[0].burstNo_, 1);
  EXPECT_EQ(ecg.getBurstData(0)->x_, (std::vector<float>{7, 8, 9}));
  // The temperature of each ECG burst; a text that is no number is kept as invalid.
  const int t = ecg.findAuxiliaryBurstDataIndex(&vocabulary::temperature);
  ASSERT_GE(t, 0);
  EXPECT_EQ(ecg.burstAuxData_[size_t(t)], (std::vector<double>{36.5, 0.0}));

  BurstSpace& mag = *l.maps.mag_burst_spaces.at("individual|A");
  ASSERT_EQ(mag.getNumBursts(), 1);  // the row without a frequency holds no burst
  const BurstData* m = mag.getBurstData(0);
  // Each expected magnetometer value equals 4 × raw + 2048 for the raw samples 0, -512 and 512.
  // valueRange_ max follows the largest converted value, 4096.
  EXPECT_EQ(m->x_[0], 2048.f);
  EXPECT_EQ(m->y_[0], 0.f);
  EXPECT_EQ(m->z_[0], 4096.f);
  EXPECT_EQ(mag.valueRange_.max_, 4096.0);
  // The header has no quaternion columns, so no quaternion space is made.
  EXPECT_TRUE(l.maps.quat_burst_spaces.empty());
}

TEST(LoaderMbstudyEobs, WrongSampleCellsFailTheLoadAndKeepNothing) {
  QTemporaryDir dir;
  // Each case adds one bad acceleration row after a good labelled one. Four values do not split
  // over three axes, "x" is not a number, and the quoted cell with commas is read as one cell
  // whose text is not a space-separated number list.
  const std::pair<std::string, std::string> cases[] = {
      {accRow(0, "XYZ", "1 2 3 4"), "not enough samples"},
      {accRow(0, "XYZ", "1 2 x"), "no number"},
      {accRow(0, "XYZ", "\"1,2,3\""), "no number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    LoaderMbstudy l;
    try {
      load(l, dir, "bad.csv", kEobsHead + accRow(5, "XYZ", "1 2 3", "fly") + c.first);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.second);
    }
    // The good first row and its "fly" label are dropped too: a failing file leaves neither burst
    // spaces nor annotations.
    EXPECT_TRUE(l.maps.acc_burst_spaces.empty());
    EXPECT_TRUE(l.maps.burst_space_annotations.empty());
  }
}

// The burst indexes of a file's groupings are made side by side, yet a grouping an earlier
// file holds fails the load as before and keeps nothing of the file.
TEST(LoaderMbstudyEobs, AMagnetometerGroupingLoadedTwiceFailsTheSecondFile) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // A magnetometer row for one individual, with frequency 8 and one three-value sample.
  auto row = [](int s, const std::string& who) { return ts(s) + ",magnetometer," + who + ",,,,,,,,8,0 -512 512\n"; };
  load(l, dir, "first.csv", kEobsHead + row(0, "B") + row(5, "B"));
  try {
    // B clashes with first.csv's grouping. A and C, read from the same file, are not kept either,
    // and first.csv's space for B keeps its two bursts and its file name.
    load(l, dir, "second.csv", kEobsHead + row(0, "A") + row(1, "B") + row(2, "C") + row(3, "A"));
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "there is already an mag burst space with this grouping name");
  }
  EXPECT_EQ(keys(l.maps.mag_burst_spaces), (std::set<std::string>{"individual|B"}));
  EXPECT_EQ(l.maps.mag_burst_spaces.at("individual|B")->getNumBursts(), 2);
  EXPECT_EQ(l.maps.mag_burst_spaces.at("individual|B")->fileName_, dir.path().toStdString() + "/first.csv");
}

TEST(LoaderMbstudyEobs, LabelsBecomeAnnotations) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Seven rows at seconds 0 to 6. Consecutive equal labels merge into one annotation (fly at 0 and
  // 1), and an unlabelled row ends a run. The padded " fly " stays its own category with its
  // spaces, and a quoted all-blank label makes none. The "rest" at 6 is separate from the one at 2
  // because rows 3 to 5 break the run.
  load(l, dir, "labels.csv",
       kEobsHead + accRow(0, "XYZ", "1 2 3", "fly") + accRow(1, "XYZ", "1 2 3", "fly") +
           accRow(2, "XYZ", "1 2 3", "rest") + accRow(3, "XYZ", "1 2 3") + accRow(4, "XYZ", "1 2 3", " fly ") +
           accRow(5, "XYZ", "1 2 3", "\"  \"") + accRow(6, "XYZ", "1 2 3", "rest"));
  ASSERT_EQ(l.maps.burst_space_annotations.count("individual|A"), 1u);
  const IBurstSpaceAnnotations& a = *l.maps.burst_space_annotations.at("individual|A");
  ASSERT_EQ(a.getNumAnnotations(), 4);
  struct Want {
    const char* category;
    int start, end;
  };
  const Want want[] = {{"fly", 0, 1}, {"rest", 2, 2}, {" fly ", 4, 4}, {"rest", 6, 6}};
  for (int i = 0; i < 4; ++i) {
    const BurstAnnotation* an = a.getAnnotation(i);
    EXPECT_EQ(an->layer, "default_layer");
    EXPECT_EQ(an->category, want[i].category);
    EXPECT_EQ(an->start, T0 + 1000 * want[i].start);
    EXPECT_EQ(an->end, T0 + 1000 * want[i].end);
    EXPECT_EQ(an->granularity, BurstAnnotation::GRANULARITY_BURST);
  }
  // Annotations made by the load start out unchanged, so they are not flagged for saving.
  EXPECT_FALSE(a.getNeedsSaving());
}

TEST(LoaderMbstudyEobs, AccessoryRowsMakeTheirOwnTrack) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Accessory-measurements rows of individual A go into a separate track whose name has the "_ams"
  // suffix. The third row has no timestamp and is dropped, leaving 2 events.
  load(l, dir, "ams.csv",
       "timestamp,sensor-type,individual-local-identifier,barometric-depth,light-level\n" + ts(0) +
           ",accessory-measurements,A,12.5,\n" + ts(1) + ",accessory-measurements,A,,3\n" +
           ",accessory-measurements,A,1,1\n");
  ASSERT_EQ(numFixes(l, "individual|A_ams"), 2);
  const EventSpace& e = *l.maps.event_spaces.at("individual|A_ams");
  // These rows have no position columns, so longitude and latitude read as 0.
  EXPECT_EQ(e.getEvent(0).longitude, 0.0);
  EXPECT_EQ(e.getEvent(0).latitude, 0.0);
  const int d = e.findAuxiliaryIndex(&vocabulary::barometric_depth);
  ASSERT_GE(d, 0);
  EXPECT_EQ(e.getAuxiliaryValues()[size_t(d)][0], 12.5);
  // Validity is one char per event, set to 0xFF where the cell held a value. The second row's
  // empty depth cell gives 0.
  EXPECT_EQ(e.getAuxiliaryValid()[size_t(d)], (std::vector<char>{char(0xFF), 0}));
}

TEST(LoaderMbstudyFrame, ProgressTextEveryTenThousandRows) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  std::string csv = "timestamp,location-long,location-lat,sensor-type,tag-id\n";
  // Each row is 34 bytes. 25000 rows plus the 56-byte header make 850056 bytes, and 850056 /
  // 1048576 rounds to 0.81, so MB here means 2^20 bytes.
  for (int i = 0; i < 25000; ++i) csv += ts(i) + ",1,2,gps,1\n";
  mbtest::CountingProgress progress;
  l.loadMbStudy(mbtest::defaultParameters(), mbtest::writeFile(dir, "many.csv", csv), progress, "", "");
  ASSERT_EQ(progress.texts.size(), 3u);
  EXPECT_EQ(progress.texts[0], "0.00 MB of 0.81 MB");
  // One text appears per 10000 rows: at the start, after 10000 rows and after 20000 rows. The
  // third text shows 680056 / 1048576 ≈ 0.65 MB read.
  EXPECT_EQ(progress.texts[2], "0.65 MB of 0.81 MB");
  EXPECT_EQ(progress.cancelledCalls, 25001);  // once per line and once after the loop
  // This path never sets a percentage through loaderProgressSetProgress.
  EXPECT_EQ(progress.progressCalls, 0);
  EXPECT_EQ(numFixes(l, "tag|#1"), 25000);
}

TEST(LoaderMbstudyFrame, ACancelledLoadKeepsNothingOfTheFile) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  const std::string head = "timestamp,location-long,location-lat,sensor-type,tag-id\n";
  load(l, dir, "first.csv", head + ts(0) + ",1,2,gps,1\n");
  std::string csv = head;
  for (int i = 0; i < 20; ++i) csv += ts(i) + ",1,2,gps,2\n";
  mbtest::CountingProgress progress(6);  // cancelled after the fifth line
  testing::internal::CaptureStderr();
  EXPECT_THROW(l.loadMbStudy(mbtest::defaultParameters(), mbtest::writeFile(dir, "second.csv", csv), progress, "", ""),
               LoaderCancelledException);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("loaderProgressCancelled is true"), std::string::npos);
  EXPECT_NE(err.find("loader was cancelled!"), std::string::npos);
  // rows reports the 5 rows read before the cancel, while the maps keep only first.csv's grouping.
  EXPECT_EQ(l.lastSummary().rows, 5u);
  EXPECT_EQ(keys(l.maps.event_spaces), (std::set<std::string>{"tag|#1"}));  // the earlier file stays
}

TEST(LoaderMbstudyFrame, AFileThatFailsInAssemblyAddsNothing) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  const std::string head = "timestamp,location-long,location-lat,sensor-type,individual-local-identifier\n";
  load(l, dir, "first.csv", head + ts(0) + ",1,2,gps,B\n");
  try {
    // A is new and B repeats first.csv's name. The clash is found when the file's spaces are
    // assembled, so A is discarded too and B keeps first.csv as its file.
    load(l, dir, "second.csv", head + ts(0) + ",1,2,gps,A\n" + ts(1) + ",1,2,gps,B\n");
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "MbStudy: there is already an event space with this grouping name: 'individual|B'");
  }
  EXPECT_EQ(keys(l.maps.event_spaces), (std::set<std::string>{"individual|B"}));
  EXPECT_EQ(l.maps.event_spaces.at("individual|B")->getFileName(), dir.path().toStdString() + "/first.csv");
}

// Radio-transmitter rows carry only heights; the other columns of their grouping still hold
// one entry per fix (invalid for the radio fixes), whichever row comes first or last.
TEST(LoaderMbstudySensorTypes, RadioAndGpsRowsShareOneTrack) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // The rows are out of time order. The track is sorted by timestamp, so the heights read 1, 5, 3,
  // 7, 9 for seconds 0 to 40.
  load(l, dir, "radio.csv",
       "timestamp,location-long,location-lat,sensor-type,tag-id,height-above-ellipsoid,heading\n" + ts(10) +
           ",1,2,radio-transmitter,1,5,\n" + ts(0) + ",1,2,gps,1,1,90\n" + ts(30) + ",1,2,radio-transmitter,1,7,\n" +
           ts(20) + ",1.001,2,gps,1,3,180\n" + ts(40) + ",1,2,radio-transmitter,1,9,\n");
  ASSERT_EQ(numFixes(l, "tag|#1"), 5);
  const EventSpace& e = *l.maps.event_spaces.at("tag|#1");
  EXPECT_EQ(e.getTimestamps(), (std::vector<int64_t>{T0, T0 + 10000, T0 + 20000, T0 + 30000, T0 + 40000}));
  const char v = char(0xFF);
  const int h = e.findAuxiliaryIndex(&vocabulary::height);
  ASSERT_GE(h, 0);
  EXPECT_EQ(e.getAuxiliaryValues()[size_t(h)], (std::vector<double>{1, 5, 3, 7, 9}));
  EXPECT_EQ(e.getAuxiliaryValid()[size_t(h)], (std::vector<char>{v, v, v, v, v}));
  const int d = e.findAuxiliaryIndex(&vocabulary::headingDegree);
  ASSERT_GE(d, 0);
  // Heading has values only in the gps rows at 0 and 20. The radio rows hold 0 marked invalid, so
  // every auxiliary column stays as long as the event list.
  EXPECT_EQ(e.getAuxiliaryValues()[size_t(d)], (std::vector<double>{90, 0, 180, 0, 0}));
  EXPECT_EQ(e.getAuxiliaryValid()[size_t(d)], (std::vector<char>{v, 0, v, 0, 0}));
  for (int k = 0; k < e.getNumAuxiliaryAttributes(); ++k) {
    EXPECT_EQ(e.getAuxiliaryValues()[size_t(k)].size(), 5u);
    EXPECT_EQ(e.getAuxiliaryValid()[size_t(k)].size(), 5u);
  }
}

TEST(LoaderMbstudyFrame, SummaryListsTheColumnsThatHeldValues) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Columns are listed per sensor type, in header order, when any row of that type held a value
  // there. The location columns count for gps through the first row even though the second row's
  // cells are empty. comment appears only through the radio row, and tag-id only through the gps
  // rows.
  load(l, dir, "cols.csv",
       "timestamp,location-long,location-lat,sensor-type,tag-id,comment\n" + ts(0) + ",1,2,gps,1,\n" + ts(1) +
           ",,,gps,1,\n" + ts(2) + ",3,4,radio-transmitter,,note\n");
  const auto& cols = l.lastSummary().columnsBySensorType;
  EXPECT_EQ(cols.at("gps"), (std::vector<std::string>{"timestamp", "location-long", "location-lat", "sensor-type",
                                                      "tag-id"}));
  EXPECT_EQ(cols.at("radio-transmitter"), (std::vector<std::string>{"timestamp", "location-long", "location-lat", "sensor-type",
                                                                    "comment"}));
}

TEST(LoaderMbstudyFrame, RStyleMissingValuesDropRowsAndAreCounted) {
  // As R's write.csv(row.names = FALSE) writes a data frame: quoted texts, NA and NaN bare.
  LoaderMbstudy l;
  QTemporaryDir dir;
  // Six rows: the first and fifth become events. The second, fourth and sixth lack a usable
  // position (NA or NaN), and the third has timestamp NA, giving counts of 3 and 1.
  load(l, dir, "r.csv",
       "\"timestamp\",\"location-long\",\"location-lat\",\"sensor-type\",\"tag-local-identifier\"\n"
       "\"2020-06-01 10:00:00.000\",8.5,47.5,\"gps\",\"t1\"\n"
       "\"2020-06-01 10:01:00.000\",NA,NA,\"gps\",\"t1\"\n"
       "NA,8.6,47.6,\"gps\",\"t1\"\n"
       "\"2020-06-01 10:03:00.000\",8.7,NaN,\"gps\",\"t1\"\n"
       "\"2020-06-01 10:04:00.000\",8.8,47.8,\"radio-transmitter\",\"t1\"\n"
       "\"2020-06-01 10:05:00.000\",NA,47.9,\"radio-transmitter\",\"t1\"\n");
  EXPECT_EQ(numFixes(l, "tag|t1"), 2);
  EXPECT_EQ(l.lastSummary().noPositionRows, 3);
  EXPECT_EQ(l.lastSummary().invalidTimestampRows, 1);
  const EventSpace& track = *l.maps.event_spaces.at("tag|t1");
  // A NaN latitude must never reach the track as a position.
  for (int i = 0; i < track.getNumEvents(); ++i) EXPECT_FALSE(std::isnan(track.getEvent(i).latitude)) << i;
}

TEST(LoaderMbstudyFrame, TwinColumnsAreToldAndTheirDroppedRowsCounted) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  testing::internal::CaptureStderr();
  // The header names timestamp twice and only column 1 is read. The second row has its time in
  // column 6, so its timestamp reads as empty and the row is dropped.
  load(l, dir, "twin.csv",
       "timestamp,location-long,location-lat,sensor-type,tag-id,timestamp\n" + ts(0) + ",1,2,gps,1,\n" +
           ",1,2,gps,1," + ts(1) + "\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(numFixes(l, "tag|#1"), 1);
  EXPECT_EQ(l.lastSummary().invalidTimestampRows, 1);  // its time sat in the twin column
  const std::vector<std::string>& warnings = l.lastSummary().headerWarnings;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "column 'timestamp' appears 2 times (columns 1 6); only column 1 is read");
  EXPECT_NE(err.find("count_invalid_timestamp: 1"), std::string::npos);
}

TEST(LoaderMbstudyFrame, AFailingLineIsKnownByItsNumber) {
  LoaderMbstudy l;
  QTemporaryDir dir;
  const std::string head = "timestamp,location-long,location-lat,sensor-type,tag-id\n";
  // The blank third line of the file is passed over. The fifth line holds only a timestamp, which
  // throws logic_error.
  EXPECT_THROW(load(l, dir, "short.csv", head + ts(0) + ",1,2,gps,1\n\n" + ts(1) + ",1,2,gps,1\n" + ts(2) + "\n"),
               std::logic_error);
  EXPECT_EQ(l.failedLine(), 5);  // header 1, rows 2 and 4, the blank line 3
  // A longitude text that is not a number throws invalid_argument on the file's second line.
  EXPECT_THROW(load(l, dir, "nan.csv", head + ts(0) + ",east,2,gps,1\n"), std::invalid_argument);
  EXPECT_EQ(l.failedLine(), 2);
  // A load that succeeds resets failedLine to -1.
  load(l, dir, "good.csv", head + ts(0) + ",1,2,gps,2\n");
  EXPECT_EQ(l.failedLine(), -1);
}

// Real Movebank exports: every grouping, its number of fixes and its time range.
TEST(LoaderMbstudyRealData, FishersAndLeroy) {
  QTemporaryDir dir;
  const std::string fishers = mbtest::unpackShared(dir, "fishers.csv.gz");
  const std::string leroy = mbtest::unpackShared(dir, "leroy.csv.gz");
  // The test is skipped rather than failed when the gzipped shared data is absent or gzip fails,
  // because unpackShared returns an empty path in those cases.
  if (fishers.empty() || leroy.empty()) GTEST_SKIP() << "shared Movebank data not available";

  struct Want {
    std::string grouping;
    int fixes;
    std::string first, last;
  };
  const Want want[] = {
      {"individual|F1|tag|1072", 1349, "2011-02-11 18:06:13.999", "2011-03-03 03:00:25.999"},
      {"individual|F2|tag|1465", 3004, "2010-12-16 16:45:30.999", "2011-01-04 07:45:07.998"},
      {"individual|F3|tag|1466", 1501, "2011-01-21 18:39:00.998", "2011-02-07 02:36:11.999"},
      {"individual|M1|tag|74", 919, "2009-02-11 12:16:45.000", "2009-03-04 09:16:59.998"},
      {"individual|M2|tag|1078", 1638, "2011-02-10 16:59:31.001", "2011-03-07 09:51:22.999"},
      {"individual|M3|tag|1469", 2436, "2011-01-19 21:41:31.000", "2011-02-11 07:30:12.999"},
      {"individual|M4|tag|1016", 8958, "2010-02-09 17:01:23.000", "2010-03-31 17:31:26.000"},
      {"individual|M5|tag|1587", 13099, "2011-03-22 00:00:17.000", "2011-05-28 09:10:24.999"},
  };
  LoaderMbstudy l;
  mbtest::CountingProgress progress;
  l.loadMbStudy(mbtest::defaultParameters(), fishers, progress, "", "");
  // gpsRows, 47347, exceeds the 32904 events the eight tracks hold together, so some rows counted
  // as GPS never become events.
  EXPECT_EQ(l.lastSummary().gpsRows, 47347u);
  EXPECT_EQ(l.maps.event_spaces.size(), 8u);
  for (const Want& w : want) {
    SCOPED_TRACE(w.grouping);
    ASSERT_EQ(l.maps.event_spaces.count(w.grouping), 1u);
    const EventSpace& e = *l.maps.event_spaces.at(w.grouping);
    EXPECT_EQ(e.getNumEvents(), w.fixes);
    EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(e.getFirstTimestamp()), w.first);
    EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(e.getLastTimestamp()), w.last);
  }

  // Leroy is M1 of the same study exported on its own: a second file of the request with its
  // own grouping name. Only its fixes of type 3 and status A pass the e-obs rules.
  LoaderMbstudy leroyOnly;
  // A fresh loader, so event_spaces holds only this file's single grouping.
  leroyOnly.loadMbStudy(mbtest::defaultParameters(), leroy, progress, "", "");
  ASSERT_EQ(leroyOnly.maps.event_spaces.size(), 1u);
  const EventSpace& e = *leroyOnly.maps.event_spaces.at("individual|Leroy|tag|74");
  EXPECT_EQ(e.getNumEvents(), 919);
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(e.getFirstTimestamp()), "2009-02-11 12:16:45.000");
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(e.getLastTimestamp()), "2009-03-04 09:16:59.998");
  // The Leroy track also keeps temperature and battery voltage as auxiliary columns.
  EXPECT_GE(e.findAuxiliaryIndex(&vocabulary::temperature), 0);
  EXPECT_GE(e.findAuxiliaryIndex(&vocabulary::batteryVoltage), 0);
}

}  // namespace
