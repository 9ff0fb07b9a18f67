/*
 * Asks a web service which version is current and reports when it is newer than the running one.
 * checkVersion resets the attempt count and calls doCheckVersion, which builds the URL, the
 * checksum header, the user agent and the optional basic authorisation, then hands the reply to a
 * ReplyHandler. The handler's failure signal loops back through onCheckVersionFailed until the
 * attempts run out. Its success signal passes the body to onCheckVersionSuccess, which parses the
 * JSON, compares versions with isNewer and emits updateAvailable. updateMessageHtml turns such a
 * result into escaped rich text.
 */
#include "app/lifecycleclient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

namespace {
// Goes into the URL path, the checksum and the user agent, so all three name the same platform.
const char* const OS_NAME = "Linux";
const char* const CHECK_VERSION_NAME = "LifeCycleClient/CheckVersion";

// An address counts as a web address only when it is valid, has a host, and has an http or https
// scheme in any letter case. updateMessageHtml builds a link only from such an address, so a file:
// address or one without a host never becomes a link.
bool isWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// ReplyHandler

ReplyHandler::ReplyHandler(const QString& name, int timeoutMs, QNetworkReply* reply, QObject* parent)
    : QObject(parent), name_(name), timeoutMs_(timeoutMs), reply_(reply) {
  timer_.setSingleShot(true);
  connect(reply_, &QNetworkReply::downloadProgress, this, &ReplyHandler::onDownloadProgress);
  connect(reply_, &QNetworkReply::uploadProgress, this, &ReplyHandler::onUploadProgress);
  connect(reply_, &QNetworkReply::finished, this, &ReplyHandler::onRequestFinished);
  connect(&timer_, &QTimer::timeout, this, &ReplyHandler::onRequestTimeout);
  // Started at construction, so the limit also covers the wait for the first byte, not only the
  // gaps between progress reports.
  timer_.start(timeoutMs_);
}

// Reply and handler end together: whether the handler goes through its own deleteLater or with its
// parent, the reply is scheduled for deletion too.
ReplyHandler::~ReplyHandler() {
  if (reply_)
    reply_->deleteLater();
  reply_ = nullptr;
  debug("ReplyHandler destroyed");
}

void ReplyHandler::debug(const char* text) const { qDebug().noquote() << name_ + QStringLiteral(": ") + text; }

void ReplyHandler::onDownloadProgress(qint64, qint64) {
  debug("HTTP download progress");
  // A time of inactivity, not a total duration: every progress report restarts it.
  timer_.start(timeoutMs_);
}

void ReplyHandler::onUploadProgress(qint64, qint64) {
  debug("HTTP upload progress");
  timer_.start(timeoutMs_);
}

void ReplyHandler::onRequestTimeout() {
  if (!reply_)
    return;
  debug("HTTP request timed out");
  reply_->abort();  // finishes the reply with an error, so onRequestFinished follows
}

void ReplyHandler::onRequestFinished() {
  // Stopped first, so a time-out cannot fire for a reply that has already been handled.
  if (timer_.isActive())
    timer_.stop();
  if (!reply_) {
    debug("HTTP request failed: httpReply object is gone");
    return;
  }
  if (reply_->error() != QNetworkReply::NoError) {
    qDebug().noquote() << name_ + QStringLiteral(": HTTP request failed: ") + reply_->errorString();
    emit failure();
  } else {
    debug("HTTP request was successful");
    // The body is read only here; the progress slots only restart the timer and consume nothing.
    emit success(reply_->readAll());
  }
  // Each reply has exactly one outcome, after which the handler schedules its own deletion, and
  // through the destructor the reply's as well.
  deleteLater();
}

// ---------------------------------------------------------------------------------------
// Versions

LifeCycleClient::Version LifeCycleClient::Version::parse(const QString& text) {
  // Built once and shared by all calls. Capture 5 holds the pre-release text after "-" and capture
  // 7 the build text after "+". Example: "v1.2.3-rc.1+b7" gives 1, 2, 3, preRelease ["rc","1"] and
  // build ["b7"]; "1.2" does not match and stays 0.0.0.
  static const QRegularExpression re(
      QStringLiteral("^v?(\\d+)\\.(\\d+)\\.(\\d+)(-([a-zA-Z0-9-.]+))?(\\+([a-zA-Z0-9-.]+))?$"));
  Version v;
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch())
    return v;
  // toInt gives 0 for a number too large for int, so such a part reads as 0.
  v.major_ = m.captured(1).toInt();
  v.minor_ = m.captured(2).toInt();
  v.patch_ = m.captured(3).toInt();
  if (!m.captured(5).isEmpty())
    v.preRelease = m.captured(5).split(QLatin1Char('.'));
  if (!m.captured(7).isEmpty())
    v.build = m.captured(7).split(QLatin1Char('.'));
  return v;
}

