/*
 * Drives the job as a chain of single requests. followSubmission and send record the one reply in
 * flight in pending_ with its Step, and onReply checks the status and dispatches on that Step.
 * Each handler either sends the next request or calls finish, whose finished_ flag turns every
 * later reply, timer tick and cancel into nothing. The file is streamed piece by piece into a
 * QSaveFile that only handleDownloadReply commits; every other end resets it, which discards the
 * temporary file.
 */
#include "geodata/CdsDownloader.h"

#include "geodata/CdsAnswers.h"

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include "model/SaveFile.h"

namespace {

using cdsanswers::foreignContent;
using cdsanswers::logged;

bool isLoopback(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

int httpStatus(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

}  // namespace

CdsDownloader::CdsDownloader(const QString& baseUrl, const QString& tokenText, const QString& output, QObject* parent)
    : QObject(parent),
      manager(std::make_unique<QNetworkAccessManager>()),
      token(tokenText),
      outputPath(output),
      baseUrl_(QUrl(baseUrl)) {
  // Redirects would carry the token to wherever they point.
  manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// jobTimer_ exists only after followSubmission, so a downloader destroyed before that emits
// nothing.
CdsDownloader::~CdsDownloader() {
  // Whoever waits on the job learns that it ended.
  if (!finished_ && jobTimer_) finish(false, QStringLiteral("Download cancelled"));
  if (pending_) {
    // The reply is disconnected before abort, since abort makes it emit finished and onReply must
    // not run on a downloader being destroyed.
    pending_->disconnect(this);
    pending_->abort();
    pending_->deleteLater();
  }
}

void CdsDownloader::stop(const QString& message) {
  if (finished_) return;
  if (pending_) {
    QNetworkReply* r = pending_;
    // pending_ is cleared and the reply disconnected before abort, so the finished signal that
    // abort emits never reaches onReply.
    pending_ = nullptr;
    pendingStep_ = Step::None;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
  }
  output_.reset();  // an unfinished download leaves the earlier file as it was
  finish(false, message);
}

void CdsDownloader::cancel() { stop(QStringLiteral("Download cancelled")); }

bool CdsDownloader::isServiceAddress(const QUrl& url) const {
  const bool trustedBase = baseUrl_.scheme() == QLatin1String("https") || isLoopback(baseUrl_);
  const int defaultPort = baseUrl_.scheme() == QLatin1String("https") ? 443 : 80;
  // With an https base and no port, a job on the same host in other letter case on port 443
  // matches, since both sides default to 443. An http base on a non-loopback host refuses every
  // address.
  return trustedBase && url.isValid() && url.scheme() == baseUrl_.scheme() &&
         url.host().compare(baseUrl_.host(), Qt::CaseInsensitive) == 0 &&
         url.port(defaultPort) == baseUrl_.port(defaultPort);
}

void CdsDownloader::followSubmission(QNetworkReply* reply) {
  if (!reply || finished_) return;
  pending_ = reply;
  pendingStep_ = Step::Submission;
  reply->setParent(this);
  jobTimer_ = std::make_unique<QTimer>();
  jobTimer_->setSingleShot(true);
  connect(jobTimer_.get(), &QTimer::timeout, this, [this] {
    stop(QStringLiteral("Job timed out after %1 s").arg(jobTimeoutMs_ / 1000.0));
  });
  jobTimer_->start(jobTimeoutMs_);
  // An already finished reply emitted finished before this connection could exist, so onReply is
  // queued through the event loop instead.
  if (reply->isFinished())
    QTimer::singleShot(0, this, [this, reply] { onReply(reply); });
  else
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
}

QNetworkReply* CdsDownloader::send(const QUrl& url, bool withToken, Step step) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Job and results requests carry the token; the result file is fetched without it.
  if (withToken) request.setRawHeader("PRIVATE-TOKEN", token.toUtf8());
  QNetworkReply* reply = manager->get(request);
  pending_ = reply;
  pendingStep_ = step;
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onReply(reply); });
  return reply;
}

void CdsDownloader::finish(bool ok, const QString& message) {
  if (finished_) return;
  finished_ = true;
  if (jobTimer_) jobTimer_->stop();
  if (ok)
    qInfo().noquote() << message;
  else
    qCritical().noquote() << message;
  emit finished(ok, message);
}

