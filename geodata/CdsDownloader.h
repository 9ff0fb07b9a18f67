#pragma once
// Follows one retrieval job of a climate data store from its submission answer to its result
// file: polls the job's status, reads its results document and downloads the file it names.
//
//   CdsDownloader d(settings().getCdsApiUrl(), token, "/data/era5.grib");
//   connect(&d, &CdsDownloader::finished, ...);
//   d.followSubmission(d.networkManager()->post(request, body));  // request ends with "/execution"
//
// The token goes only to the configured service: the job address must have the base address's
// scheme, host and port, and the base must be https or a loopback host. Only 2xx answers count
// (3xx too for the submission, whose Location is the point); redirects are never followed. The
// result is written to a temporary file beside the output path and renamed over it when
// complete, so a failed or cut-off download leaves an earlier file as it was. A download whose
// content type is a text or markup page, or whose size differs from the size the results
// document states, is not saved. The job ends at any final status of the service ("successful",
// "failed", "dismissed", and "error"), at its time-out (one hour by default, the setting
// "cds"/"job-timeout-seconds") or when cancelled; `finished` comes exactly once, also when the
// downloader is destroyed before the end. URLs are logged without their query (result links
// are often pre-signed); the token never.
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QSaveFile;
class QTimer;

class CdsDownloader : public QObject {
  Q_OBJECT
 public:
  // `baseUrl`: the service's retrieval address (the setting "cds"/"api-url").
  CdsDownloader(const QString& baseUrl, const QString& token, const QString& outputPath, QObject* parent = nullptr);
  ~CdsDownloader() override;

  // The downloader's own access manager, for the caller's submission request.
  QNetworkAccessManager* networkManager() { return manager.get(); }
  // 10 s by default.
  void setPollIntervalMs(int ms) { pollIntervalMs_ = ms; }
  int pollIntervalMs() const { return pollIntervalMs_; }
  // The longest the whole job may take from followSubmission; one hour by default. Set before
  // followSubmission.
  void setJobTimeoutMs(int ms) { jobTimeoutMs_ = ms; }
  int jobTimeoutMs() const { return jobTimeoutMs_; }

  // Takes the reply of the submission request (whose address ends with "/execution"); its
  // "Location" header names the job.
  void followSubmission(QNetworkReply* reply);

  const QString& jobAddress() const { return jobUrl; }
  bool isFinished() const { return finished_; }

 public slots:
  // Stops the job: the request in flight is aborted, nothing is saved, and `finished` comes
  // with "Download cancelled".
  void cancel();

 signals:
  // Once per run: true with "Saved: <file>", or false with the reason.
  void finished(bool ok, QString message);

 private slots:
  void onReply(QNetworkReply* reply);
  void pollJob();
  void handlePollReply(QNetworkReply* reply);
  void fetchResults();
  void handleResultsReply(QNetworkReply* reply);
  void handleDownloadReply(QNetworkReply* reply);

 private:
  enum class Step { None, Submission, Poll, Results, Download };
  QNetworkReply* send(const QUrl& url, bool withToken, Step step);
  void handleSubmissionReply(QNetworkReply* reply);
  void writeDownloadedPiece();
  void finish(bool ok, const QString& message);
  void stop(const QString& message);
  bool isServiceAddress(const QUrl& url) const;

  std::unique_ptr<QNetworkAccessManager> manager;
  QString token;
  QString jobUrl;
  QString downloadUrl;
  QString outputPath;

  QUrl baseUrl_;
  int pollIntervalMs_ = 10000;
  int jobTimeoutMs_ = 3600 * 1000;
  std::unique_ptr<QTimer> jobTimer_;
  // What the results document says the file holds; -1 when it says nothing.
  qint64 expectedSize_ = -1;
  qint64 receivedBytes_ = 0;
  // Why the download was stopped before its end (a foreign content type, too many bytes).
  QString refusal_;
  bool finished_ = false;
  QNetworkReply* pending_ = nullptr;  // the one request of ours in flight
  Step pendingStep_ = Step::None;
  std::unique_ptr<QSaveFile> output_;
  QString writeError_;
};
