// The line-wise sample chain: which rows of TechnoSmart, Ornitela, event-based Ornitela,
// Milsar, raw IMU, Vectronic activity, accessory and IMU files reach which builder, with what
// time and attributes.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loading/GpsFixReader.h"
#include "loading/LineWiseSampleRows.h"
#include "model/Attribute.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"
#include "tabular/CsvReader.h"
#include "tabular/StringSplitter.h"
#include "tabular/SynonymManager.h"
#include "LoaderMbstudyTestSupport.h"

using F = FieldDefinition;

namespace {

// Runs every row of a CSV text through the chain with fixed traits (the end-row flag per row
// from `endRows`, false beyond it), all rows under the grouping "g".
struct Chain {
  // Writes the CSV into the temporary directory and opens it. It then builds one field per id from
  // the default synonyms by unified name; index 0 stays unused because ids start at 1.
  explicit Chain(const std::string& csv) {
    path = mbtest::writeFile(dir, "rows.csv", csv);
    reader = std::make_unique<CsvReader>(path);
    synonyms = CSVFieldDefaults::createDefaultSynonymManager();
    fields.resize(F::kMaxFieldId + 1);
    for (int id = 1; id <= F::kMaxFieldId; ++id)
      fields[size_t(id)] = synonyms->createCsvField(*reader, F::unifiedName(F::Field_Id(id)));
    // The lambda captures this and reads fields, so rows is declared last and therefore destroyed
    // before the fields it refers to.
    rows = std::make_unique<LineWiseSampleRows>(
        [this](F::Field_Id id) -> const CsvField2& { return fields[size_t(id)]; }, lock, log);
  }

  // Data rows are numbered from 0. Each row is passed with its index and index + 1 as the last
  // argument, and the end-row flag is false past the end of endRows.
  LineWiseCollections& run(const MbstudyFileTraits& traits, const std::vector<bool>& endRows = {}) {
    uint32_t row = 0;
    while (reader->nextLine()) {
      const bool end = row < endRows.size() && endRows[row];
      rows->addRow(*reader->getCurrentSplitter(), reader->getCurrentLine(), "g", traits, end, row, int64_t(row) + 1);
      ++row;
    }
    return rows->collections;
  }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<CsvReader> reader;
  std::unique_ptr<SynonymManager> synonyms;
  std::vector<CsvField2> fields;
  VectronicTimestampLock lock;
  std::ostringstream log;
  std::unique_ptr<LineWiseSampleRows> rows;
};

// Parses the text to UTC milliseconds for comparing with stored times.
int64_t ts(const char* text) { return Timestamp::parseTimestampToMillisUTCStd(text); }

// Returns null when group "g" was never created or the attribute was not collected for it.
const GpsEventsBuilder::AttributeArray* array(GpsEventsBuilders& builders, const DoubleAttribute& a) {
  auto it = builders.find("g");
  return it == builders.end() ? nullptr : it->second.find(a);
}

// Events plus acceleration lines, so each row feeds both an event builder and the acceleration
// builder.
MbstudyFileTraits technoSmart() {
  MbstudyFileTraits t;
  t.technoSmartEvents = true;
  t.technoSmartAccLines = true;
  return t;
}

}  // namespace

