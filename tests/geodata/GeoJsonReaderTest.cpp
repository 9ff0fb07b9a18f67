// The GeoJSON reader: GDAL-made fixtures against ogrinfo, the worked two-feature example, the
// refusals, and files that cannot be read or are not JSON.
#include "geodata/GeoJsonReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "GeodataTestSupport.h"

namespace {

using GB = GeometryBuilder;
using geodatatest::writeFile;

// Writes the bytes to a temporary file named f.geojson and reads it; the temporary folder goes
// away once `read` returns, and any exception from the reader reaches the test.
std::unique_ptr<GB::GeometryFile> readText(const QByteArray& bytes) { return geodatatest::readBytes<GeoJsonReader>(bytes, "f.geojson"); }
// Gives the `what()` text of a `std::logic_error` thrown while reading, or "no error" when the
// read succeeds; an exception of another kind escapes and fails the test.
std::string errorOf(const QByteArray& bytes) { return geodatatest::readError<GeoJsonReader>(bytes, "f.geojson"); }

// Builds the text of one feature object; `properties` and `geometry` are pasted in verbatim, so
// they must already be JSON text. The default geometry is a Point at x 1, y 2 with altitude 3, and
// `type` lets a case put a wrong feature type.
QByteArray feature(const QByteArray& properties, const QByteArray& geometry = "{\"type\":\"Point\",\"coordinates\":[1,2,3]}",
                   const QByteArray& type = "Feature") {
  return "{\"type\":\"" + type + "\",\"properties\":" + properties + ",\"geometry\":" + geometry + "}";
}

QByteArray collection(const QList<QByteArray>& features) {
  QByteArray out = "{\"type\":\"FeatureCollection\",\"features\":[";
  // Joins the features with commas, putting none before the first; an empty list gives
  // `"features":[]`.
  for (int i = 0; i < features.size(); ++i) out += (i ? "," : "") + features[i];
  return out + "]}";
}

// Points with and without altitude, as ogr2ogr writes them.
TEST(GeoJsonReader, GdalPointsMatchOgrinfo) {
 // Each GDAL fixture is read and checked against the ogrinfo listing saved beside it, once with
 // altitudes and once without.
 for (const char* name : {"points-xyz.geojson", "points-xy.geojson"}) {
  SCOPED_TRACE(name);
  const auto file = GeoJsonReader().read(geodatatest::fixture(name).toStdString());
  // `readOgrInfo` returns an empty list when the listing cannot be opened, so the size check below
  // also catches a missing listing.
  const auto expected = geodatatest::readOgrInfo(geodatatest::fixture(QString(name) + ".ogrinfo.txt"));
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(file->folders.size(), 1u);
  const auto& folder = *file->folders[0];
  std::vector<std::string> fieldNames;
  // Every field must come out as type "string", whatever type ogrinfo gives it.
  for (const auto& f : folder.fieldInfos) {
    fieldNames.push_back(f.name);
    EXPECT_EQ(f.type, "string");
  }
  EXPECT_EQ(fieldNames, (std::vector<std::string>{"count", "name", "note", "weight"}));  // byte order
  ASSERT_EQ(folder.placemarks.size(), 3u);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& p = *folder.placemarks[i];
    for (size_t k = 0; k < fieldNames.size(); ++k) {
      // `at` throws if the listing has no such field for this feature, which ends the test with an
      // error.
      const std::string& value = expected[i].fields.at(fieldNames[k]);
      std::string want = value;
      // ogrinfo prints "(null)" for a null value, and the reader is expected to give empty text
      // for it.
      if (value == "(null)") {
        want = "";
      } else if (expected[i].types.at(fieldNames[k]) != "String") {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", std::stod(value));
        want = buffer;
      }
      EXPECT_EQ(p.fieldValues.at(k), want) << fieldNames[k];
    }
    // Only the first geometry is checked; it must be a Point, and its altitude is not compared.
    const auto* point = dynamic_cast<const GB::Point*>(p.geometries.at(0).get());
    ASSERT_TRUE(point);
    EXPECT_EQ(point->x, expected[i].coordinates.at(0));
    EXPECT_EQ(point->y, expected[i].coordinates.at(1));
    // None of the fixture fields is named "time", so no placemark may carry a time.
    EXPECT_FALSE(p.hasTime);
  }
 }
}

// Positions must have two or three numbers; the xy and xyz fixtures above show that those two
// counts are accepted.
TEST(GeoJsonReader, PositionsOfOneOrFourNumbersAreRefused) {
  for (const char* coordinates : {"[1]", "[1,2,3,4]"}) {
    try {
      readText(collection({feature("{}", QByteArray("{\"type\":\"Point\",\"coordinates\":") + coordinates + "}")}));
      FAIL() << coordinates;
    } catch (const UnhandledGeoJsonTag& e) {
      // `rfind` at position 0 tests for a prefix: the message must start with this text, and the
      // part after it is not checked.
      EXPECT_EQ(std::string(e.what()).rfind("unhandled number of coordinates in 'geometry':", 0), 0u) << e.what();
    }
  }
}

