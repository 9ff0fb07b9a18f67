// The version check against a small HTTP server of the test's own on 127.0.0.1: request
// address and headers, answers with newer, equal and older versions, malformed answers,
// retries on a failing or hanging server; plus version comparison and the update message.
#include "app/buildconstants.h"
#include "app/lifecycleclient.h"

#include <QDate>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const char* const TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char* const TOKEN_CHECKSUM = "27ab7d96af21d61080158a2aec91d2d8ba09a3aca1dd052b005a00fb07c49eaf";

// Answers every request with one fixed response, or never (hang); records what it got.
class TestHttpServer : public QObject {
 public:
  struct Request {
    QByteArray requestLine;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
  };

  explicit TestHttpServer(QByteArray response) : response_(std::move(response)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
      }
    });
    if (!server_.listen(QHostAddress::LocalHost, 0))
      ADD_FAILURE() << "cannot listen";
  }

  static QByteArray json(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  static QByteArray status500() {
    return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  static QByteArray hang() { return QByteArray(); }

  QString baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/products/pendrova/prod/lifecycle/").arg(server_.serverPort());
  }
  const std::vector<Request>& requests() const { return requests_; }

 private:
  void onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
      return;
    Request r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    r.requestLine = lines.value(0).trimmed();
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0)
        r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    requests_.push_back(r);
    buffer.clear();
    if (response_.isEmpty())
      return;  // hang: keep the connection open, say nothing
    socket->write(response_);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QByteArray response_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  std::vector<Request> requests_;
};

class LifeCycleClientTest : public ::testing::Test {
 protected:
  LifeCycleClientTest() { nam.setProxy(QNetworkProxy::NoProxy); }

  std::unique_ptr<LifeCycleClient> makeClient(const QString& base, const QString& credentials = QString()) {
    auto c = std::make_unique<LifeCycleClient>(nam, "v1.2.3-beta.2+g1234", base, TOKEN, credentials, "id%2", "two");
    c->setBuildFlavor("targz/amd64");
    return c;
  }

  // Waits until the network access manager has finished `count` replies in all; the
  // client's handling of a reply runs within the same emission, so it is done as well.
  static bool waitFinished(QSignalSpy& spy, int count) {
    while (spy.count() < count)
      if (!spy.wait(20000))
        return false;
    return true;
  }

  QNetworkAccessManager nam;
};

