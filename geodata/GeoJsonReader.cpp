/*
 * Reads a GeoJSON file into one folder of point placemarks through GeometryBuilder. A first pass
 * over the features collects every property name into a sorted set, and each name becomes a string
 * field whose index is its place in that order. The second pass builds one placemark per feature,
 * filling those fields, the optional time and one point. A feature that is not a point Feature, an
 * array or object property value, or a position off the world throws, so no partial file is
 * returned.
 */
#include "geodata/GeoJsonReader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <set>

#include "geodata/GeodataNumbers.h"
#include "geodata/GeodataTrace.h"

UnhandledGeoJsonTag::UnhandledGeoJsonTag(const std::string& context, const std::string& detail)
    : std::logic_error(context + ":" + detail) {}

namespace {

// Truncated toward zero; values beyond the 64-bit range saturate.
int64_t toMillis(double value) {
  // NaN becomes 0, and values at or beyond ±2^63 saturate, because casting NaN or a value past the
  // int64_t range is undefined; 1e19 gives INT64_MAX and -12.9 gives -12.
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

QJsonObject parse(const std::string& path) {
  const QString qpath = QString::fromStdString(path);
  QFile file(qpath);
  if (!file.open(QIODevice::ReadOnly))
    throw GeoJsonReadError("Cannot open GeoJSON file " + path + ": " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw GeoJsonReadError("Cannot read GeoJSON file " + path + ": " + file.errorString().toStdString());
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError)
    throw GeoJsonReadError("GeoJSON file " + path + " is not valid JSON: " + error.errorString().toStdString() +
                           " at offset " + std::to_string(error.offset));
  // A document whose top level is an array yields an empty object, so read() then finds no
  // features and returns a file with one empty folder.
  return document.object();
}

}  // namespace

std::unique_ptr<GeometryBuilder::GeometryFile> GeoJsonReader::read(const std::string& path) {
  const QJsonArray features = parse(path).value(QLatin1String("features")).toArray();
  GeometryBuilder builder;
  builder.beginFolder();

  std::set<std::string> names;
  for (const QJsonValue& feature : features) {
    const QJsonObject object = feature.toObject();
    // Entries that are not Features add no names here, but the second pass throws on them.
    if (object.value(QLatin1String("type")).toString() != QLatin1String("Feature")) continue;
    const QJsonObject properties = object.value(QLatin1String("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) names.insert(it.key().toStdString());
  }
  std::vector<QString> fields;
  for (const std::string& name : names) {
    // Every field is declared as a string; numbers and booleans are turned into text below.
    builder.folderAddFieldInfo(GeometryBuilder::FieldInfo{"string", name});
    fields.push_back(QString::fromStdString(name));
  }

  int featureNo = 0;
  for (const QJsonValue& feature : features) {
    ++featureNo;
    const QJsonObject object = feature.toObject();
    const QString type = object.value(QLatin1String("type")).toString();
    if (type != QLatin1String("Feature")) throw UnhandledGeoJsonTag("unhandled type in 'feature", type.toStdString());
    builder.beginPlacemark();
    const QJsonObject properties = object.value(QLatin1String("properties")).toObject();
    if (properties.contains(QLatin1String("time"))) {
      // A non-numeric time reads as 0 and still marks the placemark as timed; "time" also stays an
      // ordinary field.
      const int64_t t = toMillis(properties.value(QLatin1String("time")).toDouble());
      if (geodata::tracing()) std::cerr << "timestamp: " << t << std::endl;
      builder.placemarkSetTime(t);
    }
    // Every placemark gets one slot per collected name, left empty when the feature lacks that
    // property or gives null.
    builder.placemarkCreateFields(static_cast<int>(fields.size()));
    for (size_t k = 0; k < fields.size(); ++k) {
      const auto it = properties.constFind(fields[k]);
      if (it == properties.constEnd()) continue;
      const QJsonValue value = it.value();
      switch (value.type()) {
        case QJsonValue::String:
          builder.placemarkSetFieldValue(static_cast<int>(k), value.toString().toStdString());
          break;
        case QJsonValue::Double:
          // Six fixed decimals, so 3.5 is stored as "3.500000".
          builder.placemarkSetFieldValue(static_cast<int>(k), geodata::formatFixed6(value.toDouble()));
          break;
        case QJsonValue::Bool:
          builder.placemarkSetFieldValue(static_cast<int>(k), value.toBool() ? "1" : "0");
          break;
        case QJsonValue::Null:
          break;
        default:
          // Arrays and objects have no text form here and stop the whole read.
          throw UnhandledGeoJsonTag("unhandled json value type in 'properties'", fields[k].toStdString());
      }
    }
    const QJsonObject geometry = object.value(QLatin1String("geometry")).toObject();
    const QString gtype = geometry.value(QLatin1String("type")).toString();
    // A missing geometry gives an empty type and throws as well.
    if (gtype != QLatin1String("Point")) throw UnhandledGeoJsonTag("unhandled type in 'geometry'", gtype.toStdString());
    const QJsonArray coordinates = geometry.value(QLatin1String("coordinates")).toArray();
    // A position is longitude, latitude and an optional altitude.
    if (coordinates.size() != 2 && coordinates.size() != 3)
      throw UnhandledGeoJsonTag("unhandled number of coordinates in 'geometry'",
                                " found " + std::to_string(coordinates.size()) + ", expected 2 or 3");
    // Non-numeric entries read as 0, so ["a", "b"] becomes 0, 0 and passes the world check; a
    // third coordinate is ignored.
    const double longitude = coordinates.at(0).toDouble(), latitude = coordinates.at(1).toDouble();
    // 1e308 is valid JSON (and 1e999 reads as infinity): no place to paint.
    if (!geodata::isOnTheWorld(longitude, latitude))
      throw GeoJsonReadError("GeoJSON file " + path + " feature " + std::to_string(featureNo) + ": position " +
                             QString::number(longitude).toStdString() + ", " + QString::number(latitude).toStdString() +
                             " is not a longitude and latitude on the world");
    builder.beginPoint();
    builder.setPointCoordinate(longitude, latitude);
    builder.endPoint();
    builder.endPlacemark();
  }
  builder.endFolder();
  return builder.create();
}