QString LifeCycleClient::Version::toString() const {
  QString s = QStringLiteral("v%1.%2.%3").arg(major_).arg(minor_).arg(patch_);
  if (!preRelease.isEmpty())
    s += QLatin1Char('-') + preRelease.join(QLatin1Char('.'));
  if (!build.isEmpty())
    s += QLatin1Char('+') + build.join(QLatin1Char('.'));
  return s;
}

// The first differing number decides. Examples: running 1.2.3-rc against service 1.2.3 is true,
// and running 1.2.3 against service 1.2.3-rc is false. Running 1.2.3-beta.2 against service
// 1.2.3-beta.10 is true, because 2 and 10 compare as numbers, where a text comparison would put
// "10" first.
bool LifeCycleClient::isNewer(const Version& running, const Version& service) {
  if (service.major_ != running.major_)
    return service.major_ > running.major_;
  if (service.minor_ != running.minor_)
    return service.minor_ > running.minor_;
  if (service.patch_ != running.patch_)
    return service.patch_ > running.patch_;
  if (running.preRelease.isEmpty())
    return false;
  if (service.preRelease.isEmpty())
    return true;  // a release is newer than any pre-release of the same numbers
  // Only the shared leading identifiers are compared. When they are all equal, the longer list
  // wins, so 1.2.3-alpha.1 is newer than 1.2.3-alpha.
  const int n = std::min(running.preRelease.size(), service.preRelease.size());
  for (int i = 0; i < n; ++i) {
    const QString& a = running.preRelease[i];
    const QString& b = service.preRelease[i];
    bool aNum = false;
    bool bNum = false;
    const qlonglong an = a.toLongLong(&aNum);
    const qlonglong bn = b.toLongLong(&bNum);
    if (aNum && bNum) {
      if (an != bn)
        return bn > an;
    } else {
      // A number paired with text also lands here. The comparison is by UTF-16 code unit, so "1"
      // sorts below "alpha", and "RC" sorts below "rc".
      const int c = QString::compare(b, a, Qt::CaseSensitive);
      if (c != 0)
        return c > 0;
    }
  }
  return service.preRelease.size() > running.preRelease.size();
}

// ---------------------------------------------------------------------------------------
// LifeCycleClient

LifeCycleClient::LifeCycleClient(QNetworkAccessManager& nam, const QString& versionText, const QString& baseUrl,
                                 const QString& checksumToken, const QString& credentials,
                                 const QString& identification1, const QString& identification2, QObject* parent)
    : QObject(parent),
      buildFlavor_(loadBuildFlavor()),
      identification1_(identification1),
      identification2_(identification2),
      nam_(nam),
      running_(Version::parse(versionText)),
      baseUrl_(baseUrl),
      checksumToken_(checksumToken),
      credentials_(credentials) {}

LifeCycleClient::~LifeCycleClient() = default;

QString LifeCycleClient::loadBuildFlavor() {
  return loadBuildFlavor(QCoreApplication::applicationDirPath() + QStringLiteral("/build.conf"));
}

QString LifeCycleClient::loadBuildFlavor(const QString& buildConfPath) {
  qDebug().noquote() << "Loading " + buildConfPath;
  QSettings conf(buildConfPath, QSettings::IniFormat);
  const QString flavor = conf.value(QStringLiteral("build/flavor"), QStringLiteral("targz/amd64")).toString();
  qDebug().noquote() << "Build flavor: " + flavor;
  return flavor;
}

QUrl LifeCycleClient::checkVersionUrl() const { return checkVersionUrl(baseUrl_, buildFlavor_); }

QUrl LifeCycleClient::checkVersionUrl(const QString& baseUrl, const QString& buildFlavor) {
  QString text = baseUrl + QStringLiteral("versions/current/") + QLatin1String(OS_NAME);
  if (!buildFlavor.isEmpty())
    text += QStringLiteral("?flavor=") + buildFlavor;
  return QUrl(text, QUrl::TolerantMode);
}

QByteArray LifeCycleClient::checkVersionUrlChecksum() const { return checkVersionUrlChecksum(checksumToken_); }

// SHA-256 over the OS name bytes followed by the UTF-8 token, given as 64 lowercase hex
// characters. Nothing in it changes per request, so every request from one client carries the same
// value.
QByteArray LifeCycleClient::checkVersionUrlChecksum(const QString& checksumToken) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray(OS_NAME));
  hash.addData(checksumToken.toUtf8());
  return hash.result().toHex();
}

QString LifeCycleClient::userAgent() const {
  // One pass, so a "%" inside a value is not expanded again.
  return QStringLiteral("Pendrova/%1 (%2) %3/%4")
      .arg(running_.toString(), QLatin1String(OS_NAME), identification1_, identification2_);
}

// Resetting here gives each new check the full set of attempts, starting again with the shortest
// time-out.
void LifeCycleClient::checkVersion() {
  qDebug() << CHECK_VERSION_NAME;
  attempt_ = 1;
  doCheckVersion();
}

