#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "LogLines.h"
#include "ZipFixture.h"
#include "common/FileServerStandIn.h"
#include "common/FullDisk.h"
#include "common/ScriptedAsker.h"
#include "projects/SampleProjectLoader.h"

namespace {

using testenv::FileServerStandIn;

QByteArray readText(const QString& path) {
  QFile f(path);
  // A missing file reads as "<missing>", so a failed comparison prints a telling value rather than
  // an empty one.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/sample-projects";
    QDir(root_).removeRecursively();
    loader_ = std::make_unique<SampleProjectLoader>();
    // Questions the loader asks are answered from asker_.choices and recorded in asker_.boxes, so
    // no dialog waits for a user.
    loader_->setAsker(&asker_);
    connect();
  }
  void TearDown() override {
    loader_.reset();
    QDir(root_).removeRecursively();
  }
  void connect() {
    // These are gathered for the whole test, so a test clears status_ itself when it checks only a
    // later run.
    QObject::connect(loader_.get(), &SampleProjectLoader::provideInfoText, [this](const QString& s) { status_ << s; });
    QObject::connect(loader_.get(), &SampleProjectLoader::provideProgress, [this](double p) { progress_ << p; });
  }
  QString path(const QString& name) const { return root_ + "/" + name; }
  bool isDir(const QString& name) const { return QDir(path(name)).exists(); }

