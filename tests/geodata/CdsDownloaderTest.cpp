// Following a retrieval job of a climate data store against a loopback stand-in: polling,
// the results document's three forms, the download, the token kept to the service, and every
// way a run can fail without touching an earlier result file or ending the program.
#include "geodata/CdsDownloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "CdsStandIn.h"

namespace {

using cdstest::Answer;
using cdstest::status;

class CdsDownload : public ::testing::Test {
 protected:
  QString output() const { return dir.path() + "/era5.grib"; }
  // Runs a job from its submission to its end; the `finished` arguments.
  std::pair<bool, QString> run(const QString& base = QString(), const QString& path = QString()) {
    CdsDownloader d(base.isEmpty() ? cds.api() : base, QString::fromLatin1(cds.token), path.isEmpty() ? output() : path);
    d.setPollIntervalMs(50);
    QSignalSpy done(&d, &CdsDownloader::finished);
    QNetworkRequest submit{QUrl(cds.submissionUrl())};
    submit.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    d.followSubmission(d.networkManager()->post(submit, QByteArray("{\"inputs\":{}}")));
    if (!done.wait(10000)) return {false, "no end"};
    QTest::qWait(20);  // nothing further happens after the end
    EXPECT_EQ(done.size(), 1);
    return {done[0][0].toBool(), done[0][1].toString()};
  }
  void writeEarlier() {
    QFile f(output());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier result");
  }
  QByteArray written() const {
    QFile f(output());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
  }

