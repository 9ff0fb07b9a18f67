/*
 * Fetches a JSON part list over the network and checks it before any part is downloaded.
 * readResources blocks in a local event loop until the reply ends or the timeout aborts it.
 * parseJsonListing then turns the body into RemoteResource entries, refusing the whole list for
 * any entry with a non-web address, a name that is not a plain .zip file, a repeated name, or
 * sizes whose sum would overflow. On success resources_ holds the entries; on failure it is empty
 * and failureReason_ says why.
 */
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

// Keys read from each object of the JSON list.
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
  bool timedOut = false;
  connect(&timeout, &QTimer::timeout, reply_, [this, &timedOut] {
    qWarning() << "part list request timed out:" << url_.toString();
    timedOut = true;
    // Aborting makes the reply finish with an error, which quits the loop; timedOut then chooses
    // which message is given.
    reply_->abort();
  });
  timeout.start(timeoutMs_);
  // The reply may have finished already, and without this check the loop would wait for a finished
  // signal that was already sent.
  if (!reply_->isFinished()) loop.exec();
  timeout.stop();
  const QByteArray body = reply_->readAll();
  // The body of a failed request cannot be parsed: the user is told why it failed instead.
  QString requestFailure;
  if (reply_->error() != QNetworkReply::NoError) {
    qWarning() << "part list request failed:" << url_.toString() << reply_->errorString();
    requestFailure = timedOut ? QStringLiteral("The part list %1 did not come within %2 s")
                                    .arg(url_.toString())
                                    .arg(timeoutMs_ / 1000.0)
                              : QStringLiteral("The part list %1 could not be fetched: %2")
                                    .arg(url_.toString(), reply_->errorString());
  }
  reply_->deleteLater();
  const bool ok = parseJsonListing(body);
  // A request error replaces the reason only when the body also failed to parse; a reply that
  // reports an error yet carries a valid list is still accepted.
  if (!ok && !requestFailure.isEmpty()) failureReason_ = requestFailure;
  return ok;
}

bool RemoteJsonListing::parseJsonListing() { return parseJsonListing(reply_ ? reply_->readAll() : QByteArray()); }

bool RemoteJsonListing::isAcceptablePartName(const QString& name) {
  static const QRegularExpression kName("^[A-Za-z0-9._-]+$");
  // For example, "part-01.zip" passes, while ".a.zip", "a/b.zip" and "a.ZIP" are refused, since
  // the suffix test is case-sensitive.
  return kName.match(name).hasMatch() && !name.startsWith('.') && name.endsWith(".zip");
}

namespace {
// A whole, non-negative byte count; 0 when missing or not such a number.
qint64 byteCount(const QJsonValue& v) {
  const double d = v.toDouble(0);
  // 9.0e15 is below 2^53, so every accepted value is an exact integer in a double. Text, negative,
  // fractional or larger values all give 0; 12.5, for example, gives 0.
  if (!std::isfinite(d) || d < 0 || d > 9.0e15 || std::floor(d) != d) return 0;
  return static_cast<qint64>(d);
}
}  // namespace

bool RemoteJsonListing::parseJsonListing(const QByteArray& body) {
  qDebug() << "parseJsonListing()";
  // Both are cleared first and resources_ is set only at the end, so a refusal part-way through
  // leaves an empty list.
  resources_.clear();
  failureReason_.clear();
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError) {
    qWarning() << "Failed to parse json listing: " << error.errorString();
    qWarning() << "Json was: " << body.left(4096);
    failureReason_ = "Failed to parse json listing: " + error.errorString();
    return false;
  }
  if (!doc.isArray()) {
    qWarning() << "Unexpected json content: " << doc.toJson(QJsonDocument::Indented).left(4096);
    failureReason_ = QStringLiteral("Unexpected json content: the part list is not an array");
    return false;
  }
  QList<RemoteResource> entries;
  QSet<QString> names;
  // Sizes and unpacked sizes of all entries together, checked before each addition: a sum
  // that wrapped around would pass the disk-space check.
  qint64 total = 0;
  for (const QJsonValue& element : doc.array()) {
    // An element that is not an object gives an empty one, whose empty URL has no scheme and is
    // refused.
    const QJsonObject o = element.toObject();
    const RemoteResource r(QUrl(o.value(RemoteResource::URL).toString(), QUrl::TolerantMode),
                           byteCount(o.value(RemoteResource::SIZE_BYTES)),
                           byteCount(o.value(RemoteResource::SIZE_BYTES_EXTRACTED)));
    qDebug() << "resource:" << r.getUrl() << r.getSize() << r.getSizeExtracted();
    // The whole list is refused for one bad entry: its names become files in the scene folder.
    const QString scheme = r.getUrl().scheme().toLower();
    const QString name = r.fileName();
    const QString refused = "Refused part list entry: " + r.getUrl().toString();
    if ((scheme != "http" && scheme != "https") || !isAcceptablePartName(name) || names.contains(name)) {
      failureReason_ = refused + (scheme != "http" && scheme != "https" ? " - not an http or https address"
                                  : names.contains(name)                ? " - the part is listed twice"
                                                                        : " - not a plain .zip file name");
      qWarning().noquote() << failureReason_;
      return false;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The test is written as subtractions so that it cannot overflow itself. With total at max
    // minus 10 and a size of 20, the entry is refused. The second test cannot overflow because the
    // first already ensures size ≤ max − total.
    if (r.getSize() > kMax - total || r.getSizeExtracted() > kMax - total - r.getSize()) {
      qWarning() << "Refused part list entry:" << r.getUrl().toString() << "- the listed sizes add up beyond"
                 << kMax << "bytes";
      failureReason_ = refused + QStringLiteral(" - the listed sizes add up beyond %1 bytes").arg(kMax);
      return false;
    }
    total += r.getSize() + r.getSizeExtracted();
    names.insert(name);
    entries.append(r);
  }
  if (entries.isEmpty()) {
    qWarning() << "No remote resources found.";
    failureReason_ = QStringLiteral("No remote resources found.");
    return false;
  }
  resources_ = entries;
  return true;
}

// This sum cannot overflow for a list accepted by parseJsonListing, because its check covered
// sizes and unpacked sizes together.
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