  // Requests a project and waits for its end; "ready:<type>" or "failed".
  QString run(const std::shared_ptr<SampleProject>& p, int timeoutMs = 20000) {
    QSignalSpy ready(loader_.get(), &SampleProjectLoader::projectIdReady);
    QSignalSpy failed(loader_.get(), &SampleProjectLoader::projectIdFailed);
    loader_->downloadProjectFiles(p);
    // The loader may end synchronously, for example when the project is found on disk or refused,
    // so the spies are checked first. Without this check a signal emitted before exec() would be
    // missed and the loop would wait out the whole timeout.
    if (ready.isEmpty() && failed.isEmpty()) {
      QEventLoop loop;
      QObject::connect(loader_.get(), &SampleProjectLoader::projectIdReady, &loop, &QEventLoop::quit);
      QObject::connect(loader_.get(), &SampleProjectLoader::projectIdFailed, &loop, &QEventLoop::quit);
      // The timer ends a hung run, and run() then reports "timeout" instead of blocking the suite.
      QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    // The second argument of projectIdReady is the project type, compared as a number: the tests
    // below expect 1 for MovebankCsv, 3 for EobsZip and 0 for CloudSceneZip.
    if (!ready.isEmpty()) return "ready:" + QString::number(static_cast<int>(ready.first().at(1).value<SampleProjectType>()));
    return failed.isEmpty() ? "timeout" : "failed";
  }
  std::shared_ptr<SampleProject> csvProject(const QString& id, qint64 size, bool acc = false, bool ref = false) {
    // The GPS address is always /gps.csv, and the acceleration and reference addresses are set
    // only when asked for. size is the declared total of all files, and the unpacked size is 0.
    return std::make_shared<SampleProject>(id, server_.url("/gps.csv"), acc ? server_.url("/acc.csv") : QUrl(""),
                                           ref ? server_.url("/ref.csv") : QUrl(""), size, 0,
                                           SampleProjectType::MovebankCsv);
  }

  FileServerStandIn server_;
  ScriptedAsker asker_;
  QString root_;
  std::unique_ptr<SampleProjectLoader> loader_;
  QStringList status_;
  QList<double> progress_;
};

// Each body is one header and one row, and their byte counts add up to the project sizes the tests
// declare.
const QByteArray kGps = "event-id,timestamp,location-long,location-lat\n1,2020-01-01 00:00:00.000,1,2\n";
const QByteArray kAcc = "event-id,timestamp,eobs:accelerations-raw\n2,2020-01-01 00:00:00.000,1 2 3\n";
const QByteArray kRef = "animal-id,tag-id\nA,T\n";

TEST_F(LoaderTest, AMovebankCsvProjectIsDownloadedInOrderTaggedAndUnified) {
  server_.serve("/gps.csv", kGps);
  server_.serve("/acc.csv", kAcc);
  server_.serve("/ref.csv", kRef);
  // The declared size is the exact sum of the three bodies, and a total one byte off fails, as a
  // later test shows.
  EXPECT_EQ(run(csvProject("mb1", kGps.size() + kAcc.size() + kRef.size(), true, true)), "ready:1");
  // The files are requested one after another, in GPS, acceleration, reference order.
  EXPECT_EQ(server_.requests, (QStringList{"/gps.csv", "/acc.csv", "/ref.csv"}));
  EXPECT_EQ(readText(path("mb1/sample_project_gps.txt")), kGps);
  EXPECT_EQ(readText(path("mb1/sample_project_acc.txt")), kAcc);
  EXPECT_EQ(readText(path("mb1/sample_project-reference-data.csv")), kRef);
  // A finished download is tagged with SAMPLE_VERSION holding 4. A tagged copy is found later
  // without a question, while an untagged one is offered an update.
  EXPECT_EQ(readText(path("mb1/SAMPLE_VERSION")), "4");
  EXPECT_FALSE(isDir("mb1.tmp"));
  // Progress is the folder's share of the project size and reaches 100 only at the end.
  ASSERT_FALSE(progress_.isEmpty());
  const int last100 = progress_.lastIndexOf(100.0);
  ASSERT_GE(last100, 0);
  for (int i = 0; i < last100; ++i) EXPECT_LT(progress_[i], 100.0);
  EXPECT_TRUE(status_.contains("download: complete: mb1"));

  // Asked again: found on disk, nothing requested.
  server_.requests.clear();
  status_.clear();
  // The declared size of 1 is wrong, yet the project is found: a tagged folder on disk is used
  // without a size check or a question.
  EXPECT_EQ(run(csvProject("mb1", 1)), "ready:1");
  EXPECT_TRUE(server_.requests.isEmpty());
  EXPECT_TRUE(status_.contains("download: project found."));
  EXPECT_TRUE(asker_.boxes.empty());
}

TEST_F(LoaderTest, AnOutdatedProjectIsUpdatedOnlyWhenAskedAndNeverLost) {
  // This folder has no SAMPLE_VERSION tag, so the loader treats it as outdated.
  QDir().mkpath(path("old"));
  QFile f(path("old/sample_project_gps.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("old");
  f.close();
  server_.serve("/gps.csv", kGps);

  asker_.choices = {1};  // "Not now"
  // Declining the update still opens the old copy, with nothing requested.
  EXPECT_EQ(run(csvProject("old", kGps.size())), "ready:1");
  ASSERT_EQ(asker_.boxes.size(), 1u);
  EXPECT_EQ(asker_.boxes[0].title, "Outdated Sample Project");
  EXPECT_EQ(asker_.boxes[0].text, "A new version of this project is available. Would you like to update it?");
  EXPECT_TRUE(server_.requests.isEmpty());
  EXPECT_EQ(readText(path("old/sample_project_gps.txt")), "old");

  // "Update" with the file gone from the server: the old copy is final again.
  server_.setFault("/gps.csv", FileServerStandIn::Fault::NotFound);
  asker_.choices = {0};
  EXPECT_EQ(run(csvProject("old", kGps.size())), "failed");
  EXPECT_EQ(readText(path("old/sample_project_gps.txt")), "old");
  // The failed update leaves neither the temporary folder nor the backup behind.
  EXPECT_FALSE(isDir("old.tmp"));
  EXPECT_FALSE(isDir("old.bak"));
  EXPECT_EQ(status_.last(), "download: failed: old");

  // "Update" that succeeds: the new copy, tagged, and the old one kept as the backup.
  server_.setFault("/gps.csv", FileServerStandIn::Fault::None);
  asker_.choices = {0};
  // The size matches again, so this update goes through.
  EXPECT_EQ(run(csvProject("old", kGps.size())), "ready:1");
  EXPECT_EQ(readText(path("old/sample_project_gps.txt")), kGps);
  EXPECT_EQ(readText(path("old/SAMPLE_VERSION")), "4");
  EXPECT_EQ(readText(path("old.bak/sample_project_gps.txt")), "old");
}

TEST_F(LoaderTest, LeftoversOfAnEarlierTryAreUsedWithoutARequest) {
  QDir().mkpath(path("z1.tmp"));
  ASSERT_TRUE(ziptest::writeZip(path("z1.tmp/sample_project.zip"), {{"tag/logger.bin", "eobs"}}));
  // Nothing is served at /none.zip, so success can only come from the archive already left in
  // z1.tmp.
  const auto zipProject = std::make_shared<SampleProject>("z1", server_.url("/none.zip"), QUrl(""), QUrl(""), 5, 5,
                                                          SampleProjectType::EobsZip);
  EXPECT_EQ(run(zipProject), "ready:3");
  EXPECT_TRUE(status_.contains("download: previous download detected"));
  EXPECT_EQ(readText(path("z1/tag/logger.bin")), "eobs");
  // The archive is deleted once it has been unpacked into the project.
  EXPECT_FALSE(QFile::exists(path("z1/sample_project.zip")));
  EXPECT_EQ(readText(path("z1/SAMPLE_VERSION")), "4");

  QDir().mkpath(path("g1.tmp"));
  QFile gps(path("g1.tmp/sample_project_gps.txt"));
  ASSERT_TRUE(gps.open(QIODevice::WriteOnly));
  gps.write(kGps);
  gps.close();
  // The leftover GPS file has the declared size and is accepted as it is, and the folder becomes
  // g1 without any request.
  EXPECT_EQ(run(csvProject("g1", kGps.size())), "ready:1");
  EXPECT_TRUE(isDir("g1"));
  EXPECT_FALSE(QFile::exists(path("g1/SAMPLE_VERSION"))) << "finalised without a tag";
  EXPECT_TRUE(server_.requests.isEmpty());
}

TEST_F(LoaderTest, FailedDownloadsDeleteTheTemporaryFolder) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    qint64 sizeDelta;
  };
  const std::vector<Case> cases = {
      {"one byte off", [this] { server_.serve("/gps.csv", kGps); }, 1},
      {"body one byte short", [this] { server_.serve("/gps.csv", kGps, FileServerStandIn::Fault::ShortBody); }, 0},
      {"302 not followed",
       [this] {
         server_.serve("/elsewhere.csv", kGps);
         // The redirect points at a file that is really served, so only following the redirect
         // could make the download succeed.
         server_.redirect("/gps.csv", server_.url("/elsewhere.csv").toEncoded());
       },
       0},
  };
  for (const Case& c : cases) {
    // Each case uses the same id and the same server, so requests and statuses are cleared first.
    server_.requests.clear();
    status_.clear();
    c.setup();
    EXPECT_EQ(run(csvProject("f1", kGps.size() + c.sizeDelta)), "failed") << c.what;
    // The temporary folder is removed and no project folder appears.
    EXPECT_FALSE(isDir("f1.tmp")) << c.what;
    EXPECT_FALSE(isDir("f1")) << c.what;
    EXPECT_EQ(status_.last(), "download: failed: f1") << c.what;
    // This check concerns the redirect case: the loader must not follow the 302.
    EXPECT_FALSE(server_.requests.contains("/elsewhere.csv")) << c.what;
  }
  // A 404 on the first of three still requests the other two; the size test fails it.
  server_.requests.clear();
  // The first file fails with a 404 while the other two are served normally.
  server_.setFault("/gps.csv", FileServerStandIn::Fault::NotFound);
  server_.serve("/acc.csv", kAcc);
  server_.serve("/ref.csv", kRef);
  EXPECT_EQ(run(csvProject("f2", kGps.size() + kAcc.size() + kRef.size(), true, true)), "failed");
  EXPECT_EQ(server_.requests, (QStringList{"/gps.csv", "/acc.csv", "/ref.csv"}));
  EXPECT_FALSE(isDir("f2.tmp"));
}

TEST_F(LoaderTest, AFullDiskFailsTheProjectWithTheSystemsReason) {
  server_.serveGenerated("/gps.csv", 300000, 'g');
  server_.serve("/acc.csv", kAcc);
  projtest::LogLines log;
  {
    // Room for a third of the file: one write is cut short, the next one refused.
    testenv::FullDisk full(100000);
    // The braces end FullDisk before the checks, so later reads and TearDown's removal run without
    // the limit.
    EXPECT_EQ(run(csvProject("d1", 300000 + kAcc.size(), true)), "failed");
  }
  // "File too large" is the system's text for EFBIG, the same error the unzip test expects through
  // qt_error_string(EFBIG). The path is the GPS file's own .tmp inside d1.tmp.
  EXPECT_EQ(status_.last(), "download: failed: d1 - " + path("d1.tmp/sample_project_gps.txt.tmp") + ": File too large");
  // No log line may fall back to Qt's generic "Unknown error" text.
  EXPECT_FALSE(log.text().contains("Unknown error")) << log.text().toStdString();
  EXPECT_EQ(server_.requests, QStringList{"/gps.csv"}) << "the file after it is not fetched";
  EXPECT_FALSE(isDir("d1.tmp"));
  EXPECT_FALSE(isDir("d1"));
}

TEST_F(LoaderTest, ACancelDuringTheSecondOfThreeFilesEndsItAll) {
  server_.serve("/gps.csv", kGps);
  // The 200,000-byte acceleration body arrives slowly, so the cancel lands while it is still
  // downloading.
  server_.serve("/acc.csv", QByteArray(200000, 'a'), FileServerStandIn::Fault::Trickle);
  server_.serve("/ref.csv", kRef);
  server_.onRequest = [this](const QString& p) {
    // The cancel is queued on the loader 50 ms after the acceleration file is requested, so the
    // reference file must never be requested.
    if (p == "/acc.csv") QTimer::singleShot(50, loader_.get(), [this] { loader_->handleProcessCanceled(); });
  };
  EXPECT_EQ(run(csvProject("c1", kGps.size() + 200000 + kRef.size(), true, true)), "failed");
  EXPECT_EQ(server_.requests, (QStringList{"/gps.csv", "/acc.csv"}));
  EXPECT_FALSE(isDir("c1.tmp"));
  // A cancel ends as a failed project with its temporary folder removed.
  EXPECT_TRUE(status_.contains("download: canceling"));
}

TEST_F(LoaderTest, AStalledDownloadFailsAfterItsTimeOutButASlowOneGoesOn) {
  loader_->setStallTimeout(300);
  server_.serve("/gps.csv", kGps, FileServerStandIn::Fault::Stall);
  projtest::LogLines log;
  // A 10 s wait is enough for a 300 ms stall timeout to fire.
  EXPECT_EQ(run(csvProject("s1", kGps.size(), true), 10000), "failed");
  EXPECT_EQ(status_.last(), "download: failed: s1");
  EXPECT_FALSE(isDir("s1.tmp"));
  EXPECT_EQ(server_.requests, QStringList{"/gps.csv"}) << "the file after it is not fetched";
  // The 300 ms timeout appears in the log as 0.3 s.
  EXPECT_TRUE(log.text().contains("no data for 0.3 s")) << log.text().toStdString();

  // 16 bytes every 5 ms for more than a second, never a second without a byte.
  loader_->setStallTimeout(1000);
  // 300 chunks of 16 bytes make 4,800 bytes over about 1.5 s, longer than the 1 s timeout. The
  // download passes only if the timeout counts time without data, not the length of the whole
  // download.
  const QByteArray slow(16 * 300, 's');
  server_.serve("/gps.csv", slow, FileServerStandIn::Fault::Trickle);
  EXPECT_EQ(run(csvProject("s2", slow.size())), "ready:1");
  EXPECT_EQ(readText(path("s2/sample_project_gps.txt")), slow);
}

TEST_F(LoaderTest, RefusalsSpaceAndUnopenableTargets) {
  // Not a web address: nothing is requested.
  const auto local = std::make_shared<SampleProject>("r1", QUrl::fromLocalFile("/etc/passwd"), QUrl(""), QUrl(""), 10, 0,
                                                     SampleProjectType::MovebankCsv);
  EXPECT_EQ(run(local), "failed");
  EXPECT_FALSE(isDir("r1.tmp"));
  EXPECT_FALSE(QFile::exists(path("r1/sample_project_gps.txt")));

  // Larger than the disk.
  server_.serve("/gps.csv", kGps);
  status_.clear();
  // 1 << 60 bytes cannot fit on any disk, so the space check refuses the project before the first
  // request.
  EXPECT_EQ(run(csvProject("r2", qint64(1) << 60)), "failed");
  EXPECT_EQ(status_.last(), "download: insufficient disk space for this project.");
  EXPECT_TRUE(server_.requests.isEmpty());
  EXPECT_FALSE(isDir("r2.tmp"));
  // The same refusal after "Update": the old copy is final again.
  QDir().mkpath(path("r4"));
  QFile oldGps(path("r4/sample_project_gps.txt"));
  ASSERT_TRUE(oldGps.open(QIODevice::WriteOnly));
  oldGps.write("old");
  oldGps.close();
  // The answer is "Update", but the new copy is refused for space.
  asker_.choices = {0};
  EXPECT_EQ(run(csvProject("r4", qint64(1) << 60)), "failed");
  EXPECT_EQ(readText(path("r4/sample_project_gps.txt")), "old");
  EXPECT_FALSE(isDir("r4.tmp"));
  EXPECT_FALSE(isDir("r4.bak"));
  // These are direct checks of the space rule with a 0.05 factor, and an input of all zeros is
  // refused.
  EXPECT_FALSE(SampleProjectLoader::sufficientSpace(1000, 900, 50, 0.05));
  EXPECT_TRUE(SampleProjectLoader::sufficientSpace(1000, 800, 100, 0.05));
  EXPECT_FALSE(SampleProjectLoader::sufficientSpace(0, 0, 0, 0.05));

  // An id that cannot name a folder fails without an exception.
  EXPECT_EQ(run(csvProject("../escape", kGps.size())), "failed");

  // A target that cannot be opened (a folder in its place) fails, and the next request works.
  QDir().mkpath(path("r3.tmp/sample_project_gps.txt.tmp"));
  EXPECT_EQ(run(csvProject("r3", kGps.size())), "failed");
  // The failed try removes r3.tmp together with the folder that blocked the file, which is why the
  // same request then succeeds.
  EXPECT_FALSE(isDir("r3.tmp"));
  EXPECT_EQ(run(csvProject("r3", kGps.size())), "ready:1");
  EXPECT_EQ(readText(path("r3/sample_project_gps.txt")), kGps);
}

TEST_F(LoaderTest, ACloudSceneArchiveIsUnpackedIntoTheProject) {
  // The archive is built outside root_ and read into memory, so only the served copy reaches the
  // loader.
  const QString zip = QDir::tempPath() + "/projects-loader-scene.zip";
  ASSERT_TRUE(ziptest::writeZip(zip, {{"scene/groupings.csv", "id\n"}, {"scene/mb-track/a_index.bin", "i"}}));
  const QByteArray bytes = readText(zip);
  QFile::remove(zip);
  server_.serve("/scene.zip", bytes);
  const auto scene = std::make_shared<SampleProject>("scene1", server_.url("/scene.zip"), QUrl(""), QUrl(""),
                                                     bytes.size(), 10, SampleProjectType::CloudSceneZip);
  EXPECT_EQ(run(scene), "ready:0");
  EXPECT_EQ(readText(path("scene1/scene/groupings.csv")), "id\n");
  // The downloaded archive is deleted after unpacking.
  EXPECT_FALSE(QFile::exists(path("scene1/sample_project.zip")));
  // The unzip step's status comes through with the loader's prefix and names the archive inside
  // scene1.tmp, where it was downloaded and unpacked before the folder got its final name.
  EXPECT_TRUE(status_.contains("download:repository:unzip: " + path("scene1.tmp/sample_project.zip")));
}

}  // namespace
