#pragma once
// Fills the tile disk cache ahead of time so a region can be shown without a network:
// downloads the listed tiles that the cache does not hold fresh, one request at a time,
// and stores every body in the cache. A failed tile is tried again when the queue runs
// empty, up to MAX_ATTEMPTS requests in all.
#include "map/TileSource.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QNetworkAccessManager;
class tile_cache;

// One request of the batch; released with deleteLater once the downloader handled it,
// which also releases its network reply.
class tile_batch_reply : public QObject {
  Q_OBJECT

 public:
  tile_batch_reply(TileCoordinate const& coordinate, QNetworkReply* reply, int timeoutMs);
  ~tile_batch_reply() override;

  TileCoordinate const& coordinate() const { return coordinate_; }
  QNetworkReply* reply() const { return reply_; }
  bool timed_out() const { return timedOut_; }
  // Stops the request at once without reporting its end.
  void abort();

 signals:
  void success(tile_batch_reply* reply);
  void failure(tile_batch_reply* reply);

 protected slots:
  void finished();
  void timeout();

 private:
  TileCoordinate coordinate_;
  QPointer<QNetworkReply> reply_;  // owned by the network access manager, which may go first
  QTimer timer_;
  bool timedOut_ = false;
};

// Created with new and never deleted by its caller: it releases itself (deleteLater)
// right after it has emitted finished().
class tile_batch_downloader : public QObject {
  Q_OBJECT

 public:
  static constexpr int DEFAULT_TIMEOUT_MS = 3000;
  // Requests made for one tile before it is given up.
  static constexpr int MAX_ATTEMPTS = 3;

  // `source` is not owned and must outlive the downloader.
  tile_batch_downloader(QNetworkAccessManager& network, tile_cache& cache, TileSource const* source);
  ~tile_batch_downloader() override;

  // Queues the tiles that the cache does not hold fresh and starts.
  void batch_download(std::vector<TileCoordinate> const& tiles);

  // Tests shorten the per-request time-out.
  void set_timeout_ms(int ms) { timeoutMs_ = ms; }
  // Tiles still to be requested (queued, waiting for a retry, or in flight).
  bool has_work() const { return !pending_.empty() || !retry_.empty() || inFlight_ != nullptr; }
  int64_t bytes() const { return bytes_; }
  std::vector<TileCoordinate> const& downloaded() const { return downloaded_; }
  // Tiles given up after MAX_ATTEMPTS failed requests (not counting those dropped by cancel).
  std::vector<TileCoordinate> const& failed() const { return failed_; }
  bool cancelled() const { return cancelled_; }

 signals:
  void progress_maximum_changed(int maximum);
  void progress_label_changed(QString label);
  void progress_value_changed(int value);
  void finished();

 public slots:
  void reply_success(tile_batch_reply* reply);
  void reply_failure(tile_batch_reply* reply);
  // Stops the batch: aborts the request in flight and forgets every queued and retried tile.
  void cancel();

 private:
  void download(TileCoordinate const& c);
  void trigger_next_download();
  void done(tile_batch_reply* reply);

  QNetworkAccessManager& network_;
  tile_cache& cache_;
  TileSource const* source_;
  int64_t bytes_ = 0;
  std::vector<TileCoordinate> pending_;
  std::vector<TileCoordinate> retry_;
  std::vector<TileCoordinate> downloaded_;
  std::vector<TileCoordinate> failed_;
  std::map<std::string, int> attempts_;  // requests made, by tile key
  tile_batch_reply* inFlight_ = nullptr;
  int timeoutMs_ = DEFAULT_TIMEOUT_MS;
  bool cancelled_ = false;
  bool finished_ = false;
};
