/*
 * Tests the GPS row reader and its helper rules: the e-obs, Movebank and Argos outlier tests,
 * number parsing, the speed filter, timestamp and position sources, and heights. Most cases feed a
 * small CSV text through gpstest::readRows. That helper reads every record as a row of grouping
 * "g" and returns each row's Outcome, the fix lists, the attribute builders, the reader's counters
 * and its log, and the tests check these against one another. Real Movebank exports go through the
 * same reader with the individual's identifier as the grouping. That test is skipped when the
 * shared samples cannot be found.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "GpsFixTestSupport.h"
#include "loading/GeoidEgm96.h"
#include "loading/Utm.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "model/vocabulary.h"

namespace {

using gpstest::readRows;
using Outcome = GpsFixReader::Outcome;

// Turns a "YYYY-MM-DD hh:mm:ss" text into UTC milliseconds, so expected times can be written as
// readable text.
int64_t ts(const char* text) { return Timestamp::parseTimestampToMillisUTCStd(text); }

// A fix type of "2" or a status of "B" alone marks an outlier, but when the other field is empty
// the row passes.
TEST(GpsFixRules, EobsTypeAndStatus) {
  EXPECT_FALSE(GpsFixRules::is_eobs_outlier("3", "A"));
  EXPECT_TRUE(GpsFixRules::is_eobs_outlier("2", "A"));
  EXPECT_TRUE(GpsFixRules::is_eobs_outlier("3", "B"));
  EXPECT_FALSE(GpsFixRules::is_eobs_outlier("", "B"));
  EXPECT_FALSE(GpsFixRules::is_eobs_outlier("2", ""));
}

// The first argument is a valid mark that outranks the outlier marks ("TRUE" beats "true");
// "true", "Y" and "1" count as outlier marks, while "false", "0" and "no" do not. Argos classes
// compare case-sensitively, so "z" and "b" pass where "Z" and "B" fail.
TEST(GpsFixRules, MovebankMarksAndArgosClasses) {
  EXPECT_FALSE(GpsFixRules::is_movebank_outlier("TRUE", "", "", "true"));
  EXPECT_TRUE(GpsFixRules::is_movebank_outlier("", "", "", "true"));
  EXPECT_TRUE(GpsFixRules::is_movebank_outlier("false", "Y", "", ""));
  EXPECT_TRUE(GpsFixRules::is_movebank_outlier("0", "", "1", ""));
  EXPECT_FALSE(GpsFixRules::is_movebank_outlier("", "false", "0", "no"));
  for (const char* rejected : {"0", "1", "Z", "B"}) EXPECT_EQ(GpsFixRules::argos_quality_threshold(rejected), 0);
  for (const char* passed : {"A", "2", "3", "", "z", "b"}) EXPECT_EQ(GpsFixRules::argos_quality_threshold(passed), 1);
}

// As with std::stod in the C locale, leading blanks are skipped, trailing text is ignored, and hex
// and "nan" are read. Text with no number throws invalid_argument and overflow throws
// out_of_range.
TEST(GpsFixRules, NumberConversionsFollowTheStandardOnesInTheCLocale) {
  EXPECT_DOUBLE_EQ(GpsFixRules::stod(" 12.5abc"), 12.5);
  EXPECT_DOUBLE_EQ(GpsFixRules::stod("+1e3"), 1000.0);
  EXPECT_DOUBLE_EQ(GpsFixRules::stod("-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(GpsFixRules::stod("0x10"), 16.0);
  EXPECT_TRUE(std::isnan(GpsFixRules::stod("nan")));
  for (const char* bad : {"", " ", "abc", "NA", "+-1", ",5", "."}) {
    EXPECT_THROW(GpsFixRules::stod(bad), std::invalid_argument) << '"' << bad << '"';
  }
  EXPECT_THROW(GpsFixRules::stod("1e999"), std::out_of_range);
  EXPECT_EQ(GpsFixRules::stoi(" 7 sats"), 7);
  // stoi stops at the point, so "2.9" gives 2 and is not rounded.
  EXPECT_EQ(GpsFixRules::stoi("2.9"), 2);
  // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
  EXPECT_EQ(GpsFixRules::stoi("-2147483648"), -2147483647 - 1);
  EXPECT_THROW(GpsFixRules::stoi("2147483648"), std::out_of_range);
  EXPECT_THROW(GpsFixRules::stoi("x"), std::invalid_argument);
  EXPECT_EQ(GpsFixRules::stoll("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(GpsFixRules::stoll("9223372036854775808"), std::out_of_range);
}

// Plain decimals take a short road; every value must carry the bits std::from_chars gives.
TEST(GpsFixRules, DecimalsReadToTheBitAsFromChars) {
  // Fixed edge texts: trailing or leading points, padding zeros, long mantissas, exponents,
  // trailing junk ("2.5x" reads as 2.5) and the most negative finite double.
  std::vector<std::string> texts = {"0",        "-0.0",       "12.",          ".5",           "007.50",
                                    "44.1000000", "-73.9012345", "0.1",          "0.3",          "123456789012345",
                                    "1234567890123456", "0.123456789012345", "9.999999999999999", "1.5e3",
                                    "3.25E-2",  "2.5x",       "4294967296.1", "-1.7976931348623157"};
  // A fixed seed makes the 20000 generated texts the same on every run.
  uint64_t x = 88172645463325252ull;
  for (int k = 0; k < 20000; ++k) {  // digits of every length, the point anywhere
    // Three shift-and-xor steps scramble x into the next pseudo-random 64-bit value.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // Keeps 1 to 17 leading digits, for example 6 digits when k is 5; substr clamps when the
    // number has fewer.
    std::string digits = std::to_string(x).substr(0, size_t(1 + k % 17));
    // High bits pick a point position from 0 to size; at size no point is inserted, so some texts
    // stay integers, e.g. "123456" with point 2 becomes "12.3456".
    const size_t point = size_t(x >> 40) % (digits.size() + 1);
    if (point < digits.size()) digits.insert(point, ".");
    texts.push_back((k % 3 == 0 ? "-" : "") + digits);
  }
  for (const std::string& t : texts) {
    // The sign is stripped and the parsed value negated afterwards, so "-0.0" yields negative zero
    // on both sides.
    const bool negative = t[0] == '-';
    double expected = 0;
    const char* b = t.data() + (negative ? 1 : 0);
    ASSERT_EQ(std::from_chars(b, t.data() + t.size(), expected).ec, std::errc()) << t;
    if (negative) expected = -expected;
    const double got = GpsFixRules::stod(t);
    // memcmp compares the bit patterns, so -0.0 against 0.0 or a last-bit rounding difference
    // fails where EXPECT_EQ on doubles would not catch the zero case.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << ": " << got << " vs " << expected;
  }
}

TEST(GpsFixReader, QualityFiltersFollowTheParameters) {
  const std::string csv =
      "timestamp,location-long,location-lat,eobs:type-of-fix,eobs:status,manually-marked-valid,"
      "algorithm-marked-outlier,argos-lc,gps:satellite-count\n"
      "2020-01-01 00:00:00,10,50,3,A,,,,\n"           // 0 passes everything
      "2020-01-01 00:01:00,10,50,2,A,,,,\n"           // 1 e-obs outlier
      "2020-01-01 00:02:00,10,50,,A,,,,\n"            // 2 empty type passes
      "2020-01-01 00:03:00,10,50,,,,true,,\n"         // 3 marked outlier
      "2020-01-01 00:04:00,10,50,,,TRUE,true,,\n"     // 4 marked valid wins
      "2020-01-01 00:05:00,10,50,,,,,Z,\n"            // 5 Argos class Z
      "2020-01-01 00:06:00,10,50,,,,,A,\n"            // 6 Argos class A passes
      "2020-01-01 00:07:00,10,50,,,,,,2\n"            // 7 two satellites
      "2020-01-01 00:08:00,10,50,,,,,,3\n";           // 8 three satellites pass
  {
    const auto run = readRows(csv);
    const std::vector<Outcome> want = {Outcome::Fix, Outcome::RejectedQuality, Outcome::Fix,
                                       Outcome::RejectedQuality, Outcome::Fix, Outcome::RejectedQuality,
                                       Outcome::Fix, Outcome::RejectedQuality, Outcome::Fix};
    EXPECT_EQ(run->outcomes, want);
    // Rows 1, 3, 5 and 7 fail the quality checks, which leaves 5 fixes.
    EXPECT_EQ(run->reader->countQualityCheckFailed(), 4);
    EXPECT_EQ(run->list().size(), 5u);
    // Rejected rows add no attribute values either.
    EXPECT_EQ(run->values(vocabulary::height).size(), 5u);
  }
  {
    // Both annotation-based and type/status filtering are off; row 5's Argos class Z now passes
    // too, so 8 of 9 rows become fixes.
    GpsFilterOptions off;
    off.filterOutliersByAnnotation = false;
    off.filterOutliersByTypeStatus = false;
    const auto run = readRows(csv, off);
    // Only the satellite count does not depend on a parameter.
    EXPECT_EQ(run->reader->countQualityCheckFailed(), 1);
    EXPECT_EQ(run->outcomes[7], Outcome::RejectedQuality);
    EXPECT_EQ(run->list().size(), 8u);
  }
  // The header "satcount" binds to the satellite count, and a count that is not a number aborts
  // the read instead of rejecting the row.
  EXPECT_THROW(readRows("timestamp,location-long,location-lat,satcount\n2020-01-01 00:00:00,1,2,many\n"),
               std::invalid_argument);
}

TEST(SpeedFilter, RejectsUnreachableFixesAtTheBoundary) {
  // Metres along the meridian at 0 E, in degrees of latitude for the haversine distance.
  const double degPerMetre = 180.0 / M_PI / 6371000.0;
  SpeedFilter f(70);
  EXPECT_TRUE(f.accept(0, 0, 0));
  // 100 s allow 100 * 1.2 * 70 = 8400 m.
  EXPECT_FALSE(f.accept(100000, 0, 8400.1 * degPerMetre));
  EXPECT_EQ(f.rejected, 1);
  // The rejected fix did not become the reference, so this one is measured from the origin again
  // and, being within reach, becomes lastValid.
  EXPECT_TRUE(f.accept(100000, 0, 8399.9 * degPerMetre));
  EXPECT_EQ(f.lastValid->timestamp, 100000);
  // Same timestamp as the reference: the first stays the reference.
  const double refLat = f.lastValid->latitude;
  EXPECT_TRUE(f.accept(100000, 0, refLat));
  EXPECT_EQ(f.lastValid->latitude, refLat);
  // mark_valid with the reference's own timestamp leaves the reference unchanged, so longitude
  // stays 0.
  f.mark_valid(100000, 5, 5);
  EXPECT_EQ(f.lastValid->longitude, 0.0);
  // An undefined comparison lets the fix pass.
  EXPECT_TRUE(f.accept(200000, std::nan(""), 0));
  EXPECT_EQ(f.rejected, 1);
}

TEST(GpsFixReader, SpeedFilterDropsUnreachableFixesPerGrouping) {
  GpsFilterOptions o;
  o.filterOutliersBySpeed = true;
  o.maxVelocityMs = 70;
  // One degree of latitude is about 111 km: unreachable within 100 s.
  const auto run = readRows(
      "timestamp,location-long,location-lat\n"
      "2020-01-01 00:00:00,10,50\n"
      "2020-01-01 00:01:40,10,51\n"
      "2020-01-01 00:03:20,10,50.01\n",
      o);
  // Row 2 lies about 111 km from row 1 but only 8400 m are reachable in 100 s. Row 3 is measured
  // against row 1, not the rejected row 2: 0.01 degrees is about 1.1 km in 200 s, under the 16800
  // m limit.
  EXPECT_EQ(run->outcomes, (std::vector<Outcome>{Outcome::Fix, Outcome::RejectedSpeed, Outcome::Fix}));
  // Speed rejections are not counted as quality failures.
  EXPECT_EQ(run->reader->countQualityCheckFailed(), 0);
  // The reader keeps one speed filter per grouping, keyed by the grouping name.
  ASSERT_EQ(run->reader->speedFilters().count("g"), 1u);
  EXPECT_EQ(run->reader->speedFilters().at("g")->rejected, 1);
  std::ostringstream summary;
  run->reader->writeSpeedFilterSummary(summary);
  // Each summary line has the form "count_outliers_speed-<grouping>:<rejected>".
  EXPECT_EQ(summary.str(), "count_outliers_speed-g:1\n");
  EXPECT_EQ(run->values(vocabulary::height).size(), 2u);
}

TEST(GpsFixReader, TimestampSourcesAndUnreadableTimesAreDroppedAndCounted) {
  {
    // AWT file: " UTC" suffix required; coordinates carry a hemisphere letter.
    const auto run = readRows(
        "Tag,timestamp,location-long,location-lat\n"
        "T1,2020-01-01 00:00:00 UTC,10.5E,50.25N\n"
        "T1,2020-01-01 00:01:00,10.5E,50.25N\n");
    ASSERT_EQ(run->list().size(), 1u);
    EXPECT_EQ(run->list()[0]->timestamp, ts("2020-01-01 00:00:00"));
    EXPECT_EQ(run->list()[0]->longitude, 10.5);
    EXPECT_EQ(run->list()[0]->latitude, 50.25);
    EXPECT_EQ(run->outcomes[1], Outcome::InvalidTimestamp);
    EXPECT_EQ(run->reader->countInvalidTimestamp(), 1);
    EXPECT_NE(run->log.str().find("Warning: invalid timestamp encountered in line: 1"), std::string::npos);
  }
  {
    // Argos file: month first.
    const auto run = readRows("timestamp,location-long,location-lat,argos-lc\n01-02-2020 03:04:05,1,2,A\n");
    ASSERT_EQ(run->list().size(), 1u);
    EXPECT_EQ(run->list()[0]->timestamp, ts("2020-01-02 03:04:05"));
  }
  {
    const auto run = readRows("UTC-datetime,location-long,location-lat\n2020-03-04 05:06:07,1,2\n");
    ASSERT_EQ(run->list().size(), 1u);
    EXPECT_EQ(run->list()[0]->timestamp, ts("2020-03-04 05:06:07"));
  }
  {
    // "4/03/20" is read day first with a two-digit year, giving 4 March 2020.
    const auto run = readRows("date,time,location-long,location-lat\n4/03/20,05:06:07,1,2\n");
    ASSERT_EQ(run->list().size(), 1u);
    EXPECT_EQ(run->list()[0]->timestamp, ts("2020-03-04 05:06:07"));
  }
  {
    const auto run = readRows("location-long,location-lat\n1,2\n");
    // No grouping entry is made for a row that gives no fix.
    EXPECT_TRUE(run->fixes.empty());
    EXPECT_TRUE(run->attributes.empty());
    EXPECT_NE(run->log.str().find("no timestamp available"), std::string::npos);
    EXPECT_EQ(run->reader->countInvalidTimestamp(), 1);
  }
}

TEST(GpsFixReader, VectronicDateFormatLocksOnTheFirstReadableRow) {
  const auto run = readRows(
      "UTC-Date,UTC-Time,location-long,location-lat\n"
      "garbage,12:00:00,1,2\n"
      "2020-01-02,15:04:05,1,2\n"
      "1/3/2020,3:04:05 PM,1,2\n"
      "2020-01-04,15:04:05,1,2\n");
  // The garbage first row does not lock the format; the first readable row (year-month-day) does,
  // and the later month/day/year row is then refused.
  EXPECT_EQ(run->reader->vectronicLock().format(), VectronicTimestampLock::Format::YMD);
  EXPECT_NE(run->log.str().find("unknown Vectronic timestamp date/time:garbage/12:00:00"), std::string::npos);
  EXPECT_EQ(run->outcomes, (std::vector<Outcome>{Outcome::InvalidTimestamp, Outcome::Fix, Outcome::InvalidTimestamp,
                                                 Outcome::Fix}));
  ASSERT_EQ(run->list().size(), 2u);
  EXPECT_EQ(run->list()[0]->timestamp, ts("2020-01-02 15:04:05"));
  EXPECT_EQ(run->list()[1]->timestamp, ts("2020-01-04 15:04:05"));

  // A fresh lock takes its format from its first successful parse, here month/day/year with a
  // 12-hour PM time giving 15:04:05.
  VectronicTimestampLock lock;
  std::ostringstream log;
  EXPECT_EQ(lock.parse("1/3/2020", "3:04:05 PM", log), ts("2020-01-03 15:04:05"));
  EXPECT_EQ(lock.format(), VectronicTimestampLock::Format::MDY);
  VectronicTimestampLock lock2;
  EXPECT_EQ(lock2.parse("03-Jan-20", "3:04:05 PM", log), ts("2020-01-03 15:04:05"));
  EXPECT_EQ(lock2.format(), VectronicTimestampLock::Format::m3l_y2d_12h);
}

TEST(GpsFixReader, PositionSources) {
  {
    // Empty coordinates drop the row without counting; decimal columns under the Milsar trait.
    const auto run = readRows(
        "timestamp,location-long,location-lat,Longitude decimal,Latitude decimal\n"
        "2020-01-01 00:00:00,,2,7,8\n"
        "2020-01-01 00:01:00,1,2,,\n",
        {}, false, gpstest::RowKind::Gps, true);
    // With the decimal trait the "decimal" columns supply the position: row 0 takes 7 and 8
    // despite an empty location-long, and row 1 has no position although location-long is filled.
    EXPECT_EQ(run->outcomes, (std::vector<Outcome>{Outcome::Fix, Outcome::NoPosition}));
    EXPECT_EQ(run->list()[0]->longitude, 7.0);
    EXPECT_EQ(run->list()[0]->latitude, 8.0);
    EXPECT_EQ(run->reader->countQualityCheckFailed(), 0);
  }
  {
    // With UTM columns the position comes from them, even beside filled degrees.
    const auto run = readRows(
        "timestamp,location-long,location-lat,utm-easting,utm-northing,utm-zone\n"
        "2020-01-01 00:00:00,1,2,500000,5800000,33U\n",
        {}, true);
    ASSERT_EQ(run->list().size(), 1u);
    double lon = 0, lat = 0;
    // The expected latitude comes from the same projection call, so this checks that the UTM
    // columns are used rather than checking the projection itself.
    ProjectionUTM::projectToLonLat(33, true, 500000, 5800000, lon, lat);
    EXPECT_EQ(run->list()[0]->longitude, 15.0);
    EXPECT_EQ(run->list()[0]->latitude, lat);
    // An empty UTM zone aborts the read with invalid_argument.
    EXPECT_THROW(readRows("timestamp,utm-easting,utm-northing,utm-zone\n2020-01-01 00:00:00,500000,5800000,\n", {},
                          true),
                 std::invalid_argument);
  }
  // A longitude that is not a number aborts the read, unlike out-of-range numbers, which only drop
  // the row.
  EXPECT_THROW(readRows("timestamp,location-long,location-lat\n2020-01-01 00:00:00,east,2\n"), std::invalid_argument);
  {
    // Numbers that are no place on the world are dropped and counted like missing ones.
    for (const auto kind : {gpstest::RowKind::Gps, gpstest::RowKind::Radio}) {
      // NaN, both infinities, a longitude of 1e308 and a latitude of 90.5 are off the world. The
      // last row shows that -180 and -90 are inside the allowed range.
      const auto run = readRows(
          "timestamp,location-long,location-lat\n"
          "2020-01-01 00:00:00,nan,2\n"
          "2020-01-01 00:01:00,inf,2\n"
          "2020-01-01 00:02:00,1,-inf\n"
          "2020-01-01 00:03:00,1e308,2\n"
          "2020-01-01 00:04:00,1,90.5\n"
          "2020-01-01 00:05:00,-180,-90\n",
          {}, false, kind);
      EXPECT_EQ(run->outcomes, (std::vector<Outcome>{Outcome::NoPosition, Outcome::NoPosition, Outcome::NoPosition,
                                                     Outcome::NoPosition, Outcome::NoPosition, Outcome::Fix}));
      EXPECT_EQ(run->reader->countNoPosition(), 5);
    }
  }
}

TEST(GpsFixReader, HeightsFromEllipsoidOrMslPlusGeoid) {
  const auto run = readRows(
      "timestamp,location-long,location-lat,height-above-ellipsoid,height-above-msl,ASTER ASTGTM3 Elevation,"
      "ETOPO1 Elevation\n"
      "2020-01-01 00:00:00,10,50,300,,120,999\n"   // ellipsoid: msl derived with N
      "2020-01-01 00:01:00,10,50,,250,120,999\n"   // msl only: height msl + N, no derived height
      "2020-01-01 00:02:00,10,50,300,260,,999\n"   // both: ASTER empty, elevation invalid
      "2020-01-01 00:03:00,10,50,high,x,120,999\n");  // not numbers: absent
  // N is the EGM96 geoid offset at 10 E, 50 N, used to move between ellipsoid and mean-sea-level
  // heights.
  const double n = EGM96Calc::instance().getEllipsoidOffset(10, 50);
  EXPECT_GT(n, 40.0);  // central Europe lies well above the ellipsoid
  const auto h = run->values(vocabulary::height);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_TRUE(h[0].valid && h[0].value == 300.0);
  EXPECT_TRUE(h[1].valid);
  // A height above mean sea level alone becomes an ellipsoid height by adding N.
  EXPECT_DOUBLE_EQ(h[1].value, 250 + n);
  // When both heights are given, the ellipsoid height is used as it stands.
  EXPECT_TRUE(h[2].valid && h[2].value == 300.0);
  EXPECT_FALSE(h[3].valid);
  // Unreadable heights give an invalid entry with value 0 instead of an exception.
  EXPECT_EQ(h[3].value, 0.0);

  const auto e = run->values(vocabulary::envdataElevation);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_TRUE(e[0].valid && e[0].value == 120.0);  // ASTER is preferred over ETOPO1
  // ASTER is present but empty in row 2, and ETOPO1's 999 is not used in its place.
  EXPECT_FALSE(e[2].valid);

  const auto d = run->values(vocabulary::derivedHeightAboveElevation);
  ASSERT_EQ(d.size(), 4u);
  EXPECT_TRUE(d[0].valid);
  // The ellipsoid height is turned into a sea-level height with N and then the ground elevation is
  // subtracted: 300 - N - 120.
  EXPECT_DOUBLE_EQ(d[0].value, 300 - n - 120);
  // Row 1 had only a mean-sea-level height and gets no derived height.
  EXPECT_FALSE(d[1].valid);
  EXPECT_FALSE(d[2].valid);
  EXPECT_FALSE(d[3].valid);

  // Without elevation columns only an invalid derived height is added.
  const auto bare = readRows("timestamp,location-long,location-lat\n2020-01-01 00:00:00,10,50\n");
  EXPECT_TRUE(bare->values(vocabulary::envdataElevation).empty());
  ASSERT_EQ(bare->values(vocabulary::derivedHeightAboveElevation).size(), 1u);
  EXPECT_FALSE(bare->values(vocabulary::derivedHeightAboveElevation)[0].valid);
  EXPECT_FALSE(bare->values(vocabulary::height)[0].valid);
}

TEST(GpsFixReader, RadioTransmitterRowsSkipFiltersAndGetHeightsOnly) {
  const auto run = readRows(
      "timestamp,location-long,location-lat,eobs:type-of-fix,eobs:status,gps:satellite-count,heading\n"
      "2020-01-01 00:00:00,10,50,2,A,1,90\n"
      ",10,50,2,A,1,90\n"
      "2020-01-01 00:01:00,,50,2,A,1,90\n",
      {}, false, gpstest::RowKind::Radio);
  // Row 0 would fail the e-obs and satellite checks but is a fix, because radio rows skip the
  // quality filters; missing time and position are still refused.
  EXPECT_EQ(run->outcomes, (std::vector<Outcome>{Outcome::Fix, Outcome::InvalidTimestamp, Outcome::NoPosition}));
  EXPECT_EQ(run->list().size(), 1u);
  EXPECT_EQ(run->values(vocabulary::height).size(), 1u);
  // Radio rows record no heading even when a heading column exists.
  EXPECT_TRUE(run->values(vocabulary::headingDegree).empty());
  EXPECT_TRUE(run->values(vocabulary::speedByLocation).empty());
  EXPECT_EQ(run->reader->countInvalidTimestamp(), 1);

  const auto utm = readRows("timestamp,utm-easting,utm-northing,utm-zone\n2020-01-01 00:00:00,500000,0,33N\n", {}, true,
                            gpstest::RowKind::Radio);
  ASSERT_EQ(utm->list().size(), 1u);
  // Zone 33 with easting 500000 again maps to 15 degrees east.
  EXPECT_EQ(utm->list()[0]->longitude, 15.0);
  EXPECT_THROW(readRows("timestamp,location-long,location-lat\n2020-01-01 00:00:00,x,50\n", {}, false,
                        gpstest::RowKind::Radio),
               std::invalid_argument);
}

// Real Movebank exports: every row goes through the road under the individual's name, with the
// default filters; the expected counts were taken from the files with an independent script.
struct RealStudy {
  // Fix lists keyed by individual.
  GpsFixLists fixes;
  // Attribute builders keyed by individual.
  GpsEventsBuilders attributes;
  std::unique_ptr<GpsFixReader> reader;
  std::ostringstream log;
};

// Returns nullptr when the sample is missing or gzip fails or runs over 60 s; the test then
// decides whether to skip. The export is decompressed into a temporary folder that lives only for
// this call.
std::unique_ptr<RealStudy> readRealStudy(const QString& gzName) {
  const QString gz = QStringLiteral(PENDROVA_SHARED_DATA_DIR "/movebank/") + gzName;
  if (!QFile::exists(gz)) return nullptr;
  QTemporaryDir dir;
  QProcess gunzip;
  gunzip.setStandardOutputFile(dir.filePath(QStringLiteral("study.csv")));
  gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz});
  if (!gunzip.waitForFinished(60000) || gunzip.exitCode() != 0) return nullptr;

  auto study = std::make_unique<RealStudy>();
  CsvReader reader(dir.filePath(QStringLiteral("study.csv")).toStdString());
  const auto synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  // Indexed directly by field id; slot 0 is unused, so ids 1 to kMaxFieldId each bind to the
  // column their default synonyms match.
  std::vector<CsvField2> bound(FieldDefinition::kMaxFieldId + 1);
  for (int id = 1; id <= FieldDefinition::kMaxFieldId; ++id) {
    bound[size_t(id)] = synonyms->createCsvField(reader, FieldDefinition::unifiedName(FieldDefinition::Field_Id(id)));
  }
  study->reader = std::make_unique<GpsFixReader>(
      GpsFilterOptions{}, [&](FieldDefinition::Field_Id id) -> const CsvField2& { return bound[size_t(id)]; }, false,
      study->log);
  const CsvField2& individual = bound[FieldDefinition::individual_local_identifier];
  uint32_t row = 0;
  while (reader.nextLine()) {
    const StringSplitter& splitter = *reader.getCurrentSplitter();
    const std::string& line = reader.getCurrentLine();
    // Each row's grouping is its individual-local-identifier text, and decimal location columns
    // are not used.
    study->reader->readGpsRow(splitter, line, row++, individual.get(splitter, line), false, study->fixes,
                              study->attributes);
  }
  return study;
}

TEST(GpsFixReader, RealMovebankExports) {
  const auto leroy = readRealStudy(QStringLiteral("leroy.csv.gz"));
  // The fishers sample below is asserted present, so both samples are expected to be there
  // together.
  if (!leroy) GTEST_SKIP() << "shared Movebank samples not available";
  // Rows without a position are all e-obs outliers (type of fix 0, status D).
  EXPECT_EQ(leroy->reader->countQualityCheckFailed(), 1071);
  EXPECT_EQ(leroy->reader->countInvalidTimestamp(), 0);
  ASSERT_EQ(leroy->fixes.size(), 1u);
  const auto& fixes = leroy->fixes.at("Leroy");
  ASSERT_EQ(fixes.size(), 919u);
  for (const auto& f : fixes) {
    EXPECT_GT(f->timestamp, Timestamp::parseTimestampToMillisUTCStd("2009-02-01 00:00:00"));
    EXPECT_NEAR(f->longitude, -73.9, 0.5);  // urban fishers in New York state
    EXPECT_NEAR(f->latitude, 42.7, 0.5);
  }
  GpsEventsBuilder& b = leroy->attributes.at("Leroy");
  for (const DoubleAttribute* a : {&vocabulary::height, &vocabulary::batteryVoltage, &vocabulary::temperature,
                                   &vocabulary::speedOverGround, &vocabulary::headingDegree,
                                   &vocabulary::derivedHeightAboveElevation}) {
    // Every one of these attributes has an entry for each of the 919 fixes, valid or not.
    ASSERT_NE(b.find(*a), nullptr) << a->key_;
    EXPECT_EQ(b.find(*a)->data.size(), 919u) << a->key_;
  }
  // 0xFF marks a valid entry, so every fix of this individual has a height.
  for (const auto& d : b.find(vocabulary::height)->data) EXPECT_EQ(d.valid, 0xFF);
  // Millivolts without a unit in the header stay as they are.
  const auto& volts = b.find(vocabulary::batteryVoltage)->data;
  // Battery readings stay between 3000 and 4500, i.e. unscaled millivolts.
  EXPECT_TRUE(std::all_of(volts.begin(), volts.end(),
                          [](const auto& d) { return d.valid == 0xFF && d.value > 3000 && d.value < 4500; }));

  const auto fishers = readRealStudy(QStringLiteral("fishers.csv.gz"));
  ASSERT_TRUE(fishers);
  const std::map<std::string, size_t> want = {{"F1", 1349}, {"F2", 3004}, {"F3", 1501}, {"M1", 919},
                                              {"M2", 1638}, {"M3", 2436}, {"M4", 8958}, {"M5", 13099}};
  std::map<std::string, size_t> got;
  for (const auto& [name, list] : fishers->fixes) got[name] = list.size();
  // Comparing whole maps also fails on any extra or missing individual.
  EXPECT_EQ(got, want);
  EXPECT_EQ(fishers->reader->countQualityCheckFailed(), 0);
}

}  // namespace
