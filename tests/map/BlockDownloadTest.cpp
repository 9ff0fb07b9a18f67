// The block download manager against a loopback block service: queued blocks travel in one
// POST, answers are appended to a real store, and bad answers store nothing.
#include "map/BlockDownloadManager.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "WindTestSupport.h"

using namespace windtest;

namespace {

// Answers every POST with what `answer` makes of the request's JSON body.
class BlockServiceStandIn : public QObject {
 public:
  // One complete request as parsed off the socket, kept so the tests can check the path, the
  // headers and the JSON body that the manager sent.
  struct Request {
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
  };
  // Called once for each complete request with the "requests" array of its body. It returns the
  // status code and the raw response body. It must be set before any request arrives, because the
  // handler calls it without a check.
  std::function<QPair<int, QByteArray>(QJsonArray const& requests)> answer;
  // Every complete request in arrival order. The tests compare its size before and after a step to
  // tell whether a POST went out.
  std::vector<Request> requests;

  BlockServiceStandIn() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // Drains all pending connections on each signal. Parenting each socket to the service
      // deletes it together with the service.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // The buffer is shared with the read handler and collects partial reads, because one
        // request can arrive over several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
          *buffer += socket->readAll();
          // The headers end at the first blank line. Until that line has arrived, the handler
          // returns and waits for more bytes.
          const int end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          Request r;
          const QList<QByteArray> lines = buffer->left(end).split('\n');
          // The path is the second space-separated word of the request line, so "POST /a HTTP/1.1"
          // gives "/a". The lines are split on '\n', so each header is trimmed to drop its
          // trailing '\r'.
          r.path = lines.value(0).split(' ').value(1);
          for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
          }
          // Without a Content-Length header the length is 0, so the request is complete at once.
          // With the end of the headers at 100 and a length of 50, the handler waits for 154
          // bytes.
          const int length = r.headers.value("content-length").toInt();
          if (buffer->size() < end + 4 + length) return;
          r.body = buffer->mid(end + 4, length);
          // Clearing the buffer stops the bytes of this request from being parsed again.
          buffer->clear();
          requests.push_back(r);
          // A body that is not JSON gives an empty array, and the answer function receives that
          // array.
          const auto a = answer(QJsonDocument::fromJson(r.body).object().value("requests").toArray());
          socket->write("HTTP/1.1 " + QByteArray::number(a.first) + (a.first == 200 ? " OK" : " Error") +
                        "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        QByteArray::number(a.second.size()) + "\r\nConnection: close\r\n\r\n" + a.second);
          // Together with "Connection: close", disconnecting lets the client treat the end of the
          // connection as the end of the body.
          socket->disconnectFromHost();
        });
      }
    });
    // Port 0 lets the system choose a free port, which base() reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "cannot listen";
  }
  QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

 private:
  QTcpServer server_;
};

// The block of a key as the stand-in serves it: every value is bx + 100 by + 10000 timeIndex.
float valueOf(QJsonObject const& r) {
  // For bx 3, by 2 and timeIndex 7 this gives 3 + 200 + 70000 = 70203, the value the first test
  // reads back from the store.
  return float(r.value("bx").toInt() + 100 * r.value("by").toInt() + 10000 * r.value("timeIndex").toInt());
}
// Answers with one constant block per requested key, concatenated in request order, and status
// 200.
QPair<int, QByteArray> serveAll(QJsonArray const& requests) {
  QByteArray out;
  for (auto const& r : requests) out += constantBlock(valueOf(r.toObject()));
  return {200, out};
}

// The manager is declared last, so it is destroyed first, before the service, network and store
// that were handed to its constructor.
struct DownloadRig {
  StoreDir dir;
  BlockServiceStandIn service;
  QNetworkAccessManager network;
  std::unique_ptr<BlockStoreIO> store;
  std::unique_ptr<BlockDownloadManager> manager;

  DownloadRig() {
    network.setProxy(QNetworkProxy::NoProxy);
    service.answer = serveAll;
    // Opened with truncation, so every rig starts from an empty store.
    store = std::make_unique<BlockStoreIO>(dir.index(), dir.data(), true);
    // A long interval: the tests send by calling the timer's slot.
    manager = std::make_unique<BlockDownloadManager>(network, *store, service.base(), 3600000);
  }
  // The spy is created before the send so that an early blockIsReady is not missed. The method
  // returns false if no new request is recorded within 10 s, or if no blockIsReady signal comes
  // within 10 s after that.
  bool sendAndWait() {
    QSignalSpy ready(manager.get(), &BlockDownloadManager::blockIsReady);
    const size_t before = service.requests.size();
    manager->downloadRequestTimerTimeout();
    // The size check covers a request that was already recorded during the call itself.
    if (service.requests.size() == before && !QTest::qWaitFor([&] { return service.requests.size() > before; }, 10000))
      return false;
    return ready.wait(10000);
  }
};

