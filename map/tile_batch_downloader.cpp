/*
 * Fetches a list of tiles into the tile cache, one request at a time. batch_download drops tiles
 * already fresh in the cache and starts the chain. Every reply ends in reply_success or
 * reply_failure, and both go through done to trigger_next_download. A failed tile is queued for
 * retry until its key has been tried MAX_ATTEMPTS times, and retries start only once pending_ is
 * empty. When nothing is left, the downloader emits finished and deletes itself later, so its
 * owner must not use it after that signal.
 */
#include "map/tile_batch_downloader.h"

#include "map/tile_cache.h"
#include "map/tile_manager.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>

tile_batch_reply::tile_batch_reply(TileCoordinate const& coordinate, QNetworkReply* reply, int timeoutMs)
    : coordinate_(coordinate), reply_(reply) {
  connect(reply, &QNetworkReply::finished, this, &tile_batch_reply::finished);
  // On timeout the reply is aborted, which finishes it; finished then sees timedOut_ and reports
  // failure.
  connect(&timer_, &QTimer::timeout, this, &tile_batch_reply::timeout);
  timer_.setSingleShot(true);
  timer_.start(timeoutMs);
}

tile_batch_reply::~tile_batch_reply() {
  if (reply_) reply_->deleteLater();
}

void tile_batch_reply::abort() {
  timer_.stop();
  if (!reply_) return;
  // Disconnecting first keeps the abort's finished signal from reaching finished(), so no success
  // or failure is emitted; the caller ends the download itself.
  disconnect(reply_, nullptr, this, nullptr);
  reply_->abort();
}

void tile_batch_reply::finished() {
  timer_.stop();
  if (timedOut_) {
    qDebug() << "tile_batch_reply::finished timed_out_";
    emit failure(this);
  } else if (!reply_ || reply_->error() != QNetworkReply::NoError) {
    qDebug() << "tile_batch_reply::finished with failure:"
             << (reply_ ? QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply_->error()) : "gone");
    emit failure(this);
  } else {
    qDebug() << "tile_batch_reply::finished with success";
    emit success(this);
  }
}

void tile_batch_reply::timeout() {
  qDebug() << "tile_batch_reply::timeout";
  timedOut_ = true;
  if (reply_) reply_->abort();  // finishes the reply at once
}

tile_batch_downloader::tile_batch_downloader(QNetworkAccessManager& network, tile_cache& cache,
                                             TileSource const* source)
    : network_(network), cache_(cache), source_(source) {}

tile_batch_downloader::~tile_batch_downloader() {
  if (inFlight_) {
    inFlight_->abort();
    delete inFlight_;
  }
}

void tile_batch_downloader::batch_download(std::vector<TileCoordinate> const& tiles) {
  qDebug() << "batch_download size:" << tiles.size();
  // Only tiles that are missing or outdated in the cache are fetched, and the progress maximum
  // counts only those.
  for (TileCoordinate const& c : tiles)
    if (!cache_.existsAndNotOutdated(source_->getMapName(), source_->getKey(c))) pending_.push_back(c);
  qDebug() << "batch_download allready in cache:" << tiles.size() - pending_.size();
  emit progress_maximum_changed(int(pending_.size()));
  trigger_next_download();
}

void tile_batch_downloader::trigger_next_download() {
  if (finished_) return;
  if (pending_.empty()) {
    if (retry_.empty()) {
      qDebug() << "batch_download no more tiles.";
      if (!failed_.empty())
        qWarning().noquote() << QString("batch_download: %1 tiles could not be downloaded from %2")
                                    .arg(failed_.size())
                                    .arg(QString::fromStdString(source_->getMapName()));
      qDebug() << "emit finished";
      finished_ = true;
      emit finished();
      deleteLater();
      return;
    }
    qDebug() << "batch_download retry" << retry_.size() << "tiles";
    // Retries run after every first attempt. Since tiles are taken from the back, the queue runs
    // last in, first out.
    pending_.insert(pending_.end(), retry_.begin(), retry_.end());
    retry_.clear();
  }
  qDebug().nospace() << "batch_download " << pending_.size() + retry_.size() << " tiles to go. "
                     << " pending=" << pending_.size() << ", retry=" << retry_.size()
                     << ", downloaded=" << downloaded_.size();
  const TileCoordinate c = pending_.back();
  pending_.pop_back();
  download(c);
}

