/*
 * Reads and writes the program's JSON files as one top-level object. Both readers share
 * readTopLevel. It separates a file that cannot be read from a text that is no JSON object.
 * readObject accepts the second case with an empty object and a warning, while readStrictObject
 * refuses it. Writing converts the object to indented text and hands it to SaveFile.
 */
#include "annotation/JsonFile.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include "model/SaveFile.h"

namespace {
// The file's top-level object. False when the file cannot be read; `parsed` says whether its
// text is a JSON object (otherwise `reason` says why not and `object` is empty).
bool readTopLevel(const QString& path, QJsonObject& object, bool& parsed, QString& reason) {
  // Cleared first, so every failing path leaves the caller an empty object.
  object = QJsonObject();
  parsed = false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  // readAll gives no failure of its own, so the device error is checked after it.
  if (file.error() != QFileDevice::NoError) {
    reason = file.errorString();
    return false;
  }
  file.close();
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    reason = QStringLiteral("JSON error at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
  else if (!doc.isObject())
    reason = QStringLiteral("no JSON object at the top level");
  else
    parsed = true;
  // For a parse error or a non-object document this yields an empty object, which is what
  // readObject passes on.
  object = doc.object();
  return true;
}
}  // namespace

bool JsonFile::readObject(const QString& path, QJsonObject& object, QString* error) {
  bool parsed = false;
  QString reason;
  if (!readTopLevel(path, object, parsed, reason)) {
    if (error) *error = reason;
    return false;
  }
  // A readable file with bad text still counts as success; only the log shows it.
  if (!parsed) qWarning().noquote() << "JSON file" << path << "not read:" << reason;
  return true;
}

bool JsonFile::readStrictObject(const QString& path, QJsonObject& object, QString* error) {
  bool parsed = false;
  QString reason;
  // Succeeds only when the file was read and its text was a JSON object.
  if (readTopLevel(path, object, parsed, reason) && parsed) return true;
  if (error) *error = reason;
  return false;
}

bool JsonFile::writeObject(const QString& path, const QJsonObject& object, QString* error) {
  return SaveFile::writeFile(path, QJsonDocument(object).toJson(QJsonDocument::Indented), error);
}