TEST(LifeCycleVersionTest, ParsesAndRebuildsVersionTexts) {
  struct Case {
    const char* text;
    const char* rebuilt;
  };
  const Case cases[] = {
      {"v15.0.0-build.424.1+g3476294", "v15.0.0-build.424.1+g3476294"},
      {"15.0.0", "v15.0.0"},
      {"v1.2.3-a..b", "v1.2.3-a..b"},  // empty identifiers stay
      {"v1.2", "v0.0.0"},
      {"version 1.2.3", "v0.0.0"},
      {"", "v0.0.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LifeCycleClient::Version::parse(c.text).toString(), QString(c.rebuilt)) << c.text;
  EXPECT_EQ(LifeCycleClient::Version::parse("v1.2.3-a..b").preRelease, (QStringList{"a", "", "b"}));
}

TEST(LifeCycleVersionTest, BuildConstantsHaveTheFormTheCheckSends) {
  const QString version = QString::fromLatin1(PENDROVA_VERSION_TEXT);
  EXPECT_EQ(LifeCycleClient::Version::parse(version).toString(), version);
  EXPECT_NE(version, QString("v0.0.0"));
  EXPECT_TRUE(QDate::fromString(QString::fromLatin1(PENDROVA_BUILD_DATE), "yyyy-MM-dd").isValid());
}

TEST(LifeCycleVersionTest, ComparesLikeSemanticVersions) {
  struct Case {
    const char* running;
    const char* service;
    bool newer;
  };
  const Case cases[] = {
      {"v15.0.0-build.424.1+g3476294", "v15.0.0", true},  // release beats its pre-release
      {"v15.0.0-build.424.1+g3476294", "v15.0.0-build.424.2", true},
      {"v15.0.0-build.424.1+g3476294", "v15.0.0-build.424", false},  // fewer identifiers
      {"v15.0.0-build.424.1+g3476294", "v14.9.9", false},
      {"v15.0.0-build.424.1+g3476294", "15.0.1", true},  // no leading "v"
      {"v15.0.0", "not a version", false},             // reads as 0.0.0
      {"v15.0.0", "v15.0.0", false},
      {"v15.0.0", "v15.0.0-rc.1", false},
      {"v15.0.0", "v15.1.0", true},
      {"v15.2.0", "v15.1.9", false},
      {"v1.0.0-9", "v1.0.0-10", true},   // numeric identifiers compare as numbers
      {"v1.0.0-b9", "v1.0.0-b10", false},  // others as text: b9 > b10
      {"v1.0.0-b10", "v1.0.0-b9", true},
      {"v1.0.0-rc", "v1.0.0-rc.1", true},
      {"v1.0.0+a", "v1.0.0+b", false},  // build identifiers never count
  };
  for (const Case& c : cases)
    EXPECT_EQ(LifeCycleClient::isNewer(LifeCycleClient::Version::parse(c.running),
                                       LifeCycleClient::Version::parse(c.service)),
              c.newer)
        << c.running << " vs " << c.service;
}

TEST(LifeCycleVersionTest, RequestAddressAndBuildFlavor) {
  EXPECT_EQ(LifeCycleClient::checkVersionUrl("https://h.example/p/", "targz/amd64").toString(),
            QString("https://h.example/p/versions/current/Linux?flavor=targz/amd64"));
  EXPECT_EQ(LifeCycleClient::checkVersionUrl("https://h.example/p/", "").toString(),
            QString("https://h.example/p/versions/current/Linux"));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString conf = dir.filePath("build.conf");
  EXPECT_EQ(LifeCycleClient::loadBuildFlavor(conf), QString("targz/amd64"));  // no file
  QFile f(conf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[build]\nflavor=deb/arm64\n");
  f.close();
  EXPECT_EQ(LifeCycleClient::loadBuildFlavor(conf), QString("deb/arm64"));
}

TEST(LifeCycleVersionTest, UpdateMessageEscapesTextAndLinksOnlyWebAddresses) {
  const QUrl site("https://www.pendrova.org/");
  const QString ok = LifeCycleClient::updateMessageHtml("v2.0.0", QUrl("https://dl.example/p?a=1&b=2"), site);
  EXPECT_TRUE(ok.startsWith("<html><body>A new version of Pendrova has been released! Version <b>v2.0.0</b>"));
  EXPECT_TRUE(ok.contains("<a href=\"https://www.pendrova.org/\">www.pendrova.org</a>"));
  EXPECT_TRUE(ok.contains("You can download this version using the link:<br/>"
                          "<a href=\"https://dl.example/p?a=1&amp;b=2\">https://dl.example/p?a=1&amp;b=2</a>"));
  EXPECT_TRUE(ok.endsWith("</body></html>"));

  const QString hostile =
      LifeCycleClient::updateMessageHtml("<img src=x onerror=y>", QUrl("javascript:alert(1)"), site);
  EXPECT_TRUE(hostile.contains("<b>&lt;img src=x onerror=y&gt;</b>"));
  EXPECT_FALSE(hostile.contains("javascript"));
  EXPECT_FALSE(hostile.contains("You can download"));

  const QString quoted = LifeCycleClient::updateMessageHtml("v2", QUrl("http://x.example/a\"onclick=\"b"), site);
  EXPECT_FALSE(quoted.contains("\"onclick"));
}

TEST_F(LifeCycleClientTest, NewerVersionIsAnnouncedWithTheRequestThePartAsksFor) {
  TestHttpServer server(TestHttpServer::json(
      R"({"current-version":"v1.3.0","download-url":"https://dl.example/p.tgz","changelog-url":"https://dl.example/log"})"));
  auto client = makeClient(server.baseUrl());
  QSignalSpy update(client.get(), &LifeCycleClient::updateAvailable);
  QSignalSpy finished(&nam, &QNetworkAccessManager::finished);
  client->checkVersion();
  ASSERT_TRUE(waitFinished(finished, 1));

  ASSERT_EQ(update.count(), 1);
  EXPECT_EQ(update[0][0].toString(), QString("v1.3.0"));
  EXPECT_EQ(update[0][1].toUrl(), QUrl("https://dl.example/p.tgz"));
  EXPECT_EQ(update[0][2].toUrl(), QUrl("https://dl.example/log"));

  ASSERT_EQ(server.requests().size(), 1u);
  const auto& r = server.requests()[0];
  EXPECT_EQ(r.requestLine,
            QByteArray("GET /products/pendrova/prod/lifecycle/versions/current/Linux?flavor=targz/amd64 HTTP/1.1"));
  EXPECT_EQ(r.headers.value("x-checksum"), QByteArray(TOKEN_CHECKSUM));
  // One-pass filling: the "%2" inside a value stays as it is.
  EXPECT_EQ(r.headers.value("user-agent"), QByteArray("Pendrova/v1.2.3-beta.2+g1234 (Linux) id%2/two"));
  EXPECT_FALSE(r.headers.contains("authorization"));
}

TEST_F(LifeCycleClientTest, CredentialsGoOutAsBasicAuthorisation) {
  TestHttpServer server(TestHttpServer::json(R"({"current-version":"v1.0.0"})"));
  auto client = makeClient(server.baseUrl(), "user:pw");
  QSignalSpy finished(&nam, &QNetworkAccessManager::finished);
  client->checkVersion();
  ASSERT_TRUE(waitFinished(finished, 1));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].headers.value("authorization"), QByteArray("Basic dXNlcjpwdw=="));
}

TEST_F(LifeCycleClientTest, AnswersThatAreNotNewerOrNotUsableEndTheCheckQuietly) {
  const char* bodies[] = {
      R"({"current-version":"v1.2.3-beta.2","download-url":"https://d","changelog-url":"https://c"})",  // equal
      R"({"current-version":"v1.2.3-beta.1","download-url":"https://d","changelog-url":"https://c"})",  // older
      R"({"current-version":"v9.0.0","download-url":"https://d"})",  // a key missing
      R"({"current-version": "v9.0.0", )",                           // malformed JSON
      R"(["v9.0.0"])",                                               // not an object
  };
  for (const char* body : bodies) {
    TestHttpServer server(TestHttpServer::json(body));
    auto client = makeClient(server.baseUrl());
    QSignalSpy update(client.get(), &LifeCycleClient::updateAvailable);
    QSignalSpy finished(&nam, &QNetworkAccessManager::finished);
    client->checkVersion();
    ASSERT_TRUE(waitFinished(finished, 1)) << body;
    EXPECT_EQ(update.count(), 0) << body;
    EXPECT_EQ(server.requests().size(), 1u) << body;  // no retry after an answer
    EXPECT_EQ(client->attemptNumber(), 2) << body;
  }
}

TEST_F(LifeCycleClientTest, FailingOrHangingServerGetsFourAttemptsThenSilence) {
  for (const QByteArray& response : {TestHttpServer::status500(), TestHttpServer::hang()}) {
    TestHttpServer server(response);
    auto client = makeClient(server.baseUrl());
    // A hanging server fails by the inactivity time-outs (25, 100, 225 and 400 ms); one that
    // answers 500 by its answers alone: its time-outs are far beyond any wait, so a loaded
    // machine cannot turn an answer into a time-out (3 requests seen instead of 4).
    client->setTimeoutUnitMs(response.isEmpty() ? 25 : 60000);
    QSignalSpy update(client.get(), &LifeCycleClient::updateAvailable);
    QSignalSpy finished(&nam, &QNetworkAccessManager::finished);
    client->checkVersion();
    ASSERT_TRUE(waitFinished(finished, 4));
    EXPECT_EQ(client->attemptNumber(), LifeCycleClient::MAX_ATTEMPTS + 1);
    EXPECT_EQ(update.count(), 0);
    // The fourth failure started no further request: only the finished handlers are left,
    // and they delete themselves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(client->findChildren<ReplyHandler*>().isEmpty());
    EXPECT_EQ(finished.count(), 4);
    if (!response.isEmpty())
      EXPECT_EQ(server.requests().size(), 4u);
    else  // a request aborted very early may not have reached the server
      EXPECT_LE(server.requests().size(), 4u);

    // A new check starts over at the first attempt.
    client->checkVersion();
    EXPECT_EQ(client->attemptNumber(), 2);
    ASSERT_TRUE(waitFinished(finished, 8));
  }
}

}  // namespace
