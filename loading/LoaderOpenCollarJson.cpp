#include "loading/LoaderOpenCollarJson.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "loading/GpsFixReader.h"
#include "loading/LoaderGpx.h"
#include "loading/LoaderMbstudy.h"
#include "model/vocabulary.h"
#include "tabular/LoaderExceptions.h"

namespace {

// Seconds since 1970 (a fraction kept) to ms; 0 for a missing value or one out of range.
int64_t secondsToMillis(const QJsonValue& v) {
  const double seconds = v.toDouble();
  const double ms = std::round(seconds * 1000.0);
  if (!(std::fabs(ms) < 9.0e15)) return 0;
  return int64_t(ms);
}

struct Entry {
  int64_t time;
  int64_t number;  // the member name as a number; entries with other names go last
  QString name;
  QJsonObject object;
};

}  // namespace

void loadOpenCollarJson(LoaderMbstudy& loader, const LoaderMbstudyParameters& /*parameters*/,
                        const std::string& fileName, ILoaderProgress& /*progress*/) {
  std::cerr << "LoaderMbstudy::loadOpenCollarJson: " << fileName << std::endl;
  loader.lastPositionFile = {};
  QFile file(QString::fromUtf8(fileName.c_str()));
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug() << "failed to open " << file.fileName();
    throw LoaderFileAccessException("cannot open OpenCollar JSON file", fileName);
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    const std::string why = error.error != QJsonParseError::NoError
                                ? "not JSON: " + error.errorString().toStdString() + " at byte " +
                                      std::to_string(error.offset)
                                : std::string("the JSON document is not an object");
    std::cerr << "not an OpenCollar JSON file (" << why << "): " << fileName << std::endl;
    throw LoaderWrongHeaderException(why);
  }
  const QJsonObject root = doc.object();

  // Every entry, whatever its number, so gaps in the numbering lose nothing; entries that
  // share a timestamp are all kept, in number order.
  std::vector<Entry> entries;
  entries.reserve(size_t(root.size()));
  for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
    if (!it.value().isObject()) {
      qWarning() << "WARNING, entry " << it.key() << " is not an object";
      continue;
    }
    bool numbered = false;
    const qlonglong number = it.key().toLongLong(&numbered, 10);
    const QJsonObject object = it.value().toObject();
    entries.push_back({secondsToMillis(object.value(QLatin1String("timestamp"))),
                       numbered ? int64_t(number) : std::numeric_limits<int64_t>::max(), it.key(), object});
  }
  // An object without a single entry of the export's form ("{}", a settings file, another
  // program's JSON) is not an OpenCollar export: say so instead of opening an empty study.
  const bool anyExportEntry = std::any_of(entries.begin(), entries.end(), [](const Entry& e) {
    return e.object.contains(QLatin1String("port"));
  });
  if (!anyExportEntry) {
    std::cerr << "no OpenCollar entry (an object with a \"port\") in: " << fileName << std::endl;
    throw LoaderWrongHeaderException("no OpenCollar entries (objects with a \"port\") in the JSON document");
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.number != b.number) return a.number < b.number;
    return a.name < b.name;
  });

  GroupedFixes grouped;
  LoaderMbstudy::PositionFileCounts counts;
  double latitude = 0., longitude = 0.;
  int fixes = 0, samples = 0;
  for (const Entry& e : entries) {
    const QJsonObject data = e.object.value(QLatin1String("data")).toObject();
    const int port = e.object.value(QLatin1String("port")).toInt();
    const std::string g = "OpenCollar_port-" + std::to_string(port);
    if (port == 2) {
      ++counts.points;
      const bool success = data.value(QLatin1String("success")).toBool();
      if (success) {
        const double lat = data.value(QLatin1String("latitude")).toDouble();
        const double lon = data.value(QLatin1String("longitude")).toDouble();
        // A position off the world (1e308, 999, latitude 91.5) is no fix, as in a study CSV or
        // a GPX file: it would put the track off the map and poison every distance. Later
        // entries keep the last position on the world.
        if (!GpsFixRules::isOnTheWorld(lon, lat)) {
          ++counts.noPosition;
          continue;
        }
        latitude = lat;
        longitude = lon;
      }
      const double altitude = data.value(QLatin1String("altitude")).toDouble();
      const double pdop = data.value(QLatin1String("pDOP")).toDouble();
      const int64_t f = secondsToMillis(data.value(QLatin1String("fix_time")));
      grouped.addFix(g, f, longitude, latitude);
      std::cerr << (success ? 1 : 0) << ":" << latitude << "," << longitude << std::endl;
      GpsEventsBuilder& b = grouped.builders[g];
      b.add(vocabulary::height, f, true, altitude);
      b.add(vocabulary::dop, f, true, pdop);
      ++fixes;
    } else if (port == 4 || port == 12) {
      ++counts.points;
      const int64_t t = e.time;
      grouped.addFix(g, t, longitude, latitude);
      std::cerr << "port 4:" << latitude << "," << longitude << std::endl;
      GpsEventsBuilder& b = grouped.builders[g];
      b.add(vocabulary::accXEvent, t, true, data.value(QLatin1String("acc_x")).toDouble());
      b.add(vocabulary::accYEvent, t, true, data.value(QLatin1String("acc_y")).toDouble());
      b.add(vocabulary::accZEvent, t, true, data.value(QLatin1String("acc_z")).toDouble());
      b.add(vocabulary::temperature, t, true, data.value(QLatin1String("temperature")).toDouble());
      b.add(vocabulary::batteryVoltage, t, true, data.value(QLatin1String("bat")).toDouble());
      ++samples;
    } else {
      qWarning() << "unknown port" << port << "in entry" << e.name;
    }
  }
  qInfo() << fixes << " fixes";
  qInfo() << samples << " samples";
  if (counts.noPosition > 0)
    qWarning("OpenCollar JSON '%s': %lld of %lld points left out without a position (not on the world)",
             fileName.c_str(), static_cast<long long>(counts.noPosition), static_cast<long long>(counts.points));
  storeEventSpaces(loader.maps, grouped, fileName, "OpenCollar");
  loader.lastPositionFile = counts;
}