// Every reply of ours comes here; it is told apart by the object, never by its address.
void CdsDownloader::onReply(QNetworkReply* reply) {
  if (reply != pending_) {
    qWarning().noquote() << "Unexpected reply from:" << logged(reply->url());
    reply->deleteLater();
    return;
  }
  // The step is taken and pending_ cleared before any handler runs, so a handler may send the next
  // request at once.
  const Step step = pendingStep_;
  pending_ = nullptr;
  pendingStep_ = Step::None;
  if (finished_) {
    reply->deleteLater();
    return;
  }
  qDebug().noquote() << logged(reply->url());
  const int status = httpStatus(reply);
  const bool accepted = status >= 200 && status < 300;
  // A 3xx answer is accepted only for the submission, whose Location names the job; at any later
  // step it ends the job. A 404 gives the reason "404", while a connection failure has status 0
  // and gives only the error text.
  const bool located = step == Step::Submission && status >= 300 && status < 400;
  if (reply->error() != QNetworkReply::NoError || !(accepted || located)) {
    QString reason = status > 0 ? QString::number(status) : QString();
    if (reply->error() != QNetworkReply::NoError) reason += " " + reply->errorString();
    output_.reset();  // a download cut off or refused leaves the earlier file as it was
    reply->deleteLater();
    // writeDownloadedPiece aborts the reply when it stops a download. Its own reason therefore
    // arrives here as a network error and replaces the generic HTTP text.
    if (step == Step::Download && !writeError_.isEmpty())  // we stopped it: the disk refused a piece
      finish(false, "Cannot write to " + outputPath + ": " + writeError_);
    else if (step == Step::Download && !refusal_.isEmpty())  // we stopped it: not the file asked for
      finish(false, "Download failed: " + refusal_);
    else
      finish(false, "HTTP Error: " + reason.trimmed());
    return;
  }
  switch (step) {
    case Step::Submission: handleSubmissionReply(reply); break;
    case Step::Poll: handlePollReply(reply); break;
    case Step::Results: handleResultsReply(reply); break;
    case Step::Download: handleDownloadReply(reply); break;
    case Step::None: reply->deleteLater(); break;
  }
}

void CdsDownloader::handleSubmissionReply(QNetworkReply* reply) {
  const QByteArray location = reply->rawHeader("Location");
  const QUrl submitted = reply->url();
  reply->deleteLater();
  if (location.isEmpty()) {
    finish(false, QStringLiteral("302 received but no Location header!"));
    return;
  }
  // A relative Location resolves against the submission address. A 2xx submission without a
  // Location also ends at the check above.
  const QUrl job = submitted.resolved(QUrl::fromEncoded(location));
  if (!isServiceAddress(job)) {
    finish(false, "Job address outside the service: " + logged(job));
    return;
  }
  jobUrl = job.toString();
  qInfo().noquote() << "Job submitted:" << logged(job);
  pollJob();
}

void CdsDownloader::pollJob() {
  if (finished_) return;
  // Each poll, the first included, comes one interval after the last answer. finished_ is checked
  // again when the timer fires, because cancel or the time-out may have ended the job meanwhile.
  QTimer::singleShot(pollIntervalMs_, Qt::CoarseTimer, this, [this] {
    if (!finished_) send(QUrl(jobUrl), true, Step::Poll);
  });
}

void CdsDownloader::handlePollReply(QNetworkReply* reply) {
  const cdsanswers::Status answer = cdsanswers::readStatus(reply->readAll());
  reply->deleteLater();
  if (answer.kind == cdsanswers::Status::Invalid) {
    finish(false, QStringLiteral("Invalid JSON in poll response"));
    return;
  }
  qInfo().noquote() << "Job status:" << answer.status;
  switch (answer.kind) {
    case cdsanswers::Status::Successful: fetchResults(); break;
    case cdsanswers::Status::Failed: finish(false, "Job failed: " + answer.document); break;
    case cdsanswers::Status::Dismissed: finish(false, "Job dismissed: " + answer.document); break;
    // Any other status polls again; the loop ends only at a final status, at the job timer or on
    // cancel.
    default: pollJob(); break;
  }
}

