/*
 * Keeps one record per requested block key and lets callers on any thread ask for blocks while the
 * GUI thread fetches the missing ones. getBlock checks the store and queues new blocks, the timer
 * drains the queue into one POST, and a self-deleting request object hands each reply to
 * blocksDownloadFinished, which writes it into the store and signals.
 */
#include "map/BlockDownloadManager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <iostream>

#include "map/BlockStore.h"

const QUrl BlockDownloadManager::DEFAULT_SERVICE(QStringLiteral("https://www.pendrova.org"));
const QString BlockDownloadManager::REQUEST_PATH = QStringLiteral("/products/pendrova/prod/service/rest/requestBlocks");

namespace {
// Stores the answer of `blocks` into the store; false, with nothing stored, when the answer
// failed or has the wrong size.
bool storeAnswer(BlockStoreIO& store, std::vector<Block*> const& blocks, QNetworkReply* reply) {
  auto fail = [&] {
    for (Block* b : blocks) b->state.store(Block::Failed);
    return false;
  };
  if (reply->error() != QNetworkReply::NoError) {
    qDebug() << "Error in" << reply->url() << ":" << reply->errorString();
    return fail();
  }
  const QByteArray blockData = reply->readAll();
  // The answer must hold exactly one block per request, e.g. 12288 bytes for 3 blocks of 4096; the
  // qint64 product does not overflow int.
  if (blockData.size() != qint64(blocks.size()) * blockstore::BLOCK_BYTES) {
    qWarning() << "blockData.size() != blocks.size() * 4096" << "(" << blockData.size() << "bytes for"
               << blocks.size() << "blocks from" << reply->url() << ")";
    return fail();
  }
  size_t i = 0;
  // A store error marks the current block and all after it failed while earlier ones stay Ready;
  // the function still returns true, so the caller counts and signals the whole list.
  try {
    for (; i < blocks.size(); ++i) {
      Block* b = blocks[i];
      store.putBlock(b->varDefIndex, b->bx, b->by, b->timeIndex,
                     blockData.constData() + int64_t(i) * blockstore::BLOCK_BYTES);
      b->state.store(Block::Ready);
    }
  } catch (std::exception const& e) {
    qWarning() << "storing downloaded blocks failed:" << e.what();
    for (; i < blocks.size(); ++i) blocks[i]->state.store(Block::Failed);
  }
  return true;
}
}  // namespace

BlockDownloadManager::BlockDownloadManager(QNetworkAccessManager& network, BlockStoreIO& store, QUrl service,
                                           int requestIntervalMs)
    : network(network), store(store), service_(std::move(service)) {
  connect(&requestTimer, &QTimer::timeout, this, &BlockDownloadManager::downloadRequestTimerTimeout);
  requestTimer.start(requestIntervalMs);
}

BlockDownloadManager::~BlockDownloadManager() = default;

Block* BlockDownloadManager::getBlock(short varDefIndex, short bx, short by, int timeIndex) {
  std::lock_guard<std::mutex> lock(blocksMutex);
  // operator[] makes an empty slot on first use; the unique_ptr keeps the record's address fixed
  // for callers holding it.
  std::unique_ptr<Block>& slot = blocks[BlockKey{varDefIndex, bx, by, timeIndex}];
  if (!slot) {
    slot = std::make_unique<Block>();
    slot->varDefIndex = varDefIndex;
    slot->bx = bx;
    slot->by = by;
    slot->timeIndex = timeIndex;
  }
  Block* b = slot.get();
  // Queued and Failed records are only rechecked against the store, never queued again; only New
  // ones are submitted.
  if (b->state.load() != Block::Ready) {
    if (store.blockExists(varDefIndex, bx, by, timeIndex))
      b->state.store(Block::Ready);
    else if (b->state.load() == Block::New)
      submitBlockDownload(b);
  }
  return b;
}

void BlockDownloadManager::submitBlockDownload(Block* block) {
  block->state.store(Block::Queued);
  // Runs under blocksMutex when called from getBlock, so the lock order is blocks then queue; the
  // timer slot takes only the queue lock.
  std::lock_guard<std::mutex> lock(queueMutex);
  queue.push_back(block);
}

void BlockDownloadManager::downloadRequestTimerTimeout() {
  std::lock_guard<std::mutex> lock(queueMutex);
  // Blocks queued while this runs wait for the lock and go into the next interval's request.
  std::vector<Block*> list(queue.begin(), queue.end());
  queue.clear();
  if (list.empty()) return;
  std::cerr << " queue size: " << list.size() << std::endl;
  QJsonArray requests;
  // storeAnswer cuts the answer into blocks in this same order.
  for (Block const* b : list)
    requests.append(QJsonObject{{QStringLiteral("varDefIndex"), int(b->varDefIndex)},
                                {QStringLiteral("bx"), int(b->bx)},
                                {QStringLiteral("by"), int(b->by)},
                                {QStringLiteral("timeIndex"), int(b->timeIndex)}});
  const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("requests"), requests}}).toJson();
  std::cerr << "json size: " << body.size() << std::endl;

  QUrl url = service_;
  // The request path is appended to any path the service URL already has.
  url.setPath(url.path() + REQUEST_PATH);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setRawHeader("Accept-Encoding", "application/octet-stream");
  QNetworkReply* reply = network.post(request, body);
  // Parented to the manager; it handles the reply and deletes itself once the answer is stored.
  new BlocksDownloadRequest(this, std::move(list), reply);
}

void BlockDownloadManager::blocksDownloadFinished(std::vector<Block*> const& list, QNetworkReply* reply) {
  if (!storeAnswer(store, list, reply)) return;
  blocksStored.fetch_add(int(list.size()));
  // Emitted only when the answer had no request error and the right size.
  emit blockIsReady();
}

// ---------------------------------------------------------------------------------------

BlocksDownloadRequest::BlocksDownloadRequest(BlockDownloadManager* manager, std::vector<Block*> blocks,
                                             QNetworkReply* reply)
    : QObject(manager), manager(manager), blocks(std::move(blocks)), reply(reply) {
  connect(reply, &QNetworkReply::finished, this, &BlocksDownloadRequest::finished);
}

BlocksDownloadRequest::~BlocksDownloadRequest() {
  // QPointer is null when the reply was already destroyed, so it is not deleted twice.
  if (reply) reply->deleteLater();
}

void BlocksDownloadRequest::finished() {
  manager->blocksDownloadFinished(blocks, reply);
  deleteLater();
}