// The rows of a TechnoSmart file: acceleration lines between fixes leave the GPS columns empty.
TEST(LineWiseRows, TechnoSmartEventsKeepOnlyChangedPositionsAndCountFewSatellites) {
  Chain c(
      "Date,Time,X,Y,Z,location-lat,location-long,height,ground-speed,satellites,hdop\n"
      "01/06/2020,10:00:00.000,1,2,3,,,,,,\n"                       // no position: no event, no failure
      "01/06/2020,10:00:01.000,1,2,3,47.5,8.5,500,1.5,7,1.2\n"      // new
      "01/06/2020,10:00:02.000,1,2,3,47.5,8.5,500,1.5,7,1.2\n"      // repeat: nothing
      "01/06/2020,10:00:03.000,1,2,3,47.5,8.5,500,1.5,7,1.3\n"      // hdop alone changed: new
      "01/06/2020,10:00:04.000,1,2,3,47.6,8.6,500,1.5,2,1.3\n"      // 2 satellites: quality failure
      "01/06/2020,10:00:05.000,1,2,3,47.6,8.6,,1.5,9,1.3\n");       // empty height: no event
  // Expected fixes are rows 1 and 3 (hdop changed). Row 4 has too few satellites and counts as one
  // quality failure without becoming a fix.
  LineWiseCollections& col = c.run(technoSmart());
  ASSERT_EQ(col.technoSmartEvents.count("g"), 1u);
  const TechnoSmartEventBuilder& ev = col.technoSmartEvents["g"];
  ASSERT_EQ(ev.fixes.size(), 2u);
  EXPECT_EQ(ev.fixes[0]->timestamp, Timestamp::parseTimestampToMillisUTCStd_ts("01/06/2020", "10:00:01.000"));
  EXPECT_DOUBLE_EQ(ev.fixes[0]->longitude, 8.5);
  EXPECT_DOUBLE_EQ(ev.fixes[0]->latitude, 47.5);
  EXPECT_EQ(ev.hdops, (std::vector<double>{1.2, 1.3}));
  EXPECT_EQ(ev.heights, (std::vector<double>{500, 500}));
  EXPECT_EQ(ev.speeds, (std::vector<double>{1.5, 1.5}));
  EXPECT_EQ(ev.satellites, (std::vector<double>{7, 7}));
  EXPECT_EQ(c.rows->qualityCheckFailed(), 1);
  // Every row is also an acceleration line.
  EXPECT_EQ(col.technoSmartAcc["g"].numSamples(), 6u);
}

TEST(LineWiseRows, TechnoSmartEventsWithoutSatelliteColumnAllPass) {
  Chain c(
      "Date,Time,X,Y,Z,location-lat,location-long,height,ground-speed,hdop\n"
      "01/06/2020,10:00:01.000,1,2,3,47.5,8.5,500,1.5,1.2\n"
      "01/06/2020,10:00:02.000,1,2,3,47.7,8.5,500,1.5,1.2\n");
  LineWiseCollections& col = c.run(technoSmart());
  ASSERT_EQ(col.technoSmartEvents["g"].fixes.size(), 2u);
  // Without a satellite column, -1 is stored per fix, and no fix fails the quality check.
  EXPECT_EQ(col.technoSmartEvents["g"].satellites, (std::vector<double>{-1, -1}));
  EXPECT_EQ(c.rows->qualityCheckFailed(), 0);
}

TEST(LineWiseRows, TechnoSmartEventWithMalformedPositionEndsTheLoad) {
  Chain c(
      "Date,Time,X,Y,Z,location-lat,location-long,height,ground-speed,hdop\n"
      "01/06/2020,10:00:01.000,1,2,3,north,8.5,500,1.5,1.2\n");
  // An unparsable latitude throws out of run instead of being skipped.
  EXPECT_THROW(c.run(technoSmart()), std::invalid_argument);
}

