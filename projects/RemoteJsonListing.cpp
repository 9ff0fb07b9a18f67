#include "projects/RemoteJsonListing.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <limits>

const QString RemoteResource::URL = "url";
const QString RemoteResource::SIZE_BYTES = "size_bytes";
const QString RemoteResource::SIZE_BYTES_EXTRACTED = "size_bytes_extracted";

RemoteJsonListing::RemoteJsonListing(const QUrl& url, int timeoutMs) : url_(url), timeoutMs_(timeoutMs) {}

RemoteJsonListing::~RemoteJsonListing() = default;

bool RemoteJsonListing::readResources() {
  qDebug() << "readResources()";
  QNetworkRequest request(url_);
  reply_ = network_.get(request);
  QEventLoop loop;
  connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A server that never answers must not hold the window for ever.
  QTimer timeout;
  timeout.setSingleShot(true);
  connect(&timeout, &QTimer::timeout, reply_, [this] {
    qWarning() << "part list request timed out:" << url_.toString();
    reply_->abort();
  });
  timeout.start(timeoutMs_);
  if (!reply_->isFinished()) loop.exec();
  timeout.stop();
  const QByteArray body = reply_->readAll();
  if (reply_->error() != QNetworkReply::NoError)
    qWarning() << "part list request failed:" << url_.toString() << reply_->errorString();
  reply_->deleteLater();
  return parseJsonListing(body);
}

bool RemoteJsonListing::parseJsonListing() { return parseJsonListing(reply_ ? reply_->readAll() : QByteArray()); }

bool RemoteJsonListing::isAcceptablePartName(const QString& name) {
  static const QRegularExpression kName("^[A-Za-z0-9._-]+$");
  return kName.match(name).hasMatch() && !name.startsWith('.') && name.endsWith(".zip");
}

namespace {
// A whole, non-negative byte count; 0 when missing or not such a number.
qint64 byteCount(const QJsonValue& v) {
  const double d = v.toDouble(0);
  if (!std::isfinite(d) || d < 0 || d > 9.0e15 || std::floor(d) != d) return 0;
  return static_cast<qint64>(d);
}
}  // namespace

bool RemoteJsonListing::parseJsonListing(const QByteArray& body) {
  qDebug() << "parseJsonListing()";
  resources_.clear();
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    qWarning() << "Failed to parse json listing: " << error.errorString();
    qWarning() << "Json was: " << body.left(4096);
    return false;
  }
  if (!doc.isArray()) {
    qWarning() << "Unexpected json content: " << doc.toJson(QJsonDocument::Indented).left(4096);
    return false;
  }
  QList<RemoteResource> entries;
  QSet<QString> names;
  // Sizes and unpacked sizes of all entries together, checked before each addition: a sum
  // that wrapped around would pass the disk-space check.
  qint64 total = 0;
  for (const QJsonValue& element : doc.array()) {
    const QJsonObject o = element.toObject();
    const RemoteResource r(QUrl(o.value(RemoteResource::URL).toString(), QUrl::TolerantMode),
                           byteCount(o.value(RemoteResource::SIZE_BYTES)),
                           byteCount(o.value(RemoteResource::SIZE_BYTES_EXTRACTED)));
    qDebug() << "resource:" << r.getUrl() << r.getSize() << r.getSizeExtracted();
    // The whole list is refused for one bad entry: its names become files in the scene folder.
    const QString scheme = r.getUrl().scheme().toLower();
    const QString name = r.fileName();
    if ((scheme != "http" && scheme != "https") || !isAcceptablePartName(name) || names.contains(name)) {
      qWarning() << "Refused part list entry:" << r.getUrl().toString();
      return false;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    if (r.getSize() > kMax - total || r.getSizeExtracted() > kMax - total - r.getSize()) {
      qWarning() << "Refused part list entry:" << r.getUrl().toString() << "- the listed sizes add up beyond"
                 << kMax << "bytes";
      return false;
    }
    total += r.getSize() + r.getSizeExtracted();
    names.insert(name);
    entries.append(r);
  }
  if (entries.isEmpty()) {
    qWarning() << "No remote resources found.";
    return false;
  }
  resources_ = entries;
  return true;
}

qint64 RemoteJsonListing::combinedResourceSize() const {
  qint64 sum = 0;
  for (const RemoteResource& r : resources_) sum += r.getSize();
  return sum;
}

qint64 RemoteJsonListing::combinedResourceSizeExtracted() const {
  qint64 sum = 0;
  for (const RemoteResource& r : resources_) sum += r.getSizeExtracted();
  return sum;
}
