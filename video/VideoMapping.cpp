#include "video/VideoMapping.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace VideoMapping {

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
  return parse(json.constData(), size_t(json.size()), out) == ReadResult::Loaded;
}

QString defaultFile() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator() + VIDEO_MAP_FILE;
}

}  // namespace VideoMapping
