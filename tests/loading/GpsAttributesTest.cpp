/*
 * Checks what per-fix attribute entries come out of GPS CSV text read through gpstest::readRows.
 * It covers the volt or millivolt scale taken from headers, speed columns and their units, speed
 * derived from consecutive fixes, empty cells and unit conversions, and acceleration triplets. The
 * last test checks that GpsEventsBuilder's stable sort keeps each value lined up with its fix in
 * an EventSpace. Each check reads one attribute's entries through the Entry helper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "GpsFixTestSupport.h"
#include "loading/GpsAttributes.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"

namespace {

using gpstest::readRows;

// Value of the only (or given) entry of an attribute; fails when the entry is missing.
struct Entry {
  // True only when the entry's flag byte equals 0xFF; any other byte counts as invalid.
  bool valid;
  double value;
};
// Copies the run's entries for one attribute in the order the run gives them, turning the flag
// byte into a bool. An attribute the file never bound yields an empty vector.
std::vector<Entry> entries(gpstest::Run& run, const DoubleAttribute& a) {
  std::vector<Entry> out;
  for (const auto& d : run.values(a)) out.push_back({d.valid == 0xFF, d.value});
  return out;
}

TEST(GpsAttributes, BatteryVoltageScaleComesFromTheHeaderUnit) {
  struct Case {
    const char* header;
    const char* value;
    double want;
  };
  // A header that names volts is scaled by 1000 (3.7 gives 3700). The unitless "battery-voltage"
  // keeps 3.7, and a millivolt header keeps 3700 as written.
  const Case cases[] = {{"Battery (V)", "3.7", 3700}, {"Main [V]", "3.7", 3700}, {"BATTERY VOLTS", "3.7", 3700},
                        {"battery-voltage", "3.7", 3.7}, {"U-bat-mV", "3700", 3700}};
  for (const Case& c : cases) {
    auto run = readRows(std::string("timestamp,location-long,location-lat,") + c.header + "\n" +
                        "2020-01-01 00:00:00,1,2," + c.value + "\n");
    const auto v = entries(*run, vocabulary::batteryVoltage);
    ASSERT_EQ(v.size(), 1u) << c.header;
    EXPECT_TRUE(v[0].valid) << c.header;
    EXPECT_DOUBLE_EQ(v[0].value, c.want) << c.header;
  }
  // This check applies to the header text alone: lower-case "battery volts" and "[mV]" are both
  // expected not to count as volts.
  EXPECT_TRUE(U_VoltageHeaderInVolts("Raw Battery (V)"));
  EXPECT_FALSE(U_VoltageHeaderInVolts("battery volts"));
  EXPECT_FALSE(U_VoltageHeaderInVolts("Battery [mV]"));
}

TEST(GpsAttributes, BatteryVoltageScaleIsFixedByTheFirstRowWithAVoltage) {
  // The first filled column in header order decides; the field's value is its first filled
  // column in synonym order.
  auto run = readRows(
      "timestamp,location-long,location-lat,Battery (V),battery-voltage\n"
      "2020-01-01 00:00:00,1,2,,\n"
      "2020-01-01 00:01:00,1,2,3.7,3.8\n"
      "2020-01-01 00:02:00,1,2,,3.9\n"
      "2020-01-01 00:03:00,1,2,,bad\n");
  // Row 0 has no voltage and is invalid. Row 1 fills "Battery (V)" first in header order, so volts
  // are fixed for the file. Its value still comes from battery-voltage (3.8 gives 3800). Row 2
  // keeps the scale (3.9 gives 3900), and "bad" gives invalid with value 0.
  const auto v = entries(*run, vocabulary::batteryVoltage);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FALSE(v[0].valid);
  EXPECT_DOUBLE_EQ(v[1].value, 3800);
  EXPECT_DOUBLE_EQ(v[2].value, 3900);
  EXPECT_FALSE(v[3].valid);
  EXPECT_EQ(v[3].value, 0.0);

  // A file with an acquisition-time column gives volts.
  auto acq = readRows("Acq. Time [UTC],location-long,location-lat,battery-voltage\n2020-01-01 00:00:00,1,2,3.6\n");
  // With an acquisition-time column, the unitless battery-voltage is taken as volts: 3.6 gives
  // 3600.
  EXPECT_DOUBLE_EQ(entries(*acq, vocabulary::batteryVoltage).at(0).value, 3600);
}

TEST(GpsAttributes, AwtTextsCarryUnits) {
  auto run = readRows(
      "Tag,timestamp,location-long,location-lat,Battery,Temperature,Speed\n"
      "T,2020-01-01 00:00:00 UTC,1E,2N,3.6 Volt,21.5 C,36 kmh\n"
      "T,2020-01-01 00:01:00 UTC,1E,2N,3.6,C,kmh\n");
  // The units sit in the cell text. "3.6 Volt" scales to 3600, while a bare "3.6" is expected to
  // be valid but 0. A cell of only "C" or "kmh" gives invalid.
  const auto v = entries(*run, vocabulary::batteryVoltage);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_TRUE(v[0].valid);
  EXPECT_DOUBLE_EQ(v[0].value, 3600);
  EXPECT_TRUE(v[1].valid);  // a voltage without its unit reads as 0
  EXPECT_EQ(v[1].value, 0.0);
  const auto t = entries(*run, vocabulary::temperature);
  EXPECT_TRUE(t.at(0).valid);
  EXPECT_DOUBLE_EQ(t.at(0).value, 21.5);
  EXPECT_FALSE(t.at(1).valid);
  const auto s = entries(*run, vocabulary::speedOverGround);
  // 36 km/h divided by 3.6 gives 10 m/s.
  EXPECT_DOUBLE_EQ(s.at(0).value, 10.0);
  EXPECT_FALSE(s.at(1).valid);
}

TEST(GpsAttributes, SpeedColumnsAndUnits) {
  struct Case {
    const char* header;
    const char* value;
    bool valid;
    double want;
  };
  // speed-over-ground is scaled by 0.514 (10 gives 5.14), and ground-speed passes through
  // unchanged. When both are present, speed-km-h wins (36 gives 10). Empty or non-numeric cells
  // give invalid with value 0.
  const Case cases[] = {{"speed-over-ground", "10", true, 5.14}, {"speed-km-h", "36", true, 10.0},
                        {"ground-speed", "3", true, 3.0},        {"ground-speed,speed-km-h", "3,36", true, 10.0},
                        {"speed-over-ground", "", false, 0.0},   {"speed-km-h", "fast", false, 0.0}};
  for (const Case& c : cases) {
    auto run = readRows(std::string("timestamp,location-long,location-lat,") + c.header + "\n" +
                        "2020-01-01 00:00:00,1,2," + c.value + "\n");
    const auto s = entries(*run, vocabulary::speedOverGround);
    ASSERT_EQ(s.size(), 1u) << c.header;
    EXPECT_EQ(s[0].valid, c.valid) << c.header;
    EXPECT_NEAR(s[0].value, c.want, 1e-12) << c.header;
    // Speed columns never fill the speed derived from positions.
    EXPECT_TRUE(entries(*run, vocabulary::speedByLocation).empty());
  }
}

TEST(GpsAttributes, SpeedDerivedFromConsecutiveFixes) {
  // Degrees of arc per metre on a sphere of radius 6371000 m, so latitude offsets along a meridian
  // give exact metre distances.
  const double degPerMetre = 180.0 / M_PI / 6371000.0;
  auto lat = [&](double metres) {
    std::ostringstream o;
    o << std::setprecision(17) << metres * degPerMetre;
    return o.str();
  };
  auto run = readRows("timestamp,location-long,location-lat\n"
                      "2020-01-01 00:00:00,0," + lat(0) + "\n" +
                      "2020-01-01 00:00:10,0," + lat(100) + "\n" +        // 10 m/s
                      "2020-01-01 00:10:10,0," + lat(120100) + "\n" +     // 120 km in 10 min
                      "2020-01-01 00:10:11,0," + lat(120181) + "\n" +     // 81 m in 1 s
                      "2020-01-01 00:10:11,0," + lat(120182) + "\n" +     // same time: no speed
                      "2020-01-01 00:10:01,0," + lat(120182) + "\n");     // earlier than the last fix
  // The first fix gets a valid 0 and the second gets 100 m over 10 s, which is 10 m/s. Expected
  // invalid: 200 m/s (120 km in 600 s), 81 m/s, a repeated timestamp, and a timestamp earlier than
  // the last fix.
  const auto s = entries(*run, vocabulary::speedByLocation);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_TRUE(s[0].valid);
  EXPECT_EQ(s[0].value, 0.0);
  EXPECT_TRUE(s[1].valid);
  EXPECT_NEAR(s[1].value, 10.0, 1e-3);
  for (size_t k = 2; k < 6; ++k) {
    EXPECT_FALSE(s[k].valid) << k;
    EXPECT_EQ(s[k].value, 0.0) << k;
  }
}

TEST(GpsAttributes, EmptyValuesAndConversions) {
  auto run = readRows(
      "timestamp,location-long,location-lat,external-temperature,barometric-depth,barometric-height,light-level,"
      "heading,hdop,used-time-to-get-fix,ECMWF Interim Full Daily SFC Temperature (2 m above Ground)\n"
      "2020-01-01 00:00:00,1,2,,,,,,,,\n"
      "2020-01-01 00:01:00,1,2,-3.5,12,200,7,270,1.2,35,300\n");
  // For these attributes, an empty cell reads as a valid 0.
  for (const DoubleAttribute* a : {&vocabulary::temperature_external, &vocabulary::barometric_depth,
                                   &vocabulary::barometric_height, &vocabulary::light_level,
                                   &vocabulary::timeToGetFix}) {
    const auto v = entries(*run, *a);
    ASSERT_EQ(v.size(), 2u) << a->key_;
    EXPECT_TRUE(v[0].valid) << a->key_;
    EXPECT_EQ(v[0].value, 0.0) << a->key_;
    EXPECT_TRUE(v[1].valid) << a->key_;
  }
  // For heading, hdop and the ECMWF temperature, an empty cell is invalid.
  for (const DoubleAttribute* a : {&vocabulary::headingDegree, &vocabulary::hdop, &vocabulary::envdataTemperature}) {
    const auto v = entries(*run, *a);
    ASSERT_EQ(v.size(), 2u) << a->key_;
    EXPECT_FALSE(v[0].valid) << a->key_;
    EXPECT_TRUE(v[1].valid) << a->key_;
  }
  // The ECMWF temperature is read in kelvin: 300 gives 26.85 °C.
  EXPECT_DOUBLE_EQ(entries(*run, vocabulary::envdataTemperature)[1].value, 300 - 273.15);
  EXPECT_DOUBLE_EQ(entries(*run, vocabulary::temperature_external)[1].value, -3.5);
  EXPECT_DOUBLE_EQ(entries(*run, vocabulary::headingDegree)[1].value, 270);
  // Unbound fields add nothing.
  EXPECT_TRUE(entries(*run, vocabulary::dop).empty());
  EXPECT_TRUE(entries(*run, vocabulary::batteryVoltage).empty());
}

TEST(GpsAttributes, AccelerationTriplet) {
  auto run = readRows(
      "timestamp,location-long,location-lat,Accelerometer\n"
      "2020-01-01 00:00:00,1,2,\"[1.0,2.0,NA]\"\n"
      "2020-01-01 00:01:00,1,2,\"[1.0,2.0,3.0]\"\n"
      "2020-01-01 00:02:00,1,2,\"[1.0, 2.0, NA]\"\n"
      "2020-01-01 00:03:00,1,2,\"[1.0,2.0]\"\n"
      "2020-01-01 00:04:00,1,2,\n");
  // Only the exact "[x,y,z]" form with three numbers gives valid axes. An NA, spaces after the
  // commas, two values, or an empty cell makes all three axes invalid together. A non-numeric
  // value other than NA throws instead.
  const auto x = entries(*run, vocabulary::accXEvent);
  const auto y = entries(*run, vocabulary::accYEvent);
  const auto z = entries(*run, vocabulary::accZEvent);
  ASSERT_EQ(x.size(), 5u);
  ASSERT_EQ(z.size(), 5u);
  for (size_t k : {0u, 2u, 3u, 4u}) {
    EXPECT_FALSE(x[k].valid || y[k].valid || z[k].valid) << k;
  }
  EXPECT_TRUE(x[1].valid && y[1].valid && z[1].valid);
  EXPECT_EQ(x[1].value, 1.0);
  EXPECT_EQ(y[1].value, 2.0);
  EXPECT_EQ(z[1].value, 3.0);
  EXPECT_THROW(readRows("timestamp,location-long,location-lat,Accelerometer\n"
                        "2020-01-01 00:00:00,1,2,\"[1.0,x,3.0]\"\n"),
               std::invalid_argument);
}

TEST(GpsEventsBuilder, StableSortKeepsValuesWithTheirFixes) {
  // Many fixes share a timestamp; the event space keeps them in row order, so must the values.
  std::vector<std::unique_ptr<GpsData>> fixes;
  GpsEventsBuilder b;
  // Timestamps cycle 1000, 1002, 1004, 1001, 1003, so each appears 100 times and they fall after
  // 1004. The longitude k marks the row, and the stored value is also k.
  for (int k = 0; k < 500; ++k) {
    auto fix = std::make_unique<GpsData>();
    fix->timestamp = 1000 + (k * 7) % 5;
    fix->longitude = k;
    fix->latitude = 1;
    b.add(vocabulary::temperature, fix->timestamp, k % 3 != 0, double(k));
    fixes.push_back(std::move(fix));
  }
  EventSpace space(fixes, "g", "f.csv");
  auto* arr = b.find(vocabulary::temperature);
  ASSERT_NE(arr, nullptr);
  EXPECT_TRUE(arr->anyValid);
  // Adding falling timestamps left the array unsorted until ensureSorted.
  EXPECT_FALSE(arr->sorted);
  arr->ensureSorted();
  EXPECT_TRUE(arr->sorted);
  const auto values = arr->values();
  const auto valid = arr->validFlags();
  ASSERT_EQ(values.size(), size_t(space.getNumEvents()));
  for (int i = 0; i < space.getNumEvents(); ++i) {
    // After the stable sort, value i must equal event i's longitude, so ties stay in row order.
    // The flag is 0xFF unless k is a multiple of 3.
    EXPECT_EQ(values[size_t(i)], space.getEvent(i).longitude) << i;
    EXPECT_EQ(valid[size_t(i)], int(space.getEvent(i).longitude) % 3 != 0 ? char(0xFF) : char(0)) << i;
  }
  space.addAuxiliaryData(vocabulary::temperature, valid, values);

  // Adding only invalid values leaves anyValid false, and an attribute never added is not found.
  GpsEventsBuilder none;
  none.add(vocabulary::hdop, 1, false, 0);
  EXPECT_FALSE(none.find(vocabulary::hdop)->anyValid);
  EXPECT_EQ(none.find(vocabulary::dop), nullptr);
}

}  // namespace
