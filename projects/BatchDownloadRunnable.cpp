/*
 * Downloads each listed part in turn. run calls newDownload for each resource and ends with
 * downloadFinished, or with downloadFailed once stop_ is set. newDownload keeps a part that is
 * already present; otherwise it streams the reply into "<name>.tmp" through a sink while a nested
 * event loop waits for the finish or the timeout. It then rejects the part on cancel, excess size,
 * timeout, write failure, network error or size mismatch, in that order, before renaming it into
 * place. stop_ is the state shared by failures, handleCanceled and the loop, and partPaths_
 * collects each stored part.
 */
#include "projects/BatchDownloadRunnable.h"

#include "movebank/RequestStreamReader.h"
#include "projects/RemoteJsonListing.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

BatchDownloadRunnable::BatchDownloadRunnable(RemoteJsonListing& listing, const QDir& targetFolder,
                                             QList<QString>* partPaths, int partTimeoutMs)
    : listing_(listing), targetFolder_(targetFolder), partPaths_(partPaths), partTimeoutMs_(partTimeoutMs) {}

BatchDownloadRunnable::~BatchDownloadRunnable() { qDebug() << "BatchDownloadRunnable::~BatchDownloadRunnable"; }

void BatchDownloadRunnable::run() {
  try {
    // Once stop_ is set, the remaining newDownload calls return at once, so the loop finishes
    // without network work.
    for (int i = 0; i < listing_.getNumberOfResources(); ++i) {
      emit state("Downloading part " + QString::number(i));
      newDownload(listing_.getResource(i), partTimeoutMs_);
    }
  } catch (const std::exception& e) {
    qWarning() << "cloud scene download failed:" << e.what();
    stop_ = true;
  }
  if (stop_) {
    qDebug() << "download canceled";
    emit downloadFailed();
  } else {
    qDebug() << "all downloads finished:" << partPaths_->size() << "parts";
    emit downloadFinished();
  }
}

