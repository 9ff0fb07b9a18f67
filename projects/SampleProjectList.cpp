/*
 * Reads the start page's sample project list from a JSON file into one map per entry. readFile
 * checks each entry field by field: it keeps text fields as strings, resolves relative addresses
 * against the server address and accepts sizes only as whole byte counts. Any fault throws with
 * the file and the entry number. load takes the server address and the list file from QSettings,
 * falls back to the compiled-in list, and then to an empty list.
 */
#include "projects/SampleProjectList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>
#include <QVariantMap>

#include <cmath>
#include <stdexcept>

#include <QDebug>

namespace SampleProjectList {

const QString DEFAULT_LIST = QStringLiteral(":/qml/sampleprojects.json");
const QString LIST_FILE_KEY = QStringLiteral("sample-projects/list-file");
const QString SERVER_URL_KEY = QStringLiteral("sample-projects/server-url");
const QString DEFAULT_SERVER_URL = QStringLiteral("https://www.pendrova.org/sample-projects/");

namespace {

// The fields read from every entry; an absent one becomes an empty text, an empty address or 0.
const char* const kTextFields[] = {"name", "thumbnail", "description", "projectId", "projectType"};
const char* const kUrlFields[] = {"projectURL", "projectURLacc", "projectURLrefdata"};
const char* const kSizeFields[] = {"projectSize", "projectSizeInflated"};

[[noreturn]] void fail(const QString& path, const QString& why) {
  throw std::runtime_error(QStringLiteral("Sample project list %1: %2").arg(path, why).toStdString());
}

// An empty address stays empty, so an absent file remains absent; an absolute address is kept as
// written.
QString resolve(const QString& address, const QUrl& base) {
  if (address.isEmpty())
    return address;
  const QUrl url(address);
  return url.isRelative() ? base.resolved(url).toString() : address;
}

}  // namespace

QVariantList readFile(const QString& path, const QString& serverUrl) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    fail(path, f.errorString());
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  if (err.error != QJsonParseError::NoError)
    fail(path, err.errorString() + QStringLiteral(" at offset ") + QString::number(err.offset));
  if (!doc.isArray())
    fail(path, QStringLiteral("not a list of entries"));
  // The base must end in '/': resolving "x.zip" against a base ending in "samples/" lands inside
  // that folder, while without the slash "x.zip" would replace "samples".
  QString base = serverUrl;
  if (!base.endsWith('/'))
    base += '/';
  const QUrl baseUrl(base);
  QVariantList out;
  int index = 0;
  for (const QJsonValue& v : doc.array()) {
    // index counts from 1, as the messages show it.
    ++index;
    if (!v.isObject())
      fail(path, QStringLiteral("entry %1 is not an object").arg(index));
    const QJsonObject o = v.toObject();
    QVariantMap e;
    for (const char* k : kTextFields) {
      if (o.contains(k) && !o.value(k).isString())
        fail(path, QStringLiteral("entry %1: \"%2\" is not a text").arg(index).arg(k));
      e[k] = o.value(k).toString();
    }
    // Id and type are the only required fields; a missing one fails the whole file, not just that
    // entry.
    if (e["projectId"].toString().isEmpty() || e["projectType"].toString().isEmpty())
      fail(path, QStringLiteral("entry %1 lacks \"projectId\" or \"projectType\"").arg(index));
    for (const char* k : kUrlFields) {
      if (o.contains(k) && !o.value(k).isString())
        fail(path, QStringLiteral("entry %1: \"%2\" is not a text").arg(index).arg(k));
      e[k] = resolve(o.value(k).toString(), baseUrl);
    }
    for (const char* k : kSizeFields) {
      const QJsonValue s = o.value(k);
      // A whole number of bytes that a 64-bit count holds exactly (below 2^53).
      const double d = s.toDouble(0);
      // An absent size is allowed and stored as 0, while a text such as "12", a fraction such as
      // 1.5 or a negative number fails the file.
      if (!s.isUndefined() && (!s.isDouble() || !(d >= 0 && d <= 9007199254740992.0) || std::floor(d) != d))
        fail(path, QStringLiteral("entry %1: \"%2\" is not a byte count").arg(index).arg(k));
      e[k] = d;
    }
    out.append(e);
  }
  return out;
}

QVariantList load() {
  QSettings s;
  const QString server = s.value(SERVER_URL_KEY, DEFAULT_SERVER_URL).toString();
  const QString configured = s.value(LIST_FILE_KEY).toString();
  // A configured file that fails is only logged; the built-in list is read instead, with the same
  // server address.
  if (!configured.isEmpty()) {
    try {
      return readFile(configured, server);
    } catch (const std::exception& e) {
      qWarning() << e.what() << "- showing the built-in list";
    }
  }
  try {
    return readFile(DEFAULT_LIST, server);
  } catch (const std::exception& e) {
    qWarning() << e.what();
    // When even the built-in list fails, the page gets an empty list rather than an exception.
    return {};
  }
}

}  // namespace SampleProjectList