void tile_batch_downloader::download(TileCoordinate const& c) {
  QUrl url;
  try {
    url = source_->getUrl(c);
  } catch (std::exception const& e) {
    // A tile the source cannot name is given up at once.
    qWarning().noquote() << "batch_download: no address for tile" << c.level << c.x << c.y << ":" << e.what();
    failed_.push_back(c);
    trigger_next_download();
    return;
  }
  QNetworkRequest request(url);
  // The source adds its access header or key.
  source_->prepareRequest(&request);
  // The attempt is counted before the request, so the first failure sees 1.
  ++attempts_[source_->getKey(c)];
  inFlight_ = new tile_batch_reply(c, network_.get(request), timeoutMs_);
  connect(inFlight_, &tile_batch_reply::success, this, &tile_batch_downloader::reply_success);
  connect(inFlight_, &tile_batch_reply::failure, this, &tile_batch_downloader::reply_failure);
}

void tile_batch_downloader::done(tile_batch_reply* reply) {
  // Forgetting the reply before the next download lets download set inFlight_ anew; deleteLater is
  // used because this may run inside the reply's own signal.
  if (reply == inFlight_) inFlight_ = nullptr;
  reply->deleteLater();
  trigger_next_download();
}

void tile_batch_downloader::reply_success(tile_batch_reply* r) {
  qDebug() << "reply_success";
  const QByteArray data = r->reply()->readAll();
  // The tile manager's rule: a body that is no picture of the source's kind is a failed attempt.
  if (!tile_manager::decodesAsTile(source_->getImageType(), data)) {
    qWarning().noquote() << "batch_download: the answer for tile" << r->coordinate().level << r->coordinate().x
                         << r->coordinate().y << "is no tile image (" << data.size() << "bytes), not stored";
    reply_failure(r);
    return;
  }
  if (!cache_.put(source_->getMapName(), source_->getKey(r->coordinate()), data)) {
    // A tile that could not be stored is not downloaded.
    reply_failure(r);
    return;
  }
  bytes_ += data.size();
  downloaded_.push_back(r->coordinate());
  emit progress_value_changed(int(downloaded_.size()));
  // The current tile is already in downloaded_: 30 downloaded, 60 pending and 10 to retry give
  // 30%.
  const double all = double(downloaded_.size() + pending_.size() + retry_.size());
  const double percent = double(downloaded_.size()) * 100 / all;
  // Example: 5,000,000 bytes give 5000000 / 1024 = 4882 in integer division, then 4.77 mb.
  const double mb = double(bytes_ / 1024) / 1024;
  emit progress_label_changed(QString("%1% downloaded (%2 mb)").arg(percent, 0, 'f', 2).arg(mb, 0, 'f', 2));
  done(r);
}

void tile_batch_downloader::reply_failure(tile_batch_reply* r) {
  qDebug() << "reply_failure";
  // After cancel, a failure is neither retried nor recorded.
  if (!cancelled_) {
    if (attempts_[source_->getKey(r->coordinate())] < MAX_ATTEMPTS)
      retry_.push_back(r->coordinate());
    else
      failed_.push_back(r->coordinate());
  }
  done(r);
}

void tile_batch_downloader::cancel() {
  if (finished_ || cancelled_) return;
  qDebug() << "tile_batch_downloader::cancel";
  cancelled_ = true;
  pending_.clear();
  retry_.clear();
  if (inFlight_) {
    tile_batch_reply* r = inFlight_;
    // abort disconnects the reply, so done is called here; with both queues empty, it leads to
    // finished.
    r->abort();
    done(r);
  } else {
    // With nothing in flight, the emptied queues make trigger_next_download finish at once.
    trigger_next_download();
  }
}