void BatchDownloadRunnable::newDownload(const RemoteResource& resource, int timeoutMs) {
  qDebug() << "FileDownloadRunnable::newDownload";
  if (stop_) {
    qDebug() << "newDownload canceled";
    return;
  }
  const QString name = resource.fileName();
  const QString path = targetFolder_.absolutePath() + QDir::separator() + name;
  // A complete part already on disk is recorded without touching the network, which is what lets a
  // run resume.
  if (split_exists(targetFolder_, name, resource.getSize())) {
    qDebug() << "exists: " << name;
    partPaths_->append(path);
    return;
  }
  qDebug() << "download: " << name;
  // This size is kept for handleProgress, which needs it when the reply reports no total.
  currentListedSize_ = resource.getSize();
  const QString tmpPath = path + ".tmp";
  QFile tmpFile(tmpPath);
  RequestStreamReaderImpl sink(&tmpFile);
  // The file is checked after the sink is built, so an open failure is explained by the sink's
  // failure text.
  if (!tmpFile.isOpen()) {
    qWarning().noquote() << "failed to write to " << tmpPath << ":" << sink.failure();
    emit failureReason(tmpPath + ": " + sink.failure());
    handleFailure();
    return;
  }
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(resource.getUrl()));
  // Bounded, so a part never collects in memory faster than it reaches its file.
  reply->setReadBufferSize(kReadBufferBytes);
  // handleCanceled emits cancelDownload, and this connection turns it into an abort of the running
  // reply.
  connect(this, &BatchDownloadRunnable::cancelDownload, reply, &QNetworkReply::abort);
  connect(reply, &QNetworkReply::downloadProgress, this, &BatchDownloadRunnable::handleProgress);
  const qint64 listed = resource.getSize();
  bool writeFailed = false;
  bool tooLarge = false;
  // Takes what arrived; false once the part cannot be whole. Nothing past the listed size is
  // written: the free-space check counted only that much.
  const auto take = [&]() -> bool {
    if (writeFailed || tooLarge) return false;
    // An error page is no part: it is not written, and the reply's error names the failure.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A non-2xx body is read and dropped. Returning true keeps the reply running so that its error
    // can be reported after it finishes.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
      reply->readAll();
      return true;
    }
    // With 1000 bytes listed, 900 written and 200 available, 200 > 100, so the part is marked too
    // large and none of those bytes are written.
    if (reply->bytesAvailable() > listed - sink.bytesWritten()) {
      tooLarge = true;
      return false;
    }
    if (!sink.processBuffer(reply)) writeFailed = true;
    return !writeFailed;
  };
  connect(reply, &QNetworkReply::readyRead, reply, [&] {
    // A failed take aborts the reply so it stops early. A reply that has already finished needs no
    // abort.
    if (!take() && !reply->isFinished()) reply->abort();
  });
  emit state("Part " + QString::number(partPaths_->size()) + " of " +
             QString::number(listing_.getNumberOfResources()) + " retrieved");
  // A cancel that came before the reply existed aborts it at once.
  if (stop_) reply->abort();
  bool timedOut = false;
  // The nested loop ends on the reply's finish or on the timer. With the default of 1,800,000 ms,
  // that is 30 minutes per part.
  if (!reply->isFinished()) {
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    loop.exec();
  }
  // After a timeout the reply is still running and is aborted here. The take that follows drains
  // whatever arrived before the end.
  if (!reply->isFinished()) reply->abort();
  take();
  sink.finalize();
  tmpFile.close();

  const auto fail = [&] {
    QFile::remove(tmpPath);
    handleFailure();
  };
  const auto failBecause = [&](const QString& reason) {
    qWarning().noquote() << reason;
    emit failureReason(reason);
    fail();
  };
  // A cancel removes the partial file without giving a reason, and run then reports downloadFailed
  // because stop_ is set.
  if (stop_) {
    QFile::remove(tmpPath);
    return;
  }
  if (tooLarge)
    return failBecause(QStringLiteral("Part %1 is larger than its listed %2 bytes; its download was stopped")
                           .arg(name)
                           .arg(listed));
  if (timedOut) {
    qWarning() << "part download timed out: " << reply->request().url().toString();
    // The limit is shown in seconds, so 1,800,000 ms appears as 1800.
    emit failureReason(QStringLiteral("Part %1 did not arrive within %2 s").arg(name).arg(timeoutMs / 1000.0));
    return fail();
  }
  // A write that failed aborted the reply: its reason is the file's, not the network's.
  if (writeFailed || sink.failed()) {
    qWarning().noquote() << "failed to write to " << tmpPath << ":" << sink.failure();
    emit failureReason(tmpPath + ": " + sink.failure());
    return fail();
  }
  if (reply->error() != QNetworkReply::NoError) {
    if (reply->error() == QNetworkReply::ContentNotFoundError)
      qWarning() << "empty resource: " << reply->request().url().toString();
    else
      qWarning() << "network reply error: " << reply->request().url().toString();
    qWarning() << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    emit failureReason(QStringLiteral("Part %1 could not be downloaded from %2: %3")
                           .arg(name, reply->request().url().toString(), reply->errorString()));
    return fail();
  }
  qDebug() << "writing" << path << sink.bytesWritten();
  // A reply that ended short leaves fewer bytes than listed. For example, 900 of 1000 bytes is
  // rejected here, along with any file already at the final path.
  if (sink.bytesWritten() != listed) {
    qWarning() << "download size " << sink.bytesWritten() << "!=" << listed;
    emit failureReason(
        QStringLiteral("Part %1 has %2 bytes instead of its listed %3").arg(name).arg(sink.bytesWritten()).arg(listed));
    QFile::remove(path);
    return fail();
  }
  // Any old file at the final path is removed first so the rename can take its name.
  QFile::remove(path);
  QFile part(tmpPath);
  if (!part.rename(path)) {
    qWarning().noquote() << "failed to write to " << path << ":" << part.errorString();
    emit failureReason(path + ": " + part.errorString());
    return fail();
  }
  partPaths_->append(path);
  qDebug() << partPaths_->size() << "parts downloaded";
}

bool BatchDownloadRunnable::split_exists(const QDir& folder, const QString& name, long long size) {
  // A leftover "<name>.tmp" marks an interrupted download, so the part is fetched again even if a
  // final file exists.
  if (folder.exists(name + ".tmp")) {
    qDebug() << name << "is partial";
    return false;
  }
  const QFileInfo info(folder.filePath(name));
  // A missing file counts as size 0, but isFile keeps even a part listed with 0 bytes from
  // passing.
  const qint64 actual = info.exists() ? info.size() : 0;
  qDebug() << name << ", actual size:" << actual << "expected size:" << size;
  const bool ok = info.isFile() && actual == size;
  if (!ok) qDebug() << name << " does not exists with expected size";
  return ok;
}

int BatchDownloadRunnable::percentage(long long received, long long total, long long listedSize) {
  // The reported total is used when known, otherwise the listed size. For example, 500 received
  // with total -1 and a listed size of 2000 gives 25.
  const long long base = total > 0 ? total : listedSize;
  // With neither a total nor a listed size there is no base to divide by, so progress stays at 0.
  if (base <= 0) return 0;
  return static_cast<int>(double(received) / double(base) * 100.0);
}

void BatchDownloadRunnable::handleProgress(long long received, long long total) {
  const int p = percentage(received, total, currentListedSize_);
  qDebug() << "received: " << p;
  emit progress(p);
}

void BatchDownloadRunnable::handleFailure() {
  qDebug() << "BatchDownloadRunnable::handleFailure";
  // stop_ is atomic, so a flag set here is seen by the loop and by later parts.
  stop_ = true;
}

void BatchDownloadRunnable::handleCanceled() {
  qDebug() << "BatchDownloadRunnable::handleCanceled";
  stop_ = true;
  // Setting stop_ before emitting makes newDownload's later stop_ checks see the cancel, including
  // one that arrives before the reply exists.
  emit cancelDownload();
}