TEST(GeoJsonReader, TwoFeatureExample) {
  // The first feature has only b and the second has a and time, so the folder's fields are their
  // union in sorted order (a, b, time); a field that a feature lacks reads as empty text.
  auto file = readText(collection({feature("{\"b\":1}"), feature("{\"a\":\"x\",\"time\":5}")}));
  const auto& folder = *file->folders.at(0);
  ASSERT_EQ(folder.fieldInfos.size(), 3u);
  EXPECT_EQ(folder.fieldInfos[0].name, "a");
  EXPECT_EQ(folder.fieldInfos[1].name, "b");
  EXPECT_EQ(folder.fieldInfos[2].name, "time");
  ASSERT_EQ(folder.placemarks.size(), 2u);
  EXPECT_EQ(folder.placemarks[0]->fieldValues, (std::vector<std::string>{"", "1.000000", ""}));
  EXPECT_FALSE(folder.placemarks[0]->hasTime);
  // The time value stays in the fields as "5.000000", and it also sets `hasTime` and `time`.
  EXPECT_EQ(folder.placemarks[1]->fieldValues, (std::vector<std::string>{"x", "", "5.000000"}));
  EXPECT_TRUE(folder.placemarks[1]->hasTime);
  EXPECT_EQ(folder.placemarks[1]->time, 5);
  // Nothing makes styles here, yet `styleMaps` must be a valid pointer to an empty map.
  EXPECT_TRUE(file->styles.empty());
  EXPECT_TRUE(file->styleMaps->empty());
}

TEST(GeoJsonReader, ValuesAndTimes) {
  // True reads as "1", false as "0", null as empty text, and numbers in "%f" form; `time` is
  // converted to an integer apart from its text.
  auto file = readText(collection({feature("{\"t\":true,\"f\":false,\"n\":null,\"d\":3.5,\"time\":-1.9}"),
                                   feature("{\"time\":1e300}"), feature("{\"time\":\"soon\"}")}));
  const auto& folder = *file->folders.at(0);
  // Fields: d, f, n, t, time.
  EXPECT_EQ(folder.placemarks[0]->fieldValues, (std::vector<std::string>{"3.500000", "0", "", "1", "-1.900000"}));
  EXPECT_EQ(folder.placemarks[0]->time, -1);                   // truncated toward zero
  EXPECT_EQ(folder.placemarks[1]->time, INT64_MAX);            // saturated, not undefined
  EXPECT_EQ(folder.placemarks[2]->time, 0);                    // not a number
  // Index 4 is "time", last in the sorted field order, and a time that is not a number is still
  // kept as text.
  EXPECT_EQ(folder.placemarks[2]->fieldValues[4], "soon");
}

TEST(GeoJsonReader, Refusals) {
  // Each case is refused with exactly this text: a LineString or Polygon geometry, a feature type
  // spelled "feature", and a property value that is an object or an array.
  const std::vector<std::pair<QByteArray, std::string>> cases = {
      {collection({feature("{}", "{\"type\":\"LineString\",\"coordinates\":[[1,2,3],[4,5,6]]}")}),
       "unhandled type in 'geometry':LineString"},
      {collection({feature("{}", "{\"type\":\"Polygon\",\"coordinates\":[]}")}), "unhandled type in 'geometry':Polygon"},
      {collection({feature("{}", "{\"type\":\"Point\",\"coordinates\":[1,2,3]}", "feature")}),
       "unhandled type in 'feature:feature"},
      {collection({feature("{\"o\":{\"x\":1}}")}), "unhandled json value type in 'properties':o"},
      {collection({feature("{\"arr\":[1]}")}), "unhandled json value type in 'properties':arr"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(errorOf(bytes), text);
  }
}

// Numbers JSON allows but no map can place: refused naming the feature (a latitude past the pole
// made a NaN pixel position when painted).
TEST(GeoJsonReader, PositionsOffTheWorldAreRefused) {
  // A longitude that overflows, a latitude past 90 and a longitude below -180. Each bad position
  // sits in the second feature, after a valid first one, so the message must name feature 2; only
  // a part of the message is compared.
  const std::pair<const char*, const char*> cases[] = {
      {"[1e308,2,0]", "feature 2: position 1e+308, 2 is not a longitude and latitude on the world"},
      {"[8,95,0]", "feature 2: position 8, 95 is not"},
      {"[-180.5,0,0]", "feature 2: position -180.5, 0 is not"},
  };
  for (const auto& [coordinates, text] : cases) {
    const std::string error = errorOf(collection(
        {feature("{}"), feature("{}", QByteArray("{\"type\":\"Point\",\"coordinates\":") + coordinates + "}")}));
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
}

TEST(GeoJsonReader, EmptyFeaturesGiveOneEmptyFolder) {
  // A feature list that is empty, an object with no features at all and a top-level array all read
  // without error as one empty folder.
  for (const QByteArray& bytes : {QByteArray("{\"features\":[]}"), QByteArray("{}"), QByteArray("[1,2]")}) {
    auto file = readText(bytes);
    ASSERT_EQ(file->folders.size(), 1u);
    EXPECT_TRUE(file->folders[0]->fieldInfos.empty());
    EXPECT_TRUE(file->folders[0]->placemarks.empty());
  }
}

TEST(GeoJsonReader, UnreadableOrNonJsonFilesNameTheFileAndReason) {
  QTemporaryDir dir;
  // The JSON is cut off, so the error must name the file's path and an offset into it.
  const std::string bad = writeFile(dir, "bad.geojson", "{\"features\": [ oops");
  try {
    GeoJsonReader().read(bad);
    FAIL();
  } catch (const GeoJsonReadError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(bad), std::string::npos) << what;
    EXPECT_NE(what.find("at offset"), std::string::npos) << what;
  }
  // This path lies in an existing temporary folder, but nothing is ever written there, so the file
  // is missing.
  const std::string missing = (dir.path() + "/missing.geojson").toStdString();
  try {
    GeoJsonReader().read(missing);
    FAIL();
  } catch (const GeoJsonReadError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
}

}  // namespace
