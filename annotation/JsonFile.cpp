#include "annotation/JsonFile.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

bool JsonFile::readObject(const QString& path, QJsonObject& object, QString* error) {
  object = QJsonObject();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  file.close();
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    qWarning().noquote() << "JSON parse error in" << path << "at offset" << parseError.offset << ":"
                         << parseError.errorString();
  else if (!doc.isObject())
    qWarning().noquote() << "JSON file has no top-level object:" << path;
  object = doc.object();
  return true;
}

bool JsonFile::writeObject(const QString& path, const QJsonObject& object, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
  if (file.write(bytes) != bytes.size()) {
    if (error) *error = file.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