void CdsDownloader::fetchResults() {
  const QUrl results(jobUrl + QStringLiteral("/results"));
  qInfo().noquote() << "Fetching results from" << logged(results);
  send(results, true, Step::Results);
}

void CdsDownloader::handleResultsReply(QNetworkReply* reply) {
  const cdsanswers::Results answer = cdsanswers::readResults(reply->readAll(), reply->url());
  reply->deleteLater();
  if (!answer.error.isEmpty()) {
    finish(false, answer.error);
    return;
  }
  expectedSize_ = answer.size;
  const QUrl download = answer.download;
  // The file is opened before the request, so an output that cannot be written ends the job before
  // any byte is fetched.
  output_ = std::make_unique<QSaveFile>(outputPath);
  if (!output_->open(QIODevice::WriteOnly)) {
    output_.reset();
    finish(false, "Cannot write to " + outputPath);
    return;
  }
  downloadUrl = download.toString();
  qInfo().noquote() << "Downloading from" << logged(download);
  writeError_.clear();
  refusal_.clear();
  receivedBytes_ = 0;
  QNetworkReply* r = send(download, false, Step::Download);
  connect(r, &QNetworkReply::readyRead, this, &CdsDownloader::writeDownloadedPiece);
}

void CdsDownloader::writeDownloadedPiece() {
  // Nothing more is written when no download reply is in flight, no file is open, or the download
  // was stopped earlier.
  if (!pending_ || pendingStep_ != Step::Download || !output_ || !writeError_.isEmpty() || !refusal_.isEmpty())
    return;
  // Only a successful answer is file content; an error page is never written.
  const int status = httpStatus(pending_);
  // Such a body is left unread; the finished reply then goes to onReply, which reports its HTTP
  // status.
  if (status != 0 && (status < 200 || status >= 300)) return;
  refusal_ = foreignContent(pending_->header(QNetworkRequest::ContentTypeHeader).toString());
  const QByteArray piece = refusal_.isEmpty() ? pending_->readAll() : QByteArray();
  receivedBytes_ += piece.size();
  // With 1000 bytes stated, pieces of 600 and 500 bring the count to 1100. The second piece is
  // then refused and not written, and the reply is aborted.
  if (refusal_.isEmpty() && expectedSize_ >= 0 && receivedBytes_ > expectedSize_)
    refusal_ = QStringLiteral("more than the %1 bytes the results document states").arg(expectedSize_);
  if (!refusal_.isEmpty()) {
    pending_->abort();
    return;
  }
  if (!SaveFile::writeAll(*output_, piece, &writeError_)) pending_->abort();
}

void CdsDownloader::handleDownloadReply(QNetworkReply* reply) {
  // The last bytes can come with finished and no further readyRead. pending_ is restored so that
  // the guards in writeDownloadedPiece let them through.
  pending_ = reply;  // the last piece is read here
  pendingStep_ = Step::Download;
  writeDownloadedPiece();
  pending_ = nullptr;
  pendingStep_ = Step::None;
  reply->deleteLater();
  // With 1000 bytes stated and 900 received, the message reads "received 900 of the 1000 bytes the
  // results document states".
  if (!refusal_.isEmpty() || (expectedSize_ >= 0 && receivedBytes_ != expectedSize_)) {
    // A body cut off by a closed connection without a length arrives as a complete one.
    if (refusal_.isEmpty())
      refusal_ = QStringLiteral("received %1 of the %2 bytes the results document states")
                     .arg(receivedBytes_)
                     .arg(expectedSize_);
    output_.reset();
    finish(false, "Download failed: " + refusal_);
    return;
  }
  QString error = writeError_;
  // commit puts the finished temporary file in place of outputPath. A write error from the last
  // piece also ends in the failure branch below.
  if (error.isEmpty() && output_ && SaveFile::commit(*output_, &error)) {
    output_.reset();
    finish(true, "Saved: " + QFileInfo(outputPath).absoluteFilePath());
    return;
  }
  output_.reset();
  finish(false, "Cannot write to " + outputPath + ": " + error);
}
