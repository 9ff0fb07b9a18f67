#pragma once
// Fills a block store on demand from the maker's block service. A caller asks for a block by
// its key from any thread; a block the store lacks is queued, and once per interval all
// queued blocks travel in one JSON POST to "<service>/products/pendrova/prod/service/rest/
// requestBlocks", whose answer is the blocks' 4096-byte data one after the other in request
// order. The answer is appended to the store on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "map/BlockStore.h"

class QNetworkAccessManager;
class QNetworkReply;

// One requested block. Its state is read by callers on any thread while the GUI thread
// stores answers, so it is atomic.
struct Block {
  enum State : int { New = 0, Queued = 1, Failed = 2, Ready = 3 };
  std::atomic<int> state{New};
  int16_t varDefIndex = 0;
  int16_t bx = 0;
  int16_t by = 0;
  int32_t timeIndex = 0;
};

// Ordered as the store's keys.
using BlockKey = BSIndexKey;

class BlockDownloadManager : public QObject {
  Q_OBJECT

 public:
  // The maker's service; the path of the request endpoint is appended to it.
  static const QUrl DEFAULT_SERVICE;
  static const QString REQUEST_PATH;  // "/products/pendrova/prod/service/rest/requestBlocks"
  static constexpr int DEFAULT_REQUEST_INTERVAL_MS = 1000;

  // Both references must outlive the manager.
  BlockDownloadManager(QNetworkAccessManager& network, BlockStoreIO& store, QUrl service = DEFAULT_SERVICE,
                       int requestIntervalMs = DEFAULT_REQUEST_INTERVAL_MS);
  ~BlockDownloadManager() override;

  // The block's record, made on first request: marked ready when the store holds the
  // block, queued when it is new. A failed block is not asked for again. Any thread; the
  // record lives as long as the manager.
  Block* getBlock(short varDefIndex, short bx, short by, int timeIndex);
  void submitBlockDownload(Block* block);

  // Stores a finished answer (GUI thread). A request error or an answer of the wrong size
  // marks the blocks failed and stores nothing; the size error is logged as
  // "blockData.size() != blocks.size() * 4096".
  void blocksDownloadFinished(std::vector<Block*> const& blocks, QNetworkReply* reply);

  int getBlocksStored() const { return blocksStored.load(); }

 signals:
  void blockIsReady();

 public slots:
  // Sends every queued block in one request.
  void downloadRequestTimerTimeout();

 private:
  QNetworkAccessManager& network;
  BlockStoreIO& store;
  QUrl service_;
  std::mutex blocksMutex;
  std::map<BlockKey, std::unique_ptr<Block>> blocks;
  std::mutex queueMutex;
  std::deque<Block*> queue;
  QTimer requestTimer;
  std::atomic<int> blocksStored{0};
};

// Ties one network reply to the blocks it carries; deletes itself once the answer is stored
// and schedules the reply for deletion. A child of the manager, so it never outlives it.
class BlocksDownloadRequest : public QObject {
  Q_OBJECT
 public:
  BlocksDownloadRequest(BlockDownloadManager* manager, std::vector<Block*> blocks, QNetworkReply* reply);
  ~BlocksDownloadRequest() override;
 private slots:
  void finished();

 private:
  BlockDownloadManager* manager;
  std::vector<Block*> blocks;
  QPointer<QNetworkReply> reply;
};
