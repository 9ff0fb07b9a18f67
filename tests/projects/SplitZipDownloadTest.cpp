/*
 * Tests the download of a project split into zip parts. RemoteJsonListing parses and vets a JSON
 * part list. BatchDownloadRunnable fetches the listed parts on the thread pool into a target
 * folder. SplitZipDownload drives a whole run through a temporary folder: it downloads, unpacks,
 * and renames the folder to its final name. Files come from a local FileServerStandIn, whose fault
 * modes and request log show what was fetched, while FullDisk caps how much may be written,
 * ScriptedAsker records message boxes and LogLines captures the log. The SplitZipTest fixture
 * keeps one base folder, server and asker for all runs in a test, so later runs see what earlier
 * ones left behind.
 */
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>

#include "LogLines.h"
#include "ZipFixture.h"
#include "common/FileServerStandIn.h"
#include "common/FullDisk.h"
#include "common/ScriptedAsker.h"
#include "projects/BatchDownloadRunnable.h"
#include "projects/RemoteJsonListing.h"
#include "projects/SplitZipDownload.h"

namespace {

using testenv::FileServerStandIn;

// Writes the entries into a zip inside a temporary folder and returns its bytes; the file is read
// before returning because the folder is removed when d goes out of scope.
QByteArray zipBytes(const std::vector<std::pair<QString, QByteArray>>& entries) {
  QTemporaryDir d;
  const QString p = d.path() + "/z.zip";
  EXPECT_TRUE(ziptest::writeZip(p, entries));
  QFile f(p);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// The same listing parses every body in turn, so each case also checks that the previous case's
// reason is replaced, not carried over.
TEST(RemoteJsonListingTest, ListsAreParsedAndBadEntriesRefuseTheWholeList) {
  RemoteJsonListing l(QUrl("http://127.0.0.1:1/list.json"));
  const struct {
    const char* what;
    QByteArray body;
    bool ok;
    const char* reason;  // what the user is told, its start
  } cases[] = {
      {"empty array", "[]", false, "No remote resources found."},
      {"object", R"({"url":"http://h/a.zip"})", false, "Unexpected json content: "},
      {"html", "<html><body>502 Bad Gateway</body></html>", false, "Failed to parse json listing: "},
      {"nothing", "", false, "Failed to parse json listing: "},
      {"url alone", R"([{"url":"http://h/a.zip"}])", true, ""},
      {"file url", R"([{"url":"file:///tmp/a.zip","size_bytes":1}])", false,
       "Refused part list entry: file:///tmp/a.zip - not an http or https address"},
      {"dot dot", R"([{"url":"http://h/x/..","size_bytes":1}])", false, "Refused part list entry: "},
      {"encoded path", R"([{"url":"http://h/x/file%3A%2F%2F%2Fetc%2Fpasswd","size_bytes":1}])", false,
       "Refused part list entry: "},
      {"hidden", R"([{"url":"http://h/.x.zip","size_bytes":1}])", false,
       "Refused part list entry: http://h/.x.zip - not a plain .zip file name"},
      {"not a zip", R"([{"url":"http://h/x.txt","size_bytes":1}])", false, "Refused part list entry: "},
      {"duplicate", R"([{"url":"http://h/a/p.zip"},{"url":"http://h/b/p.zip"}])", false,
       "Refused part list entry: http://h/b/p.zip - the part is listed twice"},
  };
  // The duplicate case shows parts are matched by file name: p.zip under /a and /b is refused
  // although the addresses differ, and "url alone" shows an entry without sizes is accepted.
  for (const auto& c : cases) {
    EXPECT_EQ(l.parseJsonListing(c.body), c.ok) << c.what;
    if (c.ok)
      EXPECT_TRUE(l.failureReason().isEmpty()) << c.what << ": " << l.failureReason().toStdString();
    else
      EXPECT_TRUE(l.failureReason().startsWith(c.reason)) << c.what << ": " << l.failureReason().toStdString();
  }

  // Entries keep the list's order (c, a, b, not sorted), an unknown key such as extra is ignored,
  // and the sums are 10 + 20 + 30 = 60 and 100 + 200 + 300 = 600.
  ASSERT_TRUE(l.parseJsonListing(R"([{"url":"http://h/c.zip","size_bytes":10,"size_bytes_extracted":100},
      {"url":"https://h/a.zip","size_bytes":20,"size_bytes_extracted":200},
      {"url":"http://h/b.zip","size_bytes":30,"size_bytes_extracted":300,"extra":1}])"));
  EXPECT_EQ(l.getNumberOfResources(), 3);
  EXPECT_EQ(l.getResource(0).fileName(), "c.zip");
  EXPECT_EQ(l.getResource(2).fileName(), "b.zip");
  EXPECT_EQ(l.combinedResourceSize(), 60);
  EXPECT_EQ(l.combinedResourceSizeExtracted(), 600);
}

// Each entry states 9e15, so the running total passes 9223372036854775807 (2^63 - 1) at a known
// entry: 1,025 × 9e15 = 9.225e18 overflows at p1024 while 1,024 × 9e15 = 9.216e18 fits, and with
// both sizes per part 513 × 2 × 9e15 = 9.234e18 overflows at p512 after 512 parts reached
// 9.216e18.
TEST(RemoteJsonListingTest, ListsWhoseSizesAddUpBeyondWhatCanBeCountedAreRefusedNamingTheEntry) {
  // Parts declaring sizes just within what one entry may state; the sums of size_bytes alone,
  // of size_bytes_extracted alone, or of both would wrap around.
  const auto list = [](int parts, const char* key, const char* otherKey = nullptr) {
    // Builds a JSON array of parts p0, p1, ..., with a comma before every entry after the first
    // and each size written in exponent form as 9e15.
    QByteArray b = "[";
    for (int i = 0; i < parts; ++i) {
      b += QString(R"(%1{"url":"http://h/p%2.zip","%3":9e15%4})")
               .arg(i ? "," : "")
               .arg(i)
               .arg(key)
               .arg(otherKey ? QString(R"(,"%1":9e15)").arg(otherKey) : QString())
               .toUtf8();
    }
    return b + "]";
  };
  const struct {
    const char* what;
    QByteArray body;
    const char* refused;  // null: accepted
  } cases[] = {
      {"unpacked sizes of 1,025 parts", list(1025, "size_bytes_extracted"), "p1024.zip"},
      {"part sizes of 1,025 parts", list(1025, "size_bytes"), "p1024.zip"},
      {"both sizes of 513 parts", list(513, "size_bytes", "size_bytes_extracted"), "p512.zip"},
      {"unpacked sizes of 1,024 parts", list(1024, "size_bytes_extracted"), nullptr},
  };
  // A new listing and LogLines for each case, so the refusal found in the log text comes from this
  // parse.
  for (const auto& c : cases) {
    RemoteJsonListing l(QUrl("http://127.0.0.1:1/list.json"));
    projtest::LogLines log;
    const bool ok = l.parseJsonListing(c.body);
    EXPECT_EQ(ok, c.refused == nullptr) << c.what;
    if (c.refused) {
      // The log quotes the address; the message meant for the user does not, and both name the
      // first entry whose size overflows.
      EXPECT_TRUE(log.text().contains(QString("Refused part list entry: \"http://h/%1\"").arg(c.refused)))
          << c.what << ": " << log.text().right(300).toStdString();
      // What the user is told, as the log says it.
      EXPECT_EQ(l.failureReason(),
                QString("Refused part list entry: http://h/%1 - the listed sizes add up beyond 9223372036854775807 bytes")
                    .arg(c.refused))
          << c.what;
      // A refused list keeps none of its entries, not even those that fit before the overflow.
      EXPECT_EQ(l.getNumberOfResources(), 0) << c.what;
    } else {
      // 9e15 is below 2^53, so qint64(9e15) is exact and the expected total
      // 9,216,000,000,000,000,000 has no rounding.
      EXPECT_EQ(l.combinedResourceSizeExtracted(), qint64(1024) * qint64(9e15)) << c.what;
    }
  }
}

// readResources fetches the list over HTTP and then parses it; the stalled server never answers,
// and with 200 passed as the second argument the read returns false rather than waiting on.
TEST(RemoteJsonListingTest, TheRequestIsServedOrTimesOut) {
  FileServerStandIn server;
  server.serve("/list.json", R"([{"url":"http://h/a.zip","size_bytes":5}])");
  RemoteJsonListing ok(server.url("/list.json"));
  EXPECT_TRUE(ok.readResources());
  EXPECT_EQ(ok.combinedResourceSize(), 5);

  server.serve("/stall.json", "[]", FileServerStandIn::Fault::Stall);
  RemoteJsonListing stalled(server.url("/stall.json"), 200);
  EXPECT_FALSE(stalled.readResources());
}

// The first argument counts against the second, or against the third when the second is -1: 512 of
// 1024 is 50, 1023 of 1024 gives 99 because the result is truncated, 50 of the listed 200 is 25,
// and zero totals give 0 instead of dividing by zero.
TEST(BatchDownloadTest, PercentagesCountAgainstTheListedSizeWhenTheTotalIsUnknown) {
  EXPECT_EQ(BatchDownloadRunnable::percentage(512, 1024, 0), 50);
  EXPECT_EQ(BatchDownloadRunnable::percentage(1023, 1024, 0), 99);
  EXPECT_EQ(BatchDownloadRunnable::percentage(50, -1, 200), 25);
  EXPECT_EQ(BatchDownloadRunnable::percentage(50, 0, 0), 0);
}

// Runs the batch download on the pool and waits for its end.
QString runBatch(RemoteJsonListing& listing, const QDir& target, QList<QString>& paths,
                 QStringList* reasons = nullptr) {
  // paths is handed over by pointer and filled by the runnable; the tests read it only after
  // runBatch returns and the pool is done.
  auto* r = new BatchDownloadRunnable(listing, target, &paths, 10000);
  QSignalSpy done(r, &BatchDownloadRunnable::downloadFinished);
  QSignalSpy failed(r, &BatchDownloadRunnable::downloadFailed);
  if (reasons)
    // On the worker's thread; read only after the pool is done.
    QObject::connect(r, &BatchDownloadRunnable::failureReason, r, [reasons](const QString& why) { *reasons << why; },
                     Qt::DirectConnection);
  // Auto-deletion is off so the pool does not destroy r while the spies still watch it; r is
  // deleted below, once waitForDone has let run() return.
  r->setAutoDelete(false);
  QThreadPool::globalInstance()->start(r);
  // Waits at most 100 × 100 ms = 10 s for either signal; a run that emits neither is reported as
  // "timeout".
  for (int i = 0; i < 100 && done.isEmpty() && failed.isEmpty(); ++i) done.wait(100);
  // A signal may come before run() has returned, so the pool is drained before r is deleted and
  // reasons are read.
  QThreadPool::globalInstance()->waitForDone();
  delete r;
  // finished takes precedence over failed; these three strings are what the tests compare.
  return done.isEmpty() ? (failed.isEmpty() ? "timeout" : "failed") : "finished";
}

// Parts are fetched in list order: the 404 for p2 stops the run, so p3 is never requested and only
// p1's path is reported.
TEST(BatchDownloadTest, NotFoundStopsTheRunAndShortBodiesLeaveNoFile) {
  FileServerStandIn server;
  QTemporaryDir dir;
  server.serve("/p1.zip", "11111");
  server.setFault("/p2.zip", FileServerStandIn::Fault::NotFound);
  server.serve("/p3.zip", "33333");
  RemoteJsonListing listing(server.url("/list.json"));
  ASSERT_TRUE(listing.parseJsonListing(QString(R"([{"url":"%1","size_bytes":5},{"url":"%2","size_bytes":5},{"url":"%3","size_bytes":5}])")
                                           .arg(server.url("/p1.zip").toString(), server.url("/p2.zip").toString(),
                                                server.url("/p3.zip").toString())
                                           .toUtf8()));
  QList<QString> paths;
  QStringList reasons;
  EXPECT_EQ(runBatch(listing, QDir(dir.path()), paths, &reasons), "failed");
  EXPECT_EQ(paths, QList<QString>{dir.path() + "/p1.zip"});
  EXPECT_EQ(server.requests, (QStringList{"/p1.zip", "/p2.zip"}));
  // The box names the part, where it came from and why.
  ASSERT_EQ(reasons.size(), 1);
  // The message starts with the part's file name and full address; the server's reason follows the
  // colon.
  EXPECT_TRUE(reasons[0].startsWith("Part p2.zip could not be downloaded from " + server.url("/p2.zip").toString() + ": "))
      << reasons[0].toStdString();
  // Neither the final name nor the .tmp download file is left for the failed part.
  EXPECT_FALSE(QFile::exists(dir.path() + "/p2.zip"));
  EXPECT_FALSE(QFile::exists(dir.path() + "/p2.zip.tmp"));

  // Present with its size: kept without a request. One byte short: no file at all.
  server.requests.clear();
  // ShortBody sends fewer than the listed 5 bytes; the request log then shows p1, already present,
  // was not asked for again.
  server.serve("/p2.zip", "22222", FileServerStandIn::Fault::ShortBody);
  paths.clear();
  reasons.clear();
  EXPECT_EQ(runBatch(listing, QDir(dir.path()), paths, &reasons), "failed");
  ASSERT_EQ(reasons.size(), 1);
  EXPECT_TRUE(reasons[0].startsWith("Part p2.zip ")) << reasons[0].toStdString();
  EXPECT_EQ(server.requests, QStringList{"/p2.zip"});
  EXPECT_FALSE(QFile::exists(dir.path() + "/p2.zip"));
  EXPECT_FALSE(QFile::exists(dir.path() + "/p2.zip.tmp"));

  // Third run: p2 is now whole, so p2 and p3 are fetched, and paths lists all three parts, p1
  // included although it was not downloaded again.
  server.requests.clear();
  server.serve("/p2.zip", "22222");
  paths.clear();
  EXPECT_EQ(runBatch(listing, QDir(dir.path()), paths), "finished");
  EXPECT_EQ(server.requests, (QStringList{"/p2.zip", "/p3.zip"}));
  EXPECT_EQ(paths.size(), 3);
}

// A 300,000-byte part against a FullDisk limit of 100,000: the failed write on the .tmp file is
// reported with the system's text, not as an unknown or cancelled network error.
TEST(BatchDownloadTest, AFullDiskIsReportedWithTheSystemsReason) {
  FileServerStandIn server;
  QTemporaryDir dir;
  server.serveGenerated("/p1.zip", 300000, 'z');
  RemoteJsonListing listing(server.url("/list.json"));
  ASSERT_TRUE(listing.parseJsonListing(
      QString(R"([{"url":"%1","size_bytes":300000}])").arg(server.url("/p1.zip").toString()).toUtf8()));
  projtest::LogLines log;
  QList<QString> paths;
  QStringList reasons;
  // The disk fills up a third of the way into the part: one write is cut short, the next refused.
  {
    testenv::FullDisk full(100000);
    EXPECT_EQ(runBatch(listing, QDir(dir.path()), paths, &reasons), "failed");
  }
  const QString text = log.text();
  EXPECT_TRUE(text.contains("p1.zip.tmp : File too large")) << text.toStdString();
  EXPECT_FALSE(text.contains("Unknown error")) << text.toStdString();
  EXPECT_FALSE(text.contains("OperationCanceledError")) << text.toStdString();
  // The reason handed on is the full path of the .tmp file followed by the system's text.
  EXPECT_EQ(reasons, QStringList{dir.filePath("p1.zip.tmp") + ": File too large"});
  EXPECT_TRUE(paths.isEmpty());
  // Hidden entries are listed too, so any leftover .tmp or partial file would fail this check.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// The server sends 3 MiB for a part listed at 1,000 bytes; the download is cut off for passing the
// listed size, so the reason names the size and the 300,000-byte disk limit is never hit.
TEST(BatchDownloadTest, APartLargerThanListedIsStoppedBeforeItFillsTheDiskAndNamed) {
  FileServerStandIn server;
  QTemporaryDir dir;
  server.serveGenerated("/p1.zip", 3 << 20, 'z');
  RemoteJsonListing listing(server.url("/list.json"));
  ASSERT_TRUE(listing.parseJsonListing(
      QString(R"([{"url":"%1","size_bytes":1000}])").arg(server.url("/p1.zip").toString()).toUtf8()));
  projtest::LogLines log;
  QList<QString> paths;
  QStringList reasons;
  // Room for a tenth of what the server sends: a download that goes on past the listed size
  // fills it.
  {
    testenv::FullDisk full(300000);
    EXPECT_EQ(runBatch(listing, QDir(dir.path()), paths, &reasons), "failed");
  }
  EXPECT_EQ(reasons, QStringList{"Part p1.zip is larger than its listed 1000 bytes; its download was stopped"});
  EXPECT_TRUE(log.text().contains(reasons.value(0))) << log.text().toStdString();
  // No "File too large" in the log shows the stop came before the write limit was reached.
  EXPECT_FALSE(log.text().contains("File too large")) << log.text().toStdString();
  EXPECT_TRUE(paths.isEmpty());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Each test gets its own temporary folder; base_ points at a cloudscenes subfolder that SetUp does
// not create, so tests can check whether a run created it.
class SplitZipTest : public ::testing::Test {
 protected:
  void SetUp() override { base_ = QDir(tmp_.path() + "/cloudscenes"); }
  // Serves three one-entry zips as part0 to part2 under /scene and a list naming them with their
  // real sizes and 100 unpacked bytes each.
  void serveScene(const QString& fault2 = QString()) {
    parts_ = {zipBytes({{"groupings.csv", "id,name\n1,a\n"}}), zipBytes({{"mb-track/a_index.bin", "idx"}}),
              zipBytes({{"mb-tilecache/actions0.data", "act"}})};
    QStringList entries;
    for (int i = 0; i < 3; ++i) {
      const QString path = QString("/scene/part%1.zip").arg(i);
      server_.serve(path, parts_[i]);
      entries << QString(R"({"url":"%1","size_bytes":%2,"size_bytes_extracted":100})")
                     .arg(server_.url(path).toString())
                     .arg(parts_[i].size());
    }
    server_.serve("/scene/list.json", "[" + entries.join(",").toUtf8() + "]");
    (void)fault2;
  }
  // Runs a download and waits for its outcome; -1 when none came, -2 when it threw.
  int runDownload(SplitZipDownload& d) {
    // The spy is attached before run() because the outcome may be emitted during run() itself;
    // only when it was not is the event loop waited on, up to 20 s.
    QSignalSpy spy(&d, &SplitZipDownload::processingComplete);
    try {
      d.run();
    } catch (const SplitZipDownloadException&) {
      return -2;
    }
    if (spy.isEmpty()) spy.wait(20000);
    // The first argument of processingComplete is the status, compared against the SC_ constants.
    return spy.isEmpty() ? -1 : spy.first().first().value<int>();
  }
  // Downloads from make() share the fixture's list URL and record their boxes in asker_; only the
  // id, and with it the folder names id and id.tmp, differs.
  std::unique_ptr<SplitZipDownload> make(const QString& id = "scene1") {
    auto d = std::make_unique<SplitZipDownload>(id, base_, server_.url("/scene/list.json"));
    d->setAsker(&asker_);
    d->setPartTimeout(10000);
    return d;
  }
  QStringList baseEntries() const { return base_.entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

  QTemporaryDir tmp_;
  QDir base_;
  FileServerStandIn server_;
  ScriptedAsker asker_;
  std::vector<QByteArray> parts_;
};

// The final folder decides: it must exist and hold no .zip, and a temporary folder beside it
// changes nothing (the first and third cases are both complete).
TEST_F(SplitZipTest, IsCompleteFollowsTheFolders) {
  const struct {
    bool tmp, fin, zipInFinal, complete;
  } cases[] = {{false, true, false, true}, {false, true, true, false}, {true, true, false, true},
               {true, false, false, false}, {false, false, false, false}};
  for (const auto& c : cases) {
    // The base is rebuilt for each case so folders of the previous case do not carry over.
    base_.removeRecursively();
    QDir().mkpath(base_.path());
    if (c.tmp) base_.mkdir("s.tmp");
    if (c.fin) base_.mkdir("s");
    if (c.zipInFinal) QFile(base_.filePath("s/left.zip")).open(QIODevice::WriteOnly);
    EXPECT_EQ(make("s")->isComplete(), c.complete) << c.tmp << c.fin << c.zipInFinal;
  }
}

// The id "../up" is refused before any folder is made, so base_ does not exist afterwards; the
// later cases create base_ but leave it empty.
TEST_F(SplitZipTest, BadIdsUnreachableServersAndFullDisksThrowBeforeAnyFolder) {
  auto bad = make("../up");
  EXPECT_EQ(runDownload(*bad), -2);
  EXPECT_FALSE(base_.exists());

  // Listening on port 0 and closing again yields a local port with no listener, so the list
  // request fails.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();
  SplitZipDownload unreachable("scene1", base_, QUrl(QString("http://127.0.0.1:%1/list.json").arg(port)));
  EXPECT_EQ(runDownload(unreachable), -2);
  EXPECT_TRUE(unreachable.failureReason().startsWith(
      QString("The part list http://127.0.0.1:%1/list.json could not be fetched: ").arg(port)))
      << unreachable.failureReason().toStdString();
  EXPECT_TRUE(base_.exists());
  EXPECT_TRUE(baseEntries().isEmpty());

  // The part is 314,572,800 bytes (300 MiB) and unpacks to 734,003,200 bytes (700 MiB), together
  // the 1000MB in the box; the query reports 1,100,000,000 bytes, about 1049 MiB, and the run is
  // still refused.
  server_.serve("/scene/list.json",
                R"([{"url":"http://h/a.zip","size_bytes":314572800,"size_bytes_extracted":734003200}])");
  auto full = make();
  full->setFreeSpaceQuery([](const QDir&) { return qint64(1100000000); });
  EXPECT_EQ(runDownload(*full), -2);
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(asker_.boxes[0].title, "Insufficent disk space");
  EXPECT_EQ(asker_.boxes[0].text,
            "This project requires 1000MB of free disk space.\nDownload location was:\n" + base_.path());
  EXPECT_TRUE(baseEntries().isEmpty()) << baseEntries().join(",").toStdString();

  // A temporary folder of an earlier run is kept for resuming, refusal or not.
  base_.mkdir("scene1.tmp");
  auto again = make();
  again->setFreeSpaceQuery([](const QDir&) { return qint64(1100000000); });
  EXPECT_EQ(runDownload(*again), -2);
  // The refusal neither removed the earlier temporary folder nor added anything.
  EXPECT_EQ(baseEntries(), QStringList{"scene1.tmp"});
}

TEST_F(SplitZipTest, APartUnpackingToMoreThanItDeclaresFailsAndLeavesNothingOfIt) {
  // Three MiB of zeros in a part that declares 100 bytes of content.
  const QByteArray bomb = zipBytes({{"groupings.csv", "g\n"}, {"bomb.bin", QByteArray(3 << 20, '\0')}});
  // The list declares 100 unpacked bytes for a part holding 3 MiB of zeros, which compress to a
  // small download; the download passes and the unpacking refuses it, quoting the declared size.
  server_.serve("/scene/bomb.zip", bomb);
  server_.serve("/scene/list.json", QString(R"([{"url":"%1","size_bytes":%2,"size_bytes_extracted":100}])")
                                        .arg(server_.url("/scene/bomb.zip").toString())
                                        .arg(bomb.size())
                                        .toUtf8());
  auto d = make("bomb");
  EXPECT_EQ(runDownload(*d), SplitZipDownload::SC_UNZIP_FAILED);
  EXPECT_EQ(d->failureReason(), "unpacked size exceeds the declared 100 bytes");
  // Nothing is left to resume from: the emptied temporary folder goes too.
  EXPECT_TRUE(baseEntries().isEmpty()) << baseEntries().join(",").toStdString();
}

TEST_F(SplitZipTest, AFullDiskWhileUnpackingLeavesOnlyThePartsStillToUnpack) {
  // The last part unpacks first and fits; the middle one fills the disk; the first is not taken.
  parts_ = {zipBytes({{"a.txt", "a"}}), zipBytes({{"big.bin", QByteArray(200000, 'b')}}),
            zipBytes({{"groupings.csv", "id,name\n1,a\n"}})};
  QStringList entries;
  for (int i = 0; i < 3; ++i) {
    const QString path = QString("/scene/part%1.zip").arg(i);
    server_.serve(path, parts_[size_t(i)]);
    // Each part declares 300,000 unpacked bytes; it is big.bin's 200,000 bytes that pass the
    // 50,000-byte FullDisk limit, while a.txt and groupings.csv fit.
    entries << QString(R"({"url":"%1","size_bytes":%2,"size_bytes_extracted":300000})")
                   .arg(server_.url(path).toString())
                   .arg(parts_[size_t(i)].size());
  }
  server_.serve("/scene/list.json", "[" + entries.join(",").toUtf8() + "]");
  {
    auto first = make();
    testenv::FullDisk full(50000);
    EXPECT_EQ(runDownload(*first), SplitZipDownload::SC_UNZIP_FAILED);
    EXPECT_TRUE(first->failureReason().endsWith(": File too large")) << first->failureReason().toStdString();
  }
  // Only part0.zip remains: the part that unpacked and the one that failed are gone, and the part
  // not yet taken waits for the next run.
  const QDir tmpFolder(base_.filePath("scene1.tmp"));
  EXPECT_EQ(tmpFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"part0.zip"});

  // The later try keeps the part and fetches the two it unpacks again.
  server_.requests.clear();
  auto second = make();
  EXPECT_EQ(runDownload(*second), SplitZipDownload::SC_COMPLETE);
  // part0 is not fetched again; part1 and part2 are, since their zips were removed.
  EXPECT_EQ(server_.requests, (QStringList{"/scene/list.json", "/scene/part1.zip", "/scene/part2.zip"}));
  const QDir scene(base_.filePath("scene1"));
  EXPECT_EQ(scene.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{"a.txt", "big.bin", "groupings.csv"}));
}

// part1 stalls, so the batch waits on it while the dialog is up; the onRequest hook clicks the
// dialog's button 100 ms after part1 is requested.
TEST_F(SplitZipTest, ACancelledDownloadResumesWithTheMissingPartsOnly) {
  serveScene();
  server_.serve("/scene/part1.zip", parts_[1], FileServerStandIn::Fault::Stall);
  auto first = make();
  server_.onRequest = [&](const QString& p) {
    if (p == "/scene/part1.zip")
      QTimer::singleShot(100, [&] {
        // The user's way out: the dialog's own Cancel button.
        if (first->progressDialog()) first->progressDialog()->findChild<QPushButton*>()->click();
      });
  };
  // Cancelling reports SC_DOWNLOAD_FAILED, keeps part0 which was complete, and removes part1's
  // partial .tmp; part2 was never reached.
  EXPECT_EQ(runDownload(*first), SplitZipDownload::SC_DOWNLOAD_FAILED);
  EXPECT_TRUE(QFile::exists(base_.filePath("scene1.tmp/part0.zip")));
  EXPECT_FALSE(QFile::exists(base_.filePath("scene1.tmp/part1.zip")));
  EXPECT_FALSE(QFile::exists(base_.filePath("scene1.tmp/part1.zip.tmp")));

  server_.onRequest = nullptr;
  server_.serve("/scene/part1.zip", parts_[1]);
  server_.requests.clear();
  auto second = make();
  EXPECT_EQ(runDownload(*second), SplitZipDownload::SC_COMPLETE);
  EXPECT_EQ(server_.requests, (QStringList{"/scene/list.json", "/scene/part1.zip", "/scene/part2.zip"}));
  // After success only the final folder is left in base_, holding the three unpacked entries and
  // no .zip.
  EXPECT_EQ(baseEntries(), QStringList{"scene1"});
  const QDir scene(base_.filePath("scene1"));
  EXPECT_TRUE(QFile::exists(scene.filePath("groupings.csv")));
  EXPECT_TRUE(QFile::exists(scene.filePath("mb-track/a_index.bin")));
  EXPECT_TRUE(QFile::exists(scene.filePath("mb-tilecache/actions0.data")));
  EXPECT_TRUE(scene.entryList({"*.zip"}, QDir::Files).isEmpty());
  EXPECT_TRUE(make()->isComplete());
}

// A part found inside the final folder makes the scene incomplete; the run carries that folder on
// as temporary, keeps part0 without a request and ends with no .zip left.
TEST_F(SplitZipTest, FinalFoldersWithPartsResumeAndBlockedRenamesFail) {
  serveScene();
  // A final folder that still holds a part: resumed under the temporary name, then complete.
  base_.mkpath("scene1");
  QFile part(base_.filePath("scene1/part0.zip"));
  ASSERT_TRUE(part.open(QIODevice::WriteOnly));
  part.write(parts_[0]);
  part.close();
  auto resumed = make();
  EXPECT_FALSE(resumed->isComplete());
  EXPECT_EQ(runDownload(*resumed), SplitZipDownload::SC_COMPLETE);
  EXPECT_FALSE(server_.requests.contains("/scene/part0.zip"));
  EXPECT_EQ(baseEntries(), QStringList{"scene1"});
  EXPECT_TRUE(QDir(base_.filePath("scene1")).entryList({"*.zip"}, QDir::Files).isEmpty());

  // A file in the way of the final name.
  QFile blocker(base_.filePath("scene2"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto blocked = make("scene2");
  // A plain file named scene2 blocks the final rename, and the unpacked temporary folder is kept.
  EXPECT_EQ(runDownload(*blocked), SplitZipDownload::SC_FINALIZE_FAILED);
  EXPECT_TRUE(QDir(base_.filePath("scene2.tmp")).exists());

  // A broken part: the unpacking fails and the temporary folder stays.
  server_.serve("/scene/part2.zip", QByteArray(parts_[2].size(), 'x'));
  auto broken = make("scene3");
  EXPECT_EQ(runDownload(*broken), SplitZipDownload::SC_UNZIP_FAILED);
  EXPECT_TRUE(QDir(base_.filePath("scene3.tmp")).exists());
  EXPECT_FALSE(QDir(base_.filePath("scene3")).exists());
}

}  // namespace
