#include "video/VideoMapping.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace VideoMapping {

namespace {
// A decimal integer given as a string; 0 for anything else.
int64_t readNumber(const QJsonValue& v) {
  if (!v.isString()) return 0;
  bool ok = false;
  const qlonglong n = v.toString().toLongLong(&ok, 10);
  return ok ? n : 0;
}
}  // namespace

QByteArray toJson(const QString& mpvBinary, const VideoResourceList& resources) {
  QJsonArray mappings;
  for (const VideoResource* r : resources.all()) {
    mappings.append(QJsonObject{{"resource", r->path},
                                {"start_utc", QString::number(r->startUtcMs, 10)},
                                {"duration_s", QString::number(r->lengthMs, 10)},
                                {"notes", r->notes}});
  }
  QJsonObject root{{"version", 1}, {"mplayer_binary", mpvBinary}, {"mappings", mappings}};
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool fromJson(const QByteArray& json, Content& out) {
  const QJsonObject root = QJsonDocument::fromJson(json).object();
  const QJsonValue version = root.value("version");
  if (!version.isDouble() || version.toDouble() != 1.0) return false;
  out.mpvBinary = root.value("mplayer_binary").toString();
  out.entries.clear();
  for (const QJsonValue& v : root.value("mappings").toArray()) {
    const QJsonObject o = v.toObject();
    Entry e;
    e.path = o.value("resource").toString();
    e.notes = o.value("notes").toString();
    e.startUtcMs = readNumber(o.value("start_utc"));
    e.lengthMs = std::max<int64_t>(0, readNumber(o.value("duration_s")));
    if (e.path.isEmpty()) {
      qDebug() << "skipping empty resource";
      continue;
    }
    out.entries.push_back(e);
  }
  return true;
}

QString defaultFile() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator() + VIDEO_MAP_FILE;
}

}  // namespace VideoMapping
