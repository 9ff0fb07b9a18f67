/*
 * Checks the attribute catalogue that `vocabulary` exposes. The first test covers its registry:
 * how many descriptors each type list holds, their declaration order and the uniqueness of the
 * keys. The second compares the key, display name, unit and colour text of a sample of descriptors
 * with fixed values. The tests only read global objects, so they need no setup and can run in any
 * order.
 */
#include "model/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Vocabulary, RegistryHoldsTheCatalogueInOrder) {
  const Attributes& reg = vocabulary::attributes;
  EXPECT_TRUE(reg.integerAttributes_.empty());
  // Only `color` is an int64 attribute and only `timestamp` a timestamp attribute.
  ASSERT_EQ(reg.int64Attributes_.size(), 1u);
  EXPECT_EQ(reg.int64Attributes_[0], &vocabulary::color);
  ASSERT_EQ(reg.timestampAttributes_.size(), 1u);
  EXPECT_EQ(reg.timestampAttributes_[0], &vocabulary::timestamp);
  // The 44 double attributes are listed in declaration order, so index 28 and index 29 are
  // neighbours even though `color` is declared between them.
  ASSERT_EQ(reg.doubleAttributes_.size(), 44u);
  EXPECT_EQ(reg.doubleAttributes_.front(), &vocabulary::longitude);
  EXPECT_EQ(reg.doubleAttributes_[2], &vocabulary::height);
  EXPECT_EQ(reg.doubleAttributes_[28], &vocabulary::magOutlier);
  EXPECT_EQ(reg.doubleAttributes_[29], &vocabulary::statMean);  // color (int64) sits between them
  EXPECT_EQ(reg.doubleAttributes_.back(), &vocabulary::derivedHeightAboveElevation2);

  std::set<std::string> keys;
  // Every double descriptor carries its type tag and an opaque colour. Collecting the keys in a
  // set proves that no two share one.
  for (const DoubleAttribute* a : reg.doubleAttributes_) {
    EXPECT_EQ(a->type_, Attribute::TYPE_DOUBLE);
    EXPECT_EQ(a->color_.alpha(), 255);
    keys.insert(a->key_);
  }
  EXPECT_EQ(keys.size(), 44u) << "keys are unique";
  EXPECT_EQ(vocabulary::timestamp.type_, Attribute::TYPE_TIMESTAMP);
  EXPECT_EQ(vocabulary::color.type_, Attribute::TYPE_INTEGER);
}

TEST(Vocabulary, DescriptorTexts) {
  struct Case {
    // Held by reference, so each case compares the fields of the real descriptor object.
    const Attribute& a;
    const char* key;
    const char* name;
    const char* unit;
    const char* color;
  };
  for (const Case& c : {
           Case{vocabulary::timestamp, "timestamp", "Timestamp", "utc", "#000000"},
           Case{vocabulary::height, "height", "Height", "m", "#ff0000"},
           Case{vocabulary::temperature, "temperature", "Temperature", "\xc2\xb0" "C", "#00ff00"},
           Case{vocabulary::batteryVoltage, "battery-voltage", "Battery Voltage", "mV", "#0000ff"},
           Case{vocabulary::speedOverGround, "speed-over-ground", "Speed over Ground", "m/s", "#ff8000"},
           Case{vocabulary::speedByLocation, "speed-by-location", "Speed over Ground", "m/s", "#edd400"},
           Case{vocabulary::pressure, "pressure", "Pressure", "", "#000000"},
           Case{vocabulary::barometric_height, "bar:height", "Bar:Height", "", "#de87d5"},
           Case{vocabulary::barometric_depth, "bar:depth", "Bar:Depth", "", "#65efbc"},
           Case{vocabulary::light_level, "light-level", "Light Level", "", "#e9b96e"},
           Case{vocabulary::accXMean, "ACC:XMean", "ACC:XMean", "", "#ff7f7f"},
           Case{vocabulary::accYEvent, "ACC:Y", "ACC:Y", "", "#7fff7f"},
           Case{vocabulary::accZEvent, "ACC:Z", "ACC:Z", "", "#7f7fff"},
           Case{vocabulary::color, "color", "Color", "", "#000000"},
           Case{vocabulary::statStdDev, "Stat:Stddev", "Standard Deviation", "", "#000000"},
           Case{vocabulary::envdataElevation, "EnvData:Elevation", "Elevation", "m amsl", "#000000"},
           Case{vocabulary::derivedHeightAboveElevation2, "Derived:HeightAboveElevation2",
                "Height above Elevation2", "m", "#00ff00"},
       }) {
    EXPECT_EQ(c.a.key_, c.key);
    EXPECT_EQ(c.a.displayName_, c.name) << c.key;
    EXPECT_EQ(c.a.unit_, c.unit) << c.key;
    // `QColor::name()` gives lower-case `#rrggbb`, so the expected colours are written that way.
    EXPECT_EQ(c.a.color_.name().toStdString(), c.color) << c.key;
  }
  // Same display name, still two descriptors.
  EXPECT_NE(static_cast<const Attribute*>(&vocabulary::speedOverGround),
            static_cast<const Attribute*>(&vocabulary::speedByLocation));
}
}  // namespace
