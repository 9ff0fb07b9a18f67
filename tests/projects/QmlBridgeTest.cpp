#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ZipFixture.h"
#include "app/settings.h"
#include "common/FileServerStandIn.h"
#include "projects/QmlBridge.h"
#include "projects/QmlStatusModel.h"

namespace {

using testenv::FileServerStandIn;

// Records the links the desktop would open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // The name must match the "open" string passed to setUrlHandler, since QDesktopServices calls
  // the handler by that name.
  void open(const QUrl& url) { urls << url; }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bridge writes projects into this folder, and it is removed first so no earlier run's
    // project is found on disk.
    root_ = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/sample-projects";
    QDir(root_).removeRecursively();
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::setUrlHandler(scheme, &recorder_, "open");
    bridge_ = std::make_unique<QmlBridge>();
    // The lambda reads the property back rather than taking a signal argument, so flags_ holds the
    // value the page would see after each change.
    QObject::connect(bridge_.get(), &QmlBridge::acceptNewDownloadsChanged,
                     [this] { flags_ << bridge_->property("acceptNewDownloads").toBool(); });
  }
  void TearDown() override {
    bridge_.reset();
    // URL handlers are registered for the whole process, so leaving them set would point later
    // tests at this fixture's destroyed recorder.
    for (const char* scheme : {"http", "https", "file"})
      QDesktopServices::unsetUrlHandler(scheme);
    QDir(root_).removeRecursively();
  }

  // Asks for a project as a tile click does and waits until the page may start another.
  void load(const QString& id, const QUrl& url, qint64 size, qint64 inflated, const QString& type) {
    flags_.clear();
    // The two empty URLs mean no second or third address for the project.
    bridge_->loadSampleProject(id, url, QUrl(""), QUrl(""), size, inflated, type);
    // Waits up to 200 × 100 ms = 20 s until the flag has changed at least twice and its last value
    // is true. Each pass builds a new spy, and the condition checks flags_, not the spy, so a
    // request that already finished inside loadSampleProject ends the loop at once.
    for (int i = 0; i < 200 && !(flags_.size() >= 2 && flags_.last()); ++i)
      QSignalSpy(bridge_.get(), &QmlBridge::acceptNewDownloadsChanged).wait(100);
  }
  // Serves a zip made of the entries at path and returns its size.
  qint64 serveZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    // Every call writes the same served.zip, so the file holds only the latest archive, and the
    // returned size is exactly what the bridge will download.
    const QString file = tmp_.filePath("served.zip");
    // These are EXPECT rather than ASSERT because an ASSERT_* macro can only return from a void
    // function.
    EXPECT_TRUE(ziptest::writeZip(file, entries));
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    server_.serve(path, bytes);
    return bytes.size();
  }
  // This is the info text of the bridge's status model, which is what the page shows.
  QString status() const { return bridge_->getStatus()->getInfoText(); }

  QTemporaryDir tmp_;
  FileServerStandIn server_;
  UrlRecorder recorder_;
  QString root_;
  std::unique_ptr<QmlBridge> bridge_;
  QList<bool> flags_;
};

TEST_F(BridgeTest, LinksOpenOnlyWebPagesAndDownloadNothing) {
  QSignalSpy status(bridge_.get(), &QmlBridge::statusChanged);
  load("site", QUrl("https://www.example.org/"), 0, 0, "link");
  // An opened link sends no status change.
  EXPECT_TRUE(status.isEmpty());
  // A refused link says so on the page, not only in the log.
  load("local", QUrl("file:///etc/passwd"), 0, 0, "link");
  // Only the https address reached the desktop, because the file address was refused before
  // opening.
  EXPECT_EQ(recorder_.urls, (QList<QUrl>{QUrl("https://www.example.org/")}));
  EXPECT_EQ(flags_, (QList<bool>{false, true}));
  // A link project makes no request to the server.
  EXPECT_TRUE(server_.requests.isEmpty());
  EXPECT_EQ(status.size(), 1);
  EXPECT_EQ(this->status(), "Link not opened: only http and https addresses are opened (file:///etc/passwd)");
  EXPECT_FALSE(QDir(root_).exists("site"));
}