  cdstest::CdsStandIn cds;
  QTemporaryDir dir;
  tiletest::LogCapture log;
};

TEST_F(CdsDownload, PollsUntilSuccessfulThenFetchesTheResultsAndSavesTheFile) {
  writeEarlier();
  const auto [ok, message] = run();
  EXPECT_TRUE(ok) << message.toStdString();
  EXPECT_EQ(message, "Saved: " + output());
  EXPECT_EQ(written(), cds.file);
  EXPECT_EQ(cds.requests(cds.jobPath), 3);
  EXPECT_TRUE(log.all().contains("Saved: " + output()));
  EXPECT_TRUE(log.all().contains("Job submitted: " + cds.base() + cds.jobPath));
  // The token goes with every status and results request, never with the download, and is
  // never logged; neither is the download link's signature.
  EXPECT_EQ(cds.withToken(cds.jobPath), 3);
  EXPECT_EQ(cds.withToken(cds.jobPath + "/results"), 1);
  EXPECT_EQ(cds.requests("/download/abc"), 1);
  EXPECT_EQ(cds.withToken("/download/abc"), 0);
  EXPECT_FALSE(log.all().contains(QString::fromLatin1(cds.token)));
  EXPECT_FALSE(log.all().contains("presigned"));
  // The first status request waits one interval after the submission.
  const qint64 submitted = cds.times.at("/api/retrieve/v1/processes/reanalysis-era5-single-levels/execution")[0];
  EXPECT_GE(cds.times.at(cds.jobPath)[0] - submitted, 45);
}

TEST_F(CdsDownload, AnythingButTheExactFinalStatusesKeepsPolling) {
  cds.statuses = {status("Successful"), "{\"state\":\"done\"}", status("SUCCESSFUL"), status("successful")};
  EXPECT_TRUE(run().first);
  EXPECT_EQ(cds.requests(cds.jobPath), 4);
  ASSERT_TRUE(QFile::remove(output()));

  const struct {
    QByteArray body;
    QString message;
  } ends[] = {{"[{\"status\":\"successful\"}]", "Invalid JSON in poll response"},
              {"not json", "Invalid JSON in poll response"},
              {status("failed"), "Job failed: {\"status\":\"failed\"}"},
              {"{\"status\":\"error\",\"detail\":\"quota\"}", "Job failed: {\"detail\":\"quota\",\"status\":\"error\"}"},
              {status("dismissed"), "Job dismissed: {\"status\":\"dismissed\"}"}};
  for (const auto& e : ends) {
    cds.statuses = {status("running"), e.body};
    EXPECT_EQ(run(), std::make_pair(false, e.message)) << e.body.toStdString();
  }
  EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(CdsDownload, TheResultsDocumentNamesTheFileInOneOfThreePlaces) {
  const QByteArray file = cds.base().toUtf8() + "/download/f1";
  const struct {
    QByteArray results;
    bool ok;
    QString message;
  } cases[] = {
      {"{\"location\":\"" + file + "\"}", true, "Saved: " + output()},
      {"{\"href\":\"" + file + "\"}", true, "Saved: " + output()},
      {"{\"location\":5,\"href\":\"" + file + "\"}", true, "Saved: " + output()},
      {"{\"location\":\"\",\"href\":\"" + file + "\"}", false,
       "No download URL in results: {\"href\":\"" + file + "\",\"location\":\"\"}"},
      {"{\"asset\":{\"value\":{}}}", false, "No download URL in results: {\"asset\":{\"value\":{}}}"},
      {"<html>busy</html>", false, "No download URL in results: "},
      {"{\"href\":\"file:///etc/passwd\"}", false, "Download failed: not an http or https address: file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    cds.statuses = {status("successful")};
    cds.results = c.results;
    EXPECT_EQ(run(), std::make_pair(c.ok, c.message)) << c.results.toStdString();
  }
}

TEST_F(CdsDownload, TheTokenGoesOnlyToTheConfiguredService) {
  const QString port = QString::number(QUrl(cds.base()).port());
  const struct {
    QString base;
    QByteArray location;
    QString refused;
  } cases[] = {
      // Another host, another port of the same host, and a plain-http base that is no loopback.
      {QString(), "http://cds.example.org/api/retrieve/v1/jobs/j1", "http://cds.example.org/api/retrieve/v1/jobs/j1"},
      {QString(), "http://127.0.0.1:1/jobs/j1?key=1", "http://127.0.0.1:1/jobs/j1"},
      {"http://10.255.255.1:" + port + "/api", "http://10.255.255.1:" + port.toUtf8() + "/jobs/j1",
       "http://10.255.255.1:" + port + "/jobs/j1"},
  };
  for (const auto& c : cases) {
    cds.location = c.location;
    EXPECT_EQ(run(c.base), std::make_pair(false, "Job address outside the service: " + c.refused));
  }
  EXPECT_EQ(cds.server.requests().size(), std::size(cases));  // the submissions only
  // A relative Location is resolved against the submission's address.
  cds.location = "../../jobs/j1";
  EXPECT_TRUE(run().first);
  // A wrong token is refused by the service.
  CdsDownloader wrong(cds.api(), "other", output());
  wrong.setPollIntervalMs(10);
  QSignalSpy done(&wrong, &CdsDownloader::finished);
  wrong.followSubmission(wrong.networkManager()->post(QNetworkRequest(QUrl(cds.submissionUrl())), QByteArray()));
  ASSERT_TRUE(done.wait(5000));
  EXPECT_TRUE(done[0][1].toString().startsWith("HTTP Error: 401")) << done[0][1].toString().toStdString();
}

TEST_F(CdsDownload, FailuresLeaveTheEarlierFileAndTheProgramRunning) {
  Answer redirect{302, "", 0};
  redirect.headers.push_back({"Location", (cds.base() + "/elsewhere").toUtf8()});
  Answer dropped;
  dropped.drop = true;
  Answer cut{200, "GRIB", 0};
  cut.contentLength = 100000;
  cut.contentType = "application/x-grib";
  const struct {
    QString path;
    Answer answer;
    QString message;
  } cases[] = {
      {"/download/abc", Answer{500, "<html>oops</html>", 0}, "HTTP Error: 500"},
      {"/download/abc", cut, "HTTP Error: "},
      {"/download/abc", redirect, "HTTP Error: 302"},
      {cds.jobPath, redirect, "HTTP Error: 302"},
      {cds.jobPath, dropped, "HTTP Error: "},
      {cds.jobPath + "/results", Answer{503, "busy", 0}, "HTTP Error: 503"},
  };
  for (const auto& c : cases) {
    writeEarlier();
    cds.statuses = {status("successful")};
    cds.replaced = {{c.path, c.answer}};
    const auto [ok, message] = run();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.startsWith(c.message)) << c.path.toStdString() << ": " << message.toStdString();
    EXPECT_EQ(written(), "earlier result") << c.path.toStdString();
  }
  EXPECT_EQ(cds.requests("/elsewhere"), 0);  // redirects are not followed

  // A submission answered 3xx with a Location is still a submission.
  cds.replaced.clear();
  cds.submissionStatus = 303;
  EXPECT_TRUE(run().first);
  cds.submissionStatus = 201;

  // A folder that does not exist.
  const QString missing = dir.path() + "/no/such/folder/era5.grib";
  EXPECT_EQ(run(QString(), missing), std::make_pair(false, "Cannot write to " + missing));

  // The program's event loop is never ended by a run: exec() returns the test's own code.
  cds.replaced = {{cds.jobPath, Answer{500, "", 0}}};
  CdsDownloader d(cds.api(), QString::fromLatin1(cds.token), output());
  d.setPollIntervalMs(10);
  QObject::connect(&d, &CdsDownloader::finished, qApp, [] { QTimer::singleShot(100, qApp, [] { qApp->exit(7); }); });
  d.followSubmission(d.networkManager()->post(QNetworkRequest(QUrl(cds.submissionUrl())), QByteArray()));
  QTimer guard;  // ends a run that hangs; gone with the test, so it cannot end a later loop
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, qApp, [] { qApp->exit(9); });
  guard.start(10000);
  EXPECT_EQ(QCoreApplication::exec(), 7);
}

// An error page, or a body cut off by a closed connection that announced no length, is never
// saved over the earlier file: the content type and the size the results document states are
// checked first.
TEST_F(CdsDownload, ForeignOrPartialBodiesAreNotSaved) {
  const QByteArray whole = QByteArray("GRIB") + QByteArray(102400, '\x07') + "7777";
  const QByteArray href = cds.base().toUtf8() + "/download/abc";
  const auto results = [&](qint64 size) {
    return "{\"asset\":{\"value\":{\"file:size\":" + QByteArray::number(size) + ",\"href\":\"" + href + "\"}}}";
  };
  const auto grib = [](const QByteArray& body, bool noLength) {
    Answer a{200, body, 0};
    a.contentType = "application/x-grib";
    a.noLength = noLength;
    return a;
  };
  Answer html{200, "<html><body>Please log in to continue.</body></html>\n", 0};
  html.contentType = "text/html; charset=utf-8";
  Answer json = grib("{\"detail\":\"expired\"}", false);
  json.contentType = "application/json";
  const struct {
    const char* name;
    Answer answer;
    qint64 statedSize;
    QString message;
  } cases[] = {
      {"html page", html, -1, "Download failed: the server answered with text/html, not a data file"},
      {"json error", json, -1, "Download failed: the server answered with application/json, not a data file"},
      {"cut off without a length", grib(whole.left(5000), true), whole.size(),
       "Download failed: received 5000 of the 102408 bytes the results document states"},
      {"longer than stated", grib(whole, true), 100, "Download failed: more than the 100 bytes the results document states"},
  };
  for (const auto& c : cases) {
    writeEarlier();
    cds.statuses = {status("successful")};
    cds.results = c.statedSize >= 0 ? results(c.statedSize) : "{\"href\":\"" + href + "\"}";
    cds.replaced = {{"/download/abc", c.answer}};
    EXPECT_EQ(run(), std::make_pair(false, c.message)) << c.name;
    EXPECT_EQ(written(), "earlier result") << c.name;
    EXPECT_FALSE(log.all().contains("Saved:")) << c.name;
  }

  // The whole body without a length header, of the stated size, is the file.
  cds.results = results(whole.size());
  cds.replaced = {{"/download/abc", grib(whole, true)}};
  EXPECT_TRUE(run().first);
  EXPECT_EQ(written(), whole);
}

// A job that never reaches a final status ends at its time-out; the user can cancel, and a
// downloader destroyed before the end still tells its end once.
TEST_F(CdsDownload, TimeOutCancelAndDestructionEndTheJob) {
  cds.statuses = {status("running")};
  // No poll after the end: a poll already on its way when the job ended may still arrive, so
  // the count is taken once that one is in, and a poller still running at 20 ms would add
  // several more over the next 200 ms.
  const auto expectNoFurtherPolls = [this] {
    QTest::qWait(50);
    const int polls = cds.requests(cds.jobPath);
    QTest::qWait(200);
    EXPECT_EQ(cds.requests(cds.jobPath), polls);
  };
  {
    CdsDownloader d(cds.api(), QString::fromLatin1(cds.token), output());
    d.setPollIntervalMs(20);
    d.setJobTimeoutMs(400);
    QSignalSpy done(&d, &CdsDownloader::finished);
    d.followSubmission(d.networkManager()->post(QNetworkRequest(QUrl(cds.submissionUrl())), QByteArray()));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done[0][0].toBool(), false);
    EXPECT_EQ(done[0][1].toString(), "Job timed out after 0.4 s");
    expectNoFurtherPolls();
    EXPECT_EQ(done.size(), 1);
  }
  {
    CdsDownloader d(cds.api(), QString::fromLatin1(cds.token), output());
    d.setPollIntervalMs(20);
    QSignalSpy done(&d, &CdsDownloader::finished);
    d.followSubmission(d.networkManager()->post(QNetworkRequest(QUrl(cds.submissionUrl())), QByteArray()));
    QTimer::singleShot(200, &d, &CdsDownloader::cancel);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done[0][1].toString(), "Download cancelled");
    expectNoFurtherPolls();
    EXPECT_EQ(done.size(), 1);
  }
  std::vector<std::pair<bool, QString>> ends;
  {
    auto d = std::make_unique<CdsDownloader>(cds.api(), QString::fromLatin1(cds.token), output());
    d->setPollIntervalMs(20);
    QObject::connect(d.get(), &CdsDownloader::finished, [&ends](bool ok, const QString& m) { ends.push_back({ok, m}); });
    d->followSubmission(d->networkManager()->post(QNetworkRequest(QUrl(cds.submissionUrl())), QByteArray()));
    QTest::qWait(100);
    d.reset();
  }
  EXPECT_EQ(ends, (std::vector<std::pair<bool, QString>>{{false, "Download cancelled"}}));
  EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(CdsDownload, RepliesOfOtherManagersChangeNothing) {
  CdsDownloader d(cds.api(), QString::fromLatin1(cds.token), output());
  d.setPollIntervalMs(10000);
  QSignalSpy done(&d, &CdsDownloader::finished);
  d.followSubmission(d.networkManager()->post(QNetworkRequest(QUrl(cds.submissionUrl())), QByteArray()));
  QNetworkAccessManager other;
  QNetworkReply* stray = other.get(QNetworkRequest(QUrl(cds.base() + "/download/abc")));
  QSignalSpy strayDone(stray, &QNetworkReply::finished);
  ASSERT_TRUE(strayDone.wait(5000));
  QTest::qWait(50);
  EXPECT_TRUE(done.isEmpty());
  EXPECT_FALSE(QFile::exists(output()));
  EXPECT_FALSE(d.jobAddress().isEmpty());  // the submission was followed meanwhile
  stray->deleteLater();
}

}  // namespace