TEST(BlockDownloadTest, QueuedBlocksTravelInOnePostAndAreStored) {
  DownloadRig rig;
  Block* a = rig.manager->getBlock(1, 3, 2, 7);
  Block* b = rig.manager->getBlock(2, 0, 0, 7);
  Block* c = rig.manager->getBlock(1, 14, 7, 0);
  // Asking again queues nothing new.
  EXPECT_EQ(rig.manager->getBlock(1, 3, 2, 7), a);
  // getBlock returns at once with a queued block; the download happens only when the send step
  // runs.
  EXPECT_EQ(a->state.load(), Block::Queued);
  ASSERT_TRUE(rig.sendAndWait());

  // All three keys travel in a single POST.
  ASSERT_EQ(rig.service.requests.size(), 1u);
  auto const& r = rig.service.requests[0];
  EXPECT_EQ(r.path, "/products/pendrova/prod/service/rest/requestBlocks");
  EXPECT_EQ(r.headers.value("content-type"), "application/json");
  EXPECT_EQ(r.headers.value("accept-encoding"), "application/octet-stream");
  // The list keeps the order in which getBlock was called.
  const QJsonArray list = QJsonDocument::fromJson(r.body).object().value("requests").toArray();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].toObject(), (QJsonObject{{"varDefIndex", 1}, {"bx", 3}, {"by", 2}, {"timeIndex", 7}}));
  EXPECT_EQ(list[1].toObject().value("varDefIndex").toInt(), 2);
  EXPECT_EQ(list[2].toObject().value("bx").toInt(), 14);

  for (Block* x : {a, b, c}) EXPECT_EQ(x->state.load(), Block::Ready);
  EXPECT_EQ(rig.manager->getBlocksStored(), 3);
  // 3 + 100·2 + 10000·7.
  EXPECT_EQ(blockstore::blockValue(rig.store->getBlockData(1, 3, 2, 7), 0, 0), 3 + 200 + 70000.f);
  // 14 + 100·7 + 10000·0. The block is constant, so the corner cell 31, 31 holds the same value as
  // every other cell.
  EXPECT_EQ(blockstore::blockValue(rig.store->getBlockData(1, 14, 7, 0), 31, 31), 14 + 700.f);
  // Nothing queued: the next tick sends nothing.
  rig.manager->downloadRequestTimerTimeout();
  // Gives a request that was sent a chance to reach the service before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(rig.service.requests.size(), 1u);
}

TEST(BlockDownloadTest, BlocksTheStoreHoldsAreReadyWithoutARequest) {
  DownloadRig rig;
  // Because the block is already in the store, getBlock finds it there and it never enters the
  // queue.
  rig.store->putBlock(1, 0, 0, 0, constantBlock(5.f).constData());
  Block* held = rig.manager->getBlock(1, 0, 0, 0);
  EXPECT_EQ(held->state.load(), Block::Ready);
  rig.manager->downloadRequestTimerTimeout();
  QCoreApplication::processEvents();
  EXPECT_TRUE(rig.service.requests.empty());
}

TEST(BlockDownloadTest, BadAnswersStoreNothingAndLeaveTheBlocksFailed) {
  struct Case {
    const char* what;
    std::function<QPair<int, QByteArray>(QJsonArray const&)> answer;
  } const cases[] = {
      {"one byte short",
       [](QJsonArray const& r) {
         auto a = serveAll(r);
         // Dropping one byte leaves a body that is not a whole number of blocks.
         a.second.chop(1);
         return a;
       }},
      {"one block too many", [](QJsonArray const& r) { return QPair<int, QByteArray>(200, serveAll(r).second + constantBlock(0)); }},
      {"server error", [](QJsonArray const&) { return QPair<int, QByteArray>(500, QByteArray("broken")); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each case starts with no recorded requests and an empty store.
    DownloadRig rig;
    rig.service.answer = c.answer;
    Block* a = rig.manager->getBlock(1, 0, 0, 0);
    Block* b = rig.manager->getBlock(1, 1, 0, 0);
    rig.manager->downloadRequestTimerTimeout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->state.load() == Block::Failed && b->state.load() == Block::Failed; },
                                10000));
    // The whole answer is rejected. Not even the first, complete block of the short answer is
    // kept.
    EXPECT_EQ(rig.store->blockCount(), 0);
    EXPECT_EQ(rig.manager->getBlocksStored(), 0);
    // Failed for good: asking again does not queue it.
    EXPECT_EQ(rig.manager->getBlock(1, 0, 0, 0)->state.load(), Block::Failed);
    rig.manager->downloadRequestTimerTimeout();
    QCoreApplication::processEvents();
    // The failed keys were not queued again, so the only POST is the first one.
    EXPECT_EQ(rig.service.requests.size(), 1u);
  }
}

TEST(BlockDownloadTest, BlocksAskedForFromAnotherThreadAreQueued) {
  DownloadRig rig;
  std::thread worker([&] {
    // Fifty distinct keys are queued from a thread other than the manager's, and the join finishes
    // before anything is sent.
    for (short bx = 0; bx < 50; ++bx) rig.manager->getBlock(1, bx, 0, 0);
  });
  worker.join();
  ASSERT_TRUE(rig.sendAndWait());
  EXPECT_EQ(rig.store->blockCount(), 50);
  EXPECT_EQ(rig.manager->getBlock(1, 49, 0, 0)->state.load(), Block::Ready);
}

TEST(BlockDownloadTest, RequestTimerSendsOnItsOwn) {
  StoreDir dir;
  BlockServiceStandIn service;
  service.answer = serveAll;
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  BlockStoreIO store(dir.index(), dir.data(), true);
  // A 10 ms interval, so the manager's own timer sends the queue without a manual call.
  BlockDownloadManager manager(network, store, service.base(), 10);
  QSignalSpy ready(&manager, &BlockDownloadManager::blockIsReady);
  manager.getBlock(3, 1, 1, 1);
  ASSERT_TRUE(ready.wait(10000));
  EXPECT_TRUE(store.blockExists(3, 1, 1, 1));
  EXPECT_EQ(BlockDownloadManager::DEFAULT_SERVICE.toString(), "https://www.pendrova.org");
}

}  // namespace
