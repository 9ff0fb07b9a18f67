/*
 * Builds JSON job records and stores or reads them as files laid out as root/folder/id.json, so
 * queue tests can put records in a folder and later check where they ended up and what they hold.
 * record() makes the object, writeRecord() stores it, and readRecord() and inFolder() look at the
 * same path.
 */
#pragma once
// Job record files written and read by the job queue tests.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace jobtest {

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

inline void writeFile(const QString& path, const QByteArray& bytes) {
  // Missing parent folders are created first, so a record can go into a folder that does not exist
  // yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

// A negative retries, as in the default -1, leaves retry_count out entirely; 0 writes
// "retry_count": 0. An empty parent still writes parent_id as an empty string.
inline QJsonObject record(const QString& id, const QString& type, int retries = -1,
                          const QString& parent = QString()) {
  QJsonObject r{{"id", id}, {"type", type}, {"data", QJsonObject()}, {"parent_id", parent}};
  if (retries >= 0) r.insert("retry_count", retries);
  return r;
}

inline void writeRecord(const QString& root, const QString& folder, const QJsonObject& rec,
                        QString fileId = QString()) {
  // A non-empty fileId lets the file name differ from the record's own id field.
  if (fileId.isEmpty()) fileId = rec.value("id").toString();
  writeFile(root + "/" + folder + "/" + fileId + ".json", QJsonDocument(rec).toJson());
}

inline QJsonObject readRecord(const QString& root, const QString& folder, const QString& id) {
  QFile f(root + "/" + folder + "/" + id + ".json");
  // An unreadable or absent file gives an empty object.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

inline bool inFolder(const QString& root, const QString& folder, const QString& id) {
  return QFile::exists(root + "/" + folder + "/" + id + ".json");
}

}  // namespace jobtest