// Each attempt waits attempt_ squared units of inactivity, and attempt_ is raised only after the
// handler is made. With the default unit, the first attempt waits 5000 ms and leaves attempt_ at
// 2. After failures, the next attempts wait 20000, 45000 and 80000 ms and leave attempt_ at 5,
// which onCheckVersionFailed refuses.
void LifeCycleClient::doCheckVersion() {
  const QUrl url = checkVersionUrl();
  qDebug().noquote() << "LifeCycleClient/doCheckVersion : " + url.toString();
  QNetworkRequest request(url);
  // Skips any network cache, so every answer comes from the service itself.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setRawHeader("X-CHECKSUM", checkVersionUrlChecksum());
  request.setRawHeader("User-Agent", userAgent().toUtf8());
  // Only a null string skips the header; an empty but non-null one still sends it.
  if (!credentials_.isNull())
    request.setRawHeader("Authorization", "Basic " + credentials_.toLocal8Bit().toBase64());
  QNetworkReply* reply = nam_.get(request);
  // The client is the handler's parent, so destroying the client also ends any pending handler and
  // its reply.
  auto* handler =
      new ReplyHandler(QLatin1String(CHECK_VERSION_NAME), attempt_ * attempt_ * timeoutUnitMs_, reply, this);
  connect(handler, &ReplyHandler::success, this, &LifeCycleClient::onCheckVersionSuccess);
  connect(handler, &ReplyHandler::failure, this, &LifeCycleClient::onCheckVersionFailed);
  ++attempt_;
}

// Once the attempts are used up, the check ends with no signal to the caller.
void LifeCycleClient::onCheckVersionFailed() {
  qDebug() << "LifeCycleClient/OnCheckVersionFailed";
  if (attempt_ <= MAX_ATTEMPTS)
    doCheckVersion();
}

void LifeCycleClient::onCheckVersionSuccess(QByteArray responseBody) {
  qDebug() << "LifeCycleClient/OnCheckVersionSuccess";
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(responseBody, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    qDebug().noquote() << "LifeCycleClient/OnCheckVersionSuccess: Can not parse JSON: " +
                              QString::fromUtf8(responseBody.trimmed());
    qDebug().noquote() << "LifeCycleClient/OnCheckVersionSuccess: Can not parse JSON: " +
                              QString::number(static_cast<int>(error.error));
    return;
  }
  const QJsonObject root = doc.object();
  const QString versionKey = QStringLiteral("current-version");
  const QString downloadKey = QStringLiteral("download-url");
  const QString changelogKey = QStringLiteral("changelog-url");
  // A body lacking any of the three keys is dropped without a log line.
  if (!root.contains(versionKey) || !root.contains(downloadKey) || !root.contains(changelogKey))
    return;
  // A value that is not a string reads as empty text. That parses as 0.0.0 and so never counts as
  // newer.
  const QString serviceText = root.value(versionKey).toString();
  const Version service = Version::parse(serviceText);
  qDebug().noquote() << running_.toString() << "vs" << service.toString();
  if (isNewer(running_, service)) {
    qDebug().noquote() << "LifeCycleClient/OnCheckVersionSuccess: software update available " + serviceText;
    // The addresses are passed on as the service sent them; updateMessageHtml is where non-web
    // ones are kept out of links.
    emit updateAvailable(serviceText, QUrl(root.value(downloadKey).toString()),
                         QUrl(root.value(changelogKey).toString()));
  } else {
    qDebug().noquote() << "LifeCycleClient/OnCheckVersionSuccess: software is up to date " + serviceText;
  }
}

// Every inserted text goes through toHtmlEscaped, so quotes or angle brackets in a version or
// address cannot break the markup. A product site that is not a web address still adds its host as
// plain text, which may be nothing. A download address that is not a web address is left out
// entirely.
QString LifeCycleClient::updateMessageHtml(const QString& version, const QUrl& downloadUrl, const QUrl& productSite) {
  QString html = QStringLiteral("<html><body>A new version of Pendrova has been released! Version <b>") +
                 version.toHtmlEscaped() + QStringLiteral("</b> is available at ");
  if (isWebUrl(productSite))
    html += QStringLiteral("<a href=\"") + productSite.toString(QUrl::FullyEncoded).toHtmlEscaped() +
            QStringLiteral("\">") + productSite.host().toHtmlEscaped() + QStringLiteral("</a>");
  else
    html += productSite.host().toHtmlEscaped();
  if (isWebUrl(downloadUrl)) {
    const QString escaped = downloadUrl.toString(QUrl::FullyEncoded).toHtmlEscaped();
    html += QStringLiteral("<br/><br/>You can download this version using the link:<br/><a href=\"") + escaped +
            QStringLiteral("\">") + escaped + QStringLiteral("</a>");
  }
  html += QStringLiteral("</body></html>");
  return html;
}