TEST_F(BridgeTest, AnArchiveUnpackingToMoreThanItDeclaresFailsWithItsCauseAndLeavesNothing) {
  QSignalSpy scene(bridge_.get(), &QmlBridge::cloudSceneReady);
  // 3 << 20 is 3,145,728 zero bytes, far more than the 1000 the project declares as its unpacked
  // size.
  const qint64 size = serveZip("/bomb.zip", {{"groupings.csv", "g\n"}, {"bomb.bin", QByteArray(3 << 20, '\0')}});
  load("bomb1", server_.url("/bomb.zip"), size, 1000, "cloud_scene_zip");
  EXPECT_EQ(status(), "download: failed: bomb1 - unpacked size exceeds the declared 1000 bytes");
  EXPECT_TRUE(scene.isEmpty());
  EXPECT_TRUE(flags_.last());
  // No project folder and no temporary folder are left under root_.
  EXPECT_TRUE(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(BridgeTest, AnUnknownTypeIsReportedAndTheFlagRestored) {
  // No LogLines is installed here, so Qt's default handler writes the bridge's warning to stderr,
  // where it is captured.
  testing::internal::CaptureStderr();
  load("start", QUrl(""), 0, 0, "start");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to load sample project: No such project type: start"), std::string::npos) << err;
  // Even a request that fails before any download lowers the flag once and raises it once.
  EXPECT_EQ(flags_, (QList<bool>{false, true}));
}

TEST_F(BridgeTest, ACloudSceneIsFoundInsideOneTopFolderOnly) {
  QSignalSpy scene(bridge_.get(), &QmlBridge::cloudSceneReady);
  QSignalSpy hide(bridge_.get(), &QmlBridge::hideSampleView);
  const qint64 one = serveZip("/one.zip", {{"inner/groupings.csv", "g\n"}, {"inner/mb-track/_index.bin", "x"}});
  load("scene1", server_.url("/one.zip"), one, 10, "cloud_scene_zip");
  ASSERT_EQ(scene.size(), 1);
  // The signal carries the absolute path of groupings.csv inside the archive's single top folder,
  // inner/.
  EXPECT_EQ(scene.first().first().toString(), QDir(root_).absoluteFilePath("scene1/inner/groupings.csv"));
  EXPECT_EQ(hide.size(), 1);
  EXPECT_EQ(status(), "Completed: scene1");

  const qint64 two = serveZip("/two.zip", {{"a/groupings.csv", "g\n"}, {"b/x.txt", "x"}});
  load("scene2", server_.url("/two.zip"), two, 10, "cloud_scene_zip");
  // The counts stay at 1: with two top folders, a and b, no scene is reported and the sample view
  // is not hidden.
  EXPECT_EQ(scene.size(), 1);
  EXPECT_EQ(hide.size(), 1);
  EXPECT_EQ(status(), "Cloud scene not found.");
  // The page may start another download even after this failure.
  EXPECT_TRUE(flags_.last());
}

TEST_F(BridgeTest, StudiesOpenOnlyWhenTheirFilesAreThere) {
  QSignalSpy study(bridge_.get(), &QmlBridge::movebankSceneReady);
  QSignalSpy hide(bridge_.get(), &QmlBridge::hideSampleView);
  struct Case {
    const char* id;
    const char* type;
    std::vector<std::pair<QString, QByteArray>> entries;
  };
  const std::vector<Case> empty = {
      {"eobs1", "eobs_zip", {{"tag/logger.bin", "eobs"}}},
      {"mbzip1", "movebank_zip", {{"other.pdf", "pdf"}}},
  };
  for (const Case& c : empty) {
    const qint64 size = serveZip(QString("/%1.zip").arg(c.id), c.entries);
    load(c.id, server_.url(QString("/%1.zip").arg(c.id)), size, 10, c.type);
    // Neither archive holds GPS data, so both end with the same message, and the sample view stays
    // shown.
    EXPECT_EQ(status(), "No valid gps data found.") << c.id;
    EXPECT_TRUE(study.isEmpty()) << c.id;
    EXPECT_TRUE(hide.isEmpty()) << c.id;
    EXPECT_EQ(flags_, (QList<bool>{false, true})) << c.id;
  }

  const QByteArray gps = "event-id,timestamp,location-long,location-lat\n1,2020-01-01 00:00:00.000,1,2\n";
  server_.serve("/gps.csv", gps);
  // A CSV project declares no unpacked size, so 0 is passed.
  load("mb1", server_.url("/gps.csv"), gps.size(), 0, "movebank_csv");
  ASSERT_EQ(study.size(), 1);
  // The signal's argument is a list of file paths, here only the GPS file written into the project
  // folder.
  EXPECT_EQ(study.first().first().value<QList<QString>>(),
            (QList<QString>{QDir(root_).absoluteFilePath("mb1/sample_project_gps.txt")}));
  EXPECT_EQ(hide.size(), 1);
  EXPECT_EQ(status(), "Completed: mb1");

  // A failed download names the project and lets the page go on.
  load("gone", server_.url("/missing.csv"), 10, 0, "movebank_csv");
  EXPECT_EQ(status(), "download: failed: gone");
  EXPECT_TRUE(flags_.last());

  // A refusal for want of space stays on the page as the reason.
  load("huge", server_.url("/gps.csv"), qint64(1) << 60, 0, "movebank_csv");
  EXPECT_EQ(status(), "download: insufficient disk space for this project.");
  EXPECT_TRUE(flags_.last());
}

TEST_F(BridgeTest, EveryCancelRequestReachesTheLoaderAndShowOnStartupIsStored) {
  QSignalSpy cancelled(bridge_.get(), &QmlBridge::processCancelled);
  bridge_->setProperty("cancelRequest", true);
  bridge_->setProperty("cancelRequest", true);
  // Setting the same true value twice still emits twice, so the setter does not skip unchanged
  // values.
  EXPECT_EQ(cancelled.size(), 2);

  bridge_->setProperty("showOnStartup", false);
  EXPECT_FALSE(bridge_->property("showOnStartup").toBool());
  EXPECT_FALSE(settings().getSampleViewerShowOnStartup());
  // A new bridge reads the value from settings, so the false was stored and not only held in the
  // first object.
  EXPECT_FALSE(QmlBridge().getShowOnStartup());
  bridge_->setProperty("showOnStartup", true);
  // The value is set back to true so the stored setting does not stay false after this test.
  EXPECT_TRUE(settings().getSampleViewerShowOnStartup());
}

}  // namespace

#include "QmlBridgeTest.moc"