TEST(LineWiseRows, TechnoSmartAccelerationLinesCarryPerSampleAttributes) {
  Chain c(
      "timestamp,X,Y,Z,Pressure,temperature,battery-voltage\n"
      "2020-06-01 10:00:00.000,1,2,3,1013.5,21,3.9\n"
      "2020-06-01 10:00:00.040,4,5,6,,,\n"
      "not a time,7,8,9,1000,20,3.8\n"           // no valid time: skipped with a warning
      "2020-06-01 10:00:00.080,1,,3,1000,20,3.8\n");  // missing axis: no sample, no attribute
  MbstudyFileTraits t;
  t.technoSmartAccLines = true;
  // Row 2's invalid time and row 3's missing Y both drop the sample, so the attribute arrays have
  // two entries, parallel to the two samples.
  LineWiseCollections& col = c.run(t);
  const TechnoSmartBurstBuilder& b = col.technoSmartAcc["g"];
  ASSERT_EQ(b.numSamples(), 2u);
  EXPECT_EQ(b.timestamps, (std::vector<int64_t>{ts("2020-06-01 10:00:00.000"), ts("2020-06-01 10:00:00.040")}));
  EXPECT_EQ(b.x, (std::vector<float>{1, 4}));
  EXPECT_NE(c.log.str().find("Warning: failed to read timestamp in line: 2"), std::string::npos);

  const auto* pressure = array(col.lineAccAttributes, vocabulary::pressure);
  ASSERT_NE(pressure, nullptr);
  ASSERT_EQ(pressure->data.size(), 2u);
  // A present value is marked valid with 0xFF; an empty one is stored as -1 with valid 0.
  EXPECT_EQ(pressure->data[0].valid, 0xFF);
  EXPECT_DOUBLE_EQ(pressure->data[0].value, 1013.5);
  EXPECT_EQ(pressure->data[1].valid, 0);  // empty pressure: -1 marked invalid
  EXPECT_DOUBLE_EQ(pressure->data[1].value, -1);
  const auto* voltage = array(col.lineAccAttributes, vocabulary::batteryVoltage);
  ASSERT_NE(voltage, nullptr);
  EXPECT_EQ(voltage->data[1].valid, 0);
  EXPECT_DOUBLE_EQ(voltage->data[1].value, -1);
  ASSERT_NE(array(col.lineAccAttributes, vocabulary::temperature), nullptr);
}

TEST(LineWiseRows, MillisecondEpochTimesAndUnreadableOnes) {
  Chain c(
      "time-since-epoch,X,Y,Z\n"
      "1591005600000,1,2,3\n"
      "soon,1,2,3\n"
      "99999999999999999999999,1,2,3\n");
  MbstudyFileTraits t;
  t.technoSmartAccLines = true;
  t.msEpochTime = true;
  // With msEpochTime the time column is read as epoch milliseconds. The unparsable and the
  // overflowing text are each logged and dropped, leaving one sample.
  LineWiseCollections& col = c.run(t);
  EXPECT_EQ(col.technoSmartAcc["g"].timestamps, (std::vector<int64_t>{1591005600000}));
  EXPECT_NE(c.log.str().find("Invalid argument: "), std::string::npos);
  EXPECT_NE(c.log.str().find("Out of range: "), std::string::npos);
}

TEST(LineWiseRows, OrnitelaSkipsMissingValuesAndTracesEachSample) {
  Chain c(
      "UTC-datetime,acc-x,acc-y,acc-z\n"
      "2020-06-01 10:00:00.000,10,20,30\n"
      "2020-06-01 10:00:00.050,11,21,NA\n"
      "2020-06-01 10:00:00.100,12,22,32\n");
  MbstudyFileTraits t;
  t.ornitela = true;
  LineWiseCollections& col = c.run(t);
  // A single NA drops the whole row, so the z values skip row 1.
  EXPECT_EQ(col.ornitelaAcc["g"].z, (std::vector<float>{30, 32}));
  // Each accepted sample is traced as "row:x, y, z"; the dropped row's 21 never reaches the log.
  EXPECT_NE(c.log.str().find("3:12, 22, 32\n"), std::string::npos);
  EXPECT_EQ(c.log.str().find("21"), std::string::npos);
}

TEST(LineWiseRows, OrnitelaWithoutTimeColumnsAddsNothing) {
  Chain c("acc-x,acc-y,acc-z\n1,2,3\n");
  MbstudyFileTraits t;
  t.ornitela = true;
  LineWiseCollections& col = c.run(t);
  EXPECT_TRUE(col.ornitelaAcc.empty());
  // Without time columns the row is skipped with a warning, and no group is created.
  EXPECT_NE(c.log.str().find("Warning: skipping sample due to timestamp error in line 0"), std::string::npos);
}

