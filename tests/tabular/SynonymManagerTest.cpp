/*
 * Tests the table that maps unified field names to the header spellings that may supply them, and
 * how such a name is bound to column positions of a real CSV header. The fixture writes a small
 * CSV into a temporary directory, opens it with CsvReader and asks the default table to build a
 * CsvField2 for a unified name. namesOf shows that binding as "header:column" pairs, and valueOf
 * reads the value the binding picks from the first data line. The tests cover the table's size,
 * the reverse lookup from a header to every field using it, list order choosing between several
 * bound columns, underscore and hyphen forms, both encodings of the degree sign, doubled names and
 * the failures for unknown names.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "TabularTestUtil.h"
#include "tabular/CsvReader.h"
#include "tabular/SynonymManager.h"

namespace {

using tabtest::writeFile;

class Synonyms : public ::testing::Test {
 protected:
  // Writes the header and one data line, steps the reader onto that line and returns what the
  // binding picks from it through the reader's current splitter.
  std::string valueOf(const std::string& unified, const std::string& header,
                      const std::string& line) {
    CsvReader r(writeFile(dir_, "f.csv", header + "\n" + line + "\n"));
    EXPECT_TRUE(r.nextLine());
    return table_->createCsvField(r, unified).get(*r.getCurrentSplitter(), r.getCurrentLine());
  }
  // Writes only the header, so the binding is made from the header row alone and nextLine is never
  // called.
  std::string namesOf(const std::string& unified, const std::string& header) {
    CsvReader r(writeFile(dir_, "f.csv", header + "\n"));
    return table_->createCsvField(r, unified).getNames();
  }
  QTemporaryDir dir_;
  // Built anew for every test, since gtest creates a fresh fixture object per test.
  std::unique_ptr<SynonymManager> table_ = CSVFieldDefaults::createDefaultSynonymManager();
};

TEST_F(Synonyms, TableShape) {
  // Counts every spelling over every unified name; both totals are fixed numbers, so adding or
  // removing a synonym anywhere in the default table changes them and must be mirrored here.
  size_t names = 0;
  for (const auto& entry : table_->synonyms()) names += entry.second.size();
  EXPECT_EQ(names, 271u);
  EXPECT_EQ(table_->synonyms().size(), 91u);
  // Every id from 1 through kMaxFieldId must map to a name that has at least one spelling.
  for (int id = 1; id <= FieldDefinition::kMaxFieldId; ++id) {
    const std::string name = FieldDefinition::unifiedName(static_cast<FieldDefinition::Field_Id>(id));
    EXPECT_FALSE(table_->getSynonyms(name).empty()) << name;
  }
  EXPECT_EQ(FieldDefinition::unifiedName(FieldDefinition::unknown), "unknown");
  EXPECT_EQ(FieldDefinition::unifiedName(FieldDefinition::location_long), "location_long");
  EXPECT_EQ(FieldDefinition::unifiedName(FieldDefinition::quat_raw), "quat_raw");
  EXPECT_EQ(FieldDefinition::unifiedName(FieldDefinition::quat_raw_w), "quat_raw_w");
  // An id above the range or a negative id makes unifiedName throw a logic_error with a fixed text
  // instead of returning a name.
  for (int bad : {92, -1}) {
    try {
      FieldDefinition::unifiedName(static_cast<FieldDefinition::Field_Id>(bad));
      ADD_FAILURE() << "no throw for " << bad;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "unknown field id");
    }
  }
}

TEST_F(Synonyms, ReverseMapHoldsEveryFieldOfASharedName) {
  // One header spelling can belong to several unified fields, so getUnifiedNames returns a set; a
  // header the table does not know gives an empty set.
  const std::map<std::string, std::set<std::string>> shared = {
      {"timestamp", {"timestamp", "accelerations_start_timestamp"}},
      {"Acq. Time [UTC]", {"timestamp", "timestamp_acqPos"}},
      {"Tag", {"tag_id", "awt_tag_id"}},
      {"TagID", {"tag_id", "tag_serial_number"}},
      {"logger-id", {"tag_id", "ecotone_tag_id"}},
      {"magnetic-field-raw-x", {"mag_x", "mag_raw_x"}},
      {"magnetic-field-raw-z", {"mag_z", "mag_raw_z"}},
      {"location-long", {"location_long"}},
  };
  for (const auto& [header, fields] : shared) EXPECT_EQ(table_->getUnifiedNames(header), fields) << header;
  EXPECT_TRUE(table_->getUnifiedNames("no-such-column").empty());
}

TEST_F(Synonyms, TimestampBindsBothColumnsInListOrder) {
  const std::string header = "timestamp,x,timestamp-of-fix";
  // Bound columns are listed as "name:index" joined by ", " in the order of the field's synonym
  // list, not in column order, so timestamp-of-fix at column 2 comes before timestamp at column 0.
  EXPECT_EQ(namesOf("timestamp", header), "timestamp-of-fix:2, timestamp:0");
  // Trace: the fix column is empty on this line, so the value falls back to the timestamp column;
  // once it holds text, that text wins.
  EXPECT_EQ(valueOf("timestamp", header, "2020-01-01 00:00:00.000,1,"), "2020-01-01 00:00:00.000");
  EXPECT_EQ(valueOf("timestamp", header, "2020-01-01 00:00:00.000,1,2021-02-02 00:00:00.000"),
            "2021-02-02 00:00:00.000");
  // A lone timestamp column also feeds the burst start time, as its last resort.
  EXPECT_EQ(namesOf("accelerations_start_timestamp", "timestamp,eobs:accelerations-raw"),
            "timestamp:0");
  EXPECT_EQ(namesOf("accelerations_start_timestamp", "timestamp,eobs:start-timestamp"),
            "eobs:start-timestamp:1, timestamp:0");
}

TEST_F(Synonyms, UnderscoreHeadersBindThroughTheHyphenForm) {
  // The header text uses underscores but the binding reports the hyphen spelling, as in
  // "location-long:0".
  EXPECT_EQ(namesOf("location_long", "location_long,location_lat"), "location-long:0");
  EXPECT_EQ(namesOf("mortality_detection", "a,animal_status"), "animal-status:1");
  // Upper-case axis names come first in the list and win when both are present.
  EXPECT_EQ(namesOf("acc_x", "x,y,z"), "x:0");
  // In "x,X" the upper-case X at column 1 wins, giving "2"; in the next case the Z column is
  // empty, so the value falls back to z and gives "3".
  EXPECT_EQ(valueOf("acc_x", "x,X", "1,2"), "2");
  EXPECT_EQ(valueOf("acc_z", "x,y,z,Z", "1,2,3,"), "3");
}

TEST_F(Synonyms, DegreeSignInBothEncodings) {
  // Both fixtures must give the same three values whichever encoding of the degree sign their
  // headers use.
  const std::string fixtures = std::string(PENDROVA_TEST_DATA_DIR) + "/tabular/";
  for (const char* file : {"degree-latin1.csv", "degree-utf8.csv"}) {
    CsvReader r(fixtures + file);
    ASSERT_TRUE(r.nextLine()) << file;
    const StringSplitter& s = *r.getCurrentSplitter();
    EXPECT_EQ(table_->createCsvField(r, "location_long").get(s, r.getCurrentLine()), "8.54") << file;
    EXPECT_EQ(table_->createCsvField(r, "location_lat").get(s, r.getCurrentLine()), "47.37") << file;
    EXPECT_EQ(table_->createCsvField(r, "eobs_temperature").get(s, r.getCurrentLine()), "21.5") << file;
  }
  // Without the blank the degree header is known only in Latin-1.
  EXPECT_EQ(namesOf("eobs_temperature", "Temp[\xB0" "C],x"), "Temp[\xB0" "C]:0");
  EXPECT_EQ(namesOf("eobs_temperature", "Temp[\xC2\xB0" "C],x"), "");
}

TEST_F(Synonyms, DoubledNameBindsTwice) {
  // hdop is bound twice to column 0; getOfs throws for such a binding, while get still returns the
  // one column's value.
  CsvReader r(writeFile(dir_, "f.csv", "hdop,x\n1.5,2\n"));
  const CsvField2 f = table_->createCsvField(r, "hdop");
  EXPECT_EQ(f.getNames(), "hdop:0, hdop:0");
  EXPECT_THROW(f.getOfs(), std::logic_error);
  ASSERT_TRUE(r.nextLine());
  EXPECT_EQ(f.get(*r.getCurrentSplitter(), r.getCurrentLine()), "1.5");
}

TEST_F(Synonyms, UnknownNameFails) {
  CsvReader r(writeFile(dir_, "f.csv", "a,b\n"));
  // The default table writes "undefined synonym" to stderr before throwing, so both the captured
  // output and the exception text are checked.
  testing::internal::CaptureStderr();
  try {
    table_->createCsvField(r, "unknown");
    ADD_FAILURE() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "no synonyms for name: unknown");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "undefined synonym: unknown\n");

  // A field registered with an empty spelling list also throws, but prints nothing, which tells
  // the two failures apart.
  SynonymManager custom;
  custom.registerField(FieldDefinition::label, {});
  testing::internal::CaptureStderr();
  EXPECT_THROW(custom.createCsvField(r, "label"), std::logic_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A header with none of the names is no failure: the binding is empty.
  EXPECT_EQ(namesOf("location_long", "a,b"), "");
}

TEST_F(Synonyms, RealMovebankHeaderBindsTheLoaderFields) {
  // The header of the shared fishers export, as Movebank writes it.
  const std::string header =
      "event-id,visible,timestamp,location-long,location-lat,behavioural-classification,"
      "eobs:battery-voltage,eobs:fix-battery-voltage,eobs:horizontal-accuracy-estimate,"
      "eobs:key-bin-checksum,eobs:speed-accuracy-estimate,eobs:start-timestamp,eobs:status,"
      "eobs:temperature,eobs:type-of-fix,eobs:used-time-to-get-fix,ground-speed,heading,"
      "height-above-ellipsoid,manually-marked-outlier,sensor-type,"
      "individual-taxon-canonical-name,tag-local-identifier,individual-local-identifier,study-name";
  // Each expected binding gives the spelling and its column index in the header above;
  // accelerations_start_timestamp gets two columns, eobs:start-timestamp first and plain timestamp
  // as its fallback.
  const std::map<std::string, std::string> expected = {
      {"timestamp", "timestamp:2"},
      {"location_long", "location-long:3"},
      {"location_lat", "location-lat:4"},
      {"eobs_battery_voltage", "eobs:battery-voltage:6"},
      {"accelerations_start_timestamp", "eobs:start-timestamp:11, timestamp:2"},
      {"eobs_status", "eobs:status:12"},
      {"eobs_type_of_fix", "eobs:type-of-fix:14"},
      {"used_time_to_get_fix", ""},  // "eobs:used-time-to-get-fix" is not an accepted spelling
      {"sensor_type", "sensor-type:20"},
      {"individual_local_identifier", "individual-local-identifier:23"},
      {"tag_local_identifier", "tag-local-identifier:22"},
      {"manually_marked_outlier", "manually-marked-outlier:19"},
  };
  // Runs namesOf once per field, so each field gets its own reader over the same written header.
  for (const auto& [field, names] : expected) EXPECT_EQ(namesOf(field, header), names) << field;
}

}  // namespace
