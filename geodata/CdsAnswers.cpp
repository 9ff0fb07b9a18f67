/*
 * Parses the service's documents with QJsonDocument into plain structs, so the downloader only
 * branches on their fields. Nothing here touches the network or keeps state.
 */
#include "geodata/CdsAnswers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace cdsanswers {
namespace {
QString compact(const QJsonDocument& doc) { return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)); }
}  // namespace

QString logged(const QUrl& url) { return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo); }

Status readStatus(const QByteArray& body) {
  Status s;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  // Broken JSON, an array or an empty body all stop here, with kind Invalid and empty texts.
  if (!doc.isObject()) return s;
  s.document = compact(doc);
  // A status that is not a string reads as empty, and so it falls through to Running.
  s.status = doc.object().value(QStringLiteral("status")).toString();
  if (s.status == QLatin1String("successful"))
    s.kind = Status::Successful;
  else if (s.status == QLatin1String("failed") || s.status == QLatin1String("error"))
    s.kind = Status::Failed;
  else if (s.status == QLatin1String("dismissed"))
    s.kind = Status::Dismissed;
  else
    s.kind = Status::Running;
  return s;
}

Results readResults(const QByteArray& body, const QUrl& resultsUrl) {
  Results r;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  const QJsonObject top = doc.object();
  QString address;
  // This stays the top object when the address comes from "location" or "href", so "file:size" is
  // then read beside them at the top level.
  QJsonObject described = top;  // the object that names the file, and may state its size
  if (top.contains(QStringLiteral("location")) && top.value(QStringLiteral("location")).isString()) {
    address = top.value(QStringLiteral("location")).toString();
  } else if (top.contains(QStringLiteral("href")) && top.value(QStringLiteral("href")).isString()) {
    address = top.value(QStringLiteral("href")).toString();
  } else {
    described = top.value(QStringLiteral("asset")).toObject().value(QStringLiteral("value")).toObject();
    address = described.value(QStringLiteral("href")).toString();
  }
  const QJsonValue size = described.value(QStringLiteral("file:size"));
  if (size.isDouble()) {
    // 9.0e15 stays below 2^53, where every whole double is exact and fits in qint64. NaN fails
    // every comparison and is refused, as are 12.5 and -1.
    const double bytes = size.toDouble();
    // Whole bytes, and few enough to count in 64 bits.
    if (!(bytes >= 0 && bytes <= 9.0e15 && bytes == std::floor(bytes))) {
      r.error = "Invalid file size in results: " + compact(doc);
      return r;
    }
    r.size = qint64(bytes);
  }
  if (address.isEmpty()) {
    r.error = "No download URL in results: " + (doc.isNull() ? QString() : compact(doc));
    return r;
  }
  // A relative "files/x.grib" resolved against ".../jobs/7/results" gives
  // ".../jobs/7/files/x.grib". The scheme test runs after resolving, so the resolved address's
  // scheme is what counts.
  const QUrl download = resultsUrl.resolved(QUrl(address));
  if (download.scheme() != QLatin1String("https") && download.scheme() != QLatin1String("http")) {
    r.error = "Download failed: not an http or https address: " + logged(download);
    return r;
  }
  r.download = download;
  return r;
}

QString foreignContent(const QString& contentType) {
  // "Text/HTML; charset=utf-8" becomes "text/html" and is foreign; "application/octet-stream" or
  // an empty type gives an empty text.
  const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  const bool foreign = type.startsWith(QLatin1String("text/")) || type == QLatin1String("application/json") ||
                       type == QLatin1String("application/problem+json") || type == QLatin1String("application/xml") ||
                       type == QLatin1String("application/xhtml+xml");
  return foreign ? QStringLiteral("the server answered with %1, not a data file").arg(type) : QString();
}

}  // namespace cdsanswers