TEST(LineWiseRows, EventBasedEndRowWithoutValuesClosesNothing) {
  Chain c(
      "timestamp,acc-x,acc-y,acc-z\n"
      "2020-06-01 10:00:00.000,1,1,1\n"
      "2020-06-01 10:00:00.050,2,2,2\n"
      "2020-06-01 10:00:00.100,,,\n"     // end row, empty: nothing
      "2020-06-01 10:00:00.150,3,3,3\n"  // end row with values: closes a burst of 3
      "2020-06-01 10:00:00.200,4,4,4\n");
  MbstudyFileTraits t;
  t.eventBasedOrnitela = true;
  // Row 2 is an empty end row and does nothing. Row 3 closes a burst of rows 0, 1 and 3, and row 4
  // stays queued.
  LineWiseCollections& col = c.run(t, {false, false, true, true, false});
  const Ornitela2023BurstBuilder& b = col.eventBasedAcc["g"];
  ASSERT_EQ(b.bursts.size(), 1u);
  EXPECT_EQ(b.bursts[0].numSamples_, 3);
  EXPECT_EQ(b.numSamples(), 1u);  // the sample after the end row waits for the next end row
  EXPECT_TRUE(col.eventBasedMag.empty());
}

// Which builders each kind of row reaches (one row with every column).
TEST(LineWiseRows, RowKindsReachTheirBuilders) {
  const std::string csv =
      "timestamp,acc-x,acc-y,acc-z,mag-x,mag-y,mag-z,gyro-x,gyro-y,gyro-z,activity-x,activity-y,activity-z\n"
      "2020-06-01 10:00:00.000,1,2,3,4,5,6,7,8,9,10,11,12\n";
  struct Case {
    const char* name;
    void (*set)(MbstudyFileTraits&);
    size_t (*count)(LineWiseCollections&);
  };
  // Some counts add the size of another collection, so a trait that also created an unrelated
  // group would count 2 and fail.
  const Case cases[] = {
      {"accessory acc", [](MbstudyFileTraits& t) { t.accessory = true; },
       [](LineWiseCollections& c) { return c.ornitelaAcc["g"].numSamples(); }},
      {"accessory activity", [](MbstudyFileTraits& t) { t.accessory = true; },
       [](LineWiseCollections& c) { return c.activity["g"].numSamples(); }},
      {"milsar acc", [](MbstudyFileTraits& t) { t.milsarAcc = true; },
       [](LineWiseCollections& c) { return c.milsarAcc["g"].numSamples() + c.milsarMag.size(); }},
      {"milsar mag", [](MbstudyFileTraits& t) { t.milsarMag = true; },
       [](LineWiseCollections& c) { return c.milsarMag["g"].numSamples() + c.milsarAcc.size(); }},
      {"milsar gyro", [](MbstudyFileTraits& t) { t.milsarGyro = true; },
       [](LineWiseCollections& c) { return c.milsarGyro["g"].numSamples(); }},
      {"technosmart mag", [](MbstudyFileTraits& t) { t.technoSmartMagnetometer = true; },
       [](LineWiseCollections& c) { return c.technoSmartMag["g"].numSamples() + c.technoSmartAcc.size(); }},
      {"imu acc", [](MbstudyFileTraits& t) { t.imu = true; },
       [](LineWiseCollections& c) { return c.imuAcc["g"].numSamples(); }},
      {"imu gyro", [](MbstudyFileTraits& t) { t.imu = true; },
       [](LineWiseCollections& c) { return c.imuGyro["g"].numSamples(); }},
      {"imu mag", [](MbstudyFileTraits& t) { t.imu = true; },
       [](LineWiseCollections& c) { return c.imuMag["g"].numSamples(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh Chain per case, because the rows object keeps its collections between runs.
    Chain c(csv);
    MbstudyFileTraits t;
    k.set(t);
    EXPECT_EQ(k.count(c.run(t)), 1u);
  }
}

TEST(LineWiseRows, RawMagnetometerAndQuaternionColumns) {
  Chain c(
      "timestamp,magnetic-field-x-raw,magnetic-field-y-raw,magnetic-field-z-raw,quat-w-raw,quat-x-raw,quat-y-raw,"
      "quat-z-raw\n"
      "2020-06-01 10:00:00.000,1,2,3,16384,1,0,0\n"
      "2020-06-01 10:00:00.100,1,2,3,,1,0,0\n"  // no w: no quaternion sample
      "2020-06-01 10:00:00.200,1,2,3,16384,1,0,0\n");
  MbstudyFileTraits t;
  t.rawMagnetometer = true;
  t.rawQuaternion = true;
  LineWiseCollections& col = c.run(t);
  EXPECT_EQ(col.rawMag["g"].timestamps.size(), 3u);
  // The row without w yields a magnetometer sample but no quaternion sample; the quaternion data
  // has four dimensions.
  EXPECT_EQ(col.rawQuat["g"].timestamps.size(), 2u);
  EXPECT_EQ(col.rawQuat["g"].dimensions, 4);

  Chain noTime("magnetic-field-x-raw,magnetic-field-y-raw,magnetic-field-z-raw\n1,2,3\n");
  MbstudyFileTraits m;
  m.rawMagnetometer = true;
  // Without a time column the raw magnetometer row is dropped and logged.
  EXPECT_TRUE(noTime.run(m).rawMag.empty());
  EXPECT_NE(noTime.log.str().find("no timestamp for line-wise mag burst"), std::string::npos);
}

TEST(LineWiseRows, MilsarWithoutTimeKeepsSamplesAtZero) {
  Chain c("acc-x,acc-y,acc-z\n1,2,3\n");
  MbstudyFileTraits t;
  t.milsarAcc = true;
  LineWiseCollections& col = c.run(t);
  // Milsar keeps a sample without time at 0 and logs it.
  EXPECT_EQ(col.milsarAcc["g"].timestamps, (std::vector<int64_t>{0}));
  EXPECT_NE(c.log.str().find("no timestamp found for burst"), std::string::npos);
}

TEST(LineWiseRows, VectronicActivityTemperatureGoesWithItsSample) {
  Chain c(
      "UTC-Date,UTC-Time,activity-x,activity-y,activity-z,temperature\n"
      "2020-06-01,10:00:00,1,2,3,21\n"
      "2020-06-01,10:05:00,1,2,3,\n"
      "2020-06-01,10:10:00,,,,22\n");  // no activity values: neither sample nor temperature
  MbstudyFileTraits t;
  t.vectronicActivity = true;
  LineWiseCollections& col = c.run(t);
  const VectronicACTBurstBuilder& b = col.activity["g"];
  ASSERT_EQ(b.numSamples(), 2u);
  // The date and time columns combine into one time; five minutes apart is 300000 ms.
  EXPECT_EQ(b.timestamps[1] - b.timestamps[0], 300000);
  EXPECT_GT(b.timestamps[0], 0);
  const auto* temperature = array(col.activityAttributes, vocabulary::temperature);
  ASSERT_NE(temperature, nullptr);
  // Temperature is stored per activity sample. An empty temperature becomes 0 with valid 0, and
  // row 2, having no activity values, adds neither a sample nor a temperature.
  ASSERT_EQ(temperature->data.size(), 2u);
  EXPECT_EQ(temperature->data[0].valid, 0xFF);
  EXPECT_DOUBLE_EQ(temperature->data[0].value, 21);
  EXPECT_EQ(temperature->data[1].valid, 0);
  EXPECT_DOUBLE_EQ(temperature->data[1].value, 0);
}

TEST(LineWiseRows, VectronicActivityWithoutTimeColumnKeepsItsSamplesAtZero) {
  Chain c("UTC-Date,activity-x,activity-y,activity-z\n2020-06-01,1,2,3\n");
  MbstudyFileTraits t;
  t.vectronicActivity = true;
  LineWiseCollections& col = c.run(t);
  EXPECT_EQ(col.activity["g"].timestamps, (std::vector<int64_t>{0}));
  // With no time column the sample stays at 0, and the log shows the date followed by an empty
  // time.
  EXPECT_NE(c.log.str().find("unknown Vectronic timestamp date/time:2020-06-01/"), std::string::npos);
}
