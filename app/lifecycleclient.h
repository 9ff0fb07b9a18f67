#pragma once
// Version check: asks the maker's version-check service which version is current for this
// platform and build flavour and announces a newer one.
//
//   LifeCycleClient client(nam, PENDROVA_VERSION_TEXT, s.getVersionCheckBaseUrl(),
//                          s.getVersionCheckToken(), QString(), "id1", "id2");
//   connect(&client, &LifeCycleClient::updateAvailable, ...);
//   client.checkVersion();
//
// A failed or timed-out request is repeated, four attempts in all, with inactivity
// time-outs of 1, 4, 9 and 16 time-out units (5000 ms each by default).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Adds an inactivity time-out to one network reply and turns its end into success or
// failure. A child of the object that made the request; deletes itself after the reply ends.
class ReplyHandler : public QObject {
  Q_OBJECT
 public:
  ReplyHandler(const QString& name, int timeoutMs, QNetworkReply* reply, QObject* parent);
  ~ReplyHandler() override;

 signals:
  void failure();
  void success(QByteArray responseBody);

 public slots:
  void onRequestTimeout();
  void onDownloadProgress(qint64 received, qint64 total);
  void onUploadProgress(qint64 sent, qint64 total);
  void onRequestFinished();

 private:
  void debug(const char* text) const;

  QString name_;
  int timeoutMs_;
  QTimer timer_;
  QNetworkReply* reply_;
};

class LifeCycleClient : public QObject {
  Q_OBJECT
 public:
  // A version of the form [v]major.minor.patch[-pre.release][+build.ids]; a text that does
  // not have this form reads as 0.0.0.
  struct Version {
    int major_ = 0;
    int minor_ = 0;
    int patch_ = 0;
    QStringList preRelease;
    QStringList build;

    static Version parse(const QString& text);
    // "v1.2.3", then "-" and the pre-release identifiers, then "+" and the build ones.
    QString toString() const;
  };

  // True when `service` is newer than `running`. A release is newer than a pre-release of
  // the same numbers; pre-release identifiers compare pairwise, numerically when both are
  // decimal, else as text; build identifiers never count.
  static bool isNewer(const Version& running, const Version& service);

  static constexpr int DEFAULT_TIMEOUT_UNIT_MS = 5000;
  static constexpr int MAX_ATTEMPTS = 4;

  // baseUrl ends with "/"; credentials, when not null, go out as basic authorisation.
  LifeCycleClient(QNetworkAccessManager& nam, const QString& versionText, const QString& baseUrl,
                  const QString& checksumToken, const QString& credentials, const QString& identification1,
                  const QString& identification2, QObject* parent = nullptr);
  ~LifeCycleClient() override;

  // "build.conf" beside the executable, group "build", key "flavor"; "targz/amd64" when the
  // file or key is missing.
  static QString loadBuildFlavor();
  static QString loadBuildFlavor(const QString& buildConfPath);

  QUrl checkVersionUrl() const;
  static QUrl checkVersionUrl(const QString& baseUrl, const QString& buildFlavor);
  QByteArray checkVersionUrlChecksum() const;
  static QByteArray checkVersionUrlChecksum(const QString& checksumToken);
  QString userAgent() const;

  const Version& runningVersion() const { return running_; }
  const QString& buildFlavor() const { return buildFlavor_; }
  void setBuildFlavor(const QString& flavor) { buildFlavor_ = flavor; }
  // The number the next request will carry (1 to 4 while a check runs, 5 after it gave up).
  int attemptNumber() const { return attempt_; }
  // Shortens the time-outs (tests); the n-th attempt waits n * n units of inactivity.
  void setTimeoutUnitMs(int ms) { timeoutUnitMs_ = ms; }

  // The rich text of the update announcement. Version and addresses are HTML-escaped, and
  // each link is shown only for an http or https address.
  static QString updateMessageHtml(const QString& version, const QUrl& downloadUrl, const QUrl& productSite);

 signals:
  void updateAvailable(QString version, QUrl downloadUrl, QUrl changelogUrl);

 public slots:
  void checkVersion();
  void onCheckVersionSuccess(QByteArray responseBody);
  void onCheckVersionFailed();

 private:
  void doCheckVersion();

  QString buildFlavor_;
  QString identification1_;
  QString identification2_;
  QNetworkAccessManager& nam_;
  Version running_;
  QString baseUrl_;
  QString checksumToken_;
  QString credentials_;
  int attempt_ = 1;
  int timeoutUnitMs_ = DEFAULT_TIMEOUT_UNIT_MS;
};
