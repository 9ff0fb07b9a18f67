#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "app/settings.h"
#include "common/FileServerStandIn.h"
#include "mainwindow/MainWindow_ui.h"
#include "projects/QmlBridge.h"
#include "projects/SceneWriter.h"
#include "projects/ZipFixture.h"

#include <QDirIterator>

namespace {

class StartPageTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    root_ = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/sample-projects";
    // Removed both as a file and as a folder, because one test puts a plain file at this path.
    QFile::remove(root_);
    QDir(root_).removeRecursively();
  }
  void TearDown() override {
    RoadsTest::TearDown();
    QFile::remove(root_);
    QDir(root_).removeRecursively();
  }
  // Looks the page up by object name on the fixture's window; null when the window built a label
  // instead.
  QQuickWidget* page() { return window->findChild<QQuickWidget*>("samplePage"); }
  QmlBridge* bridge() {
    // The bridge is the object the page's QML context exposes as "qmlBridge"; the cast gives null
    // if it is not a QmlBridge.
    return page() ? qobject_cast<QmlBridge*>(page()->rootContext()->contextProperty("qmlBridge").value<QObject*>())
                  : nullptr;
  }
  QString root_;
};

TEST_F(StartPageTest, ThePageShowsAtStartOnlyWithTheSettingOnAndLeadsIntoTheWindow) {
  // Each pass builds a new window with the setting written just before, so both values are checked
  // on a fresh page.
  for (bool on : {false, true}) {
    settings().setSampleViewerShowOnStartup(on);
    MainWindow& w = makeWindow();
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->errors().isEmpty());
    EXPECT_EQ(page()->maximumWidth(), 4096);
    EXPECT_EQ(w.isSampleViewShown(), on) << on;
    EXPECT_EQ(bridge()->getShowOnStartup(), on);
    QQuickItem* status = page()->rootObject()->findChild<QQuickItem*>("statusText");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), "Status: OK");
  }
  // Called by name through Qt's meta-object system, so this works only while the method stays a
  // slot or invokable.
  QMetaObject::invokeMethod(bridge(), "dismissSampleProjectLoader");
  EXPECT_FALSE(window->isSampleViewShown());
}

TEST_F(StartPageTest, AMovebankSampleFromTheServerOpensAsAStudy) {
  const QString leroy = QString(PENDROVA_SHARED_DATA_DIR) + "/movebank/leroy.csv.gz";
  // The compressed export ships with the shared data; without it the test is skipped rather than
  // failed.
  if (!QFile::exists(leroy)) GTEST_SKIP() << "the real export is not here: " << leroy.toStdString();
  QProcess gunzip;
  // "-dc" writes the decompressed text to standard output and leaves the file in place.
  gunzip.start("gzip", {"-dc", leroy});
  ASSERT_TRUE(gunzip.waitForFinished(20000));
  const QByteArray csv = gunzip.readAllStandardOutput();
  ASSERT_GT(csv.size(), 1000);
  testenv::FileServerStandIn server;
  server.serve("/leroy.csv", csv);

  settings().setSampleViewerShowOnStartup(true);
  makeRoadsWindow(true);
  ASSERT_TRUE(window->isSampleViewShown());
  QSignalSpy opened(window.get(), &MainWindow::structure_changed);
  bridge()->loadSampleProject("leroy", server.url("/leroy.csv"), QUrl(""), QUrl(""), csv.size(), 0, "movebank_csv");
  while (appState.gangs.empty()) ASSERT_TRUE(opened.wait(20000));
  EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 1);
  EXPECT_FALSE(window->isSampleViewShown());
  // After the download has been opened the bridge takes new downloads again.
  EXPECT_TRUE(bridge()->property("acceptNewDownloads").toBool());
}

TEST_F(StartPageTest, ACloudSceneSampleOpensAsAScene) {
  QTemporaryDir src;
  ASSERT_TRUE(scenetest::writeGroupings(src.path() + "/scene", {{"1", "Anna", "2", "T", "k_a", 5}}));
  ASSERT_TRUE(scenetest::writeTrack(src.path() + "/scene", "k_a", scenetest::line(1000000, 5)));
  std::vector<std::pair<QString, QByteArray>> entries;
  // Walks every file below the temporary folder and stores its path relative to it, so the zip
  // keeps the "scene/" prefix.
  QDirIterator it(src.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    entries.push_back({QDir(src.path()).relativeFilePath(f.fileName()), f.readAll()});
  }
  // Written after the walk, so the zip is not among its own entries.
  const QString zip = src.path() + "/scene.zip";
  ASSERT_TRUE(ziptest::writeZip(zip, entries));
  QFile z(zip);
  ASSERT_TRUE(z.open(QIODevice::ReadOnly));
  const QByteArray bytes = z.readAll();
  testenv::FileServerStandIn server;
  server.serve("/scene.zip", bytes);

  settings().setSampleViewerShowOnStartup(true);
  makeRoadsWindow(true);
  QSignalSpy opened(window.get(), &MainWindow::structure_changed);
  bridge()->loadSampleProject("scene", server.url("/scene.zip"), QUrl(""), QUrl(""), bytes.size(), 100,
                              "cloud_scene_zip");
  // Timeouts are ignored here; after at most twenty one-second waits, the size check below
  // decides.
  for (int i = 0; i < 20 && appState.gangs.empty(); ++i) opened.wait(1000);
  ASSERT_EQ(appState.gangs.size(), 1u);
  // A scene from a zip opens as a cloud study.
  EXPECT_TRUE(appState.gangs.begin()->second->cloudStudy);
  EXPECT_FALSE(window->isSampleViewShown());
}

TEST_F(StartPageTest, AnUnusableSampleFolderShowsTheReasonAndTheProgramRunsOn) {
  QDir().mkpath(QFileInfo(root_).absolutePath());
  // A plain empty file where the sample folder should be, so the folder cannot be used.
  QFile blocker(root_);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  settings().setSampleViewerShowOnStartup(true);
  MainWindow& w = makeWindow();
  // No page is built; the label carries the reason, and the sample view still counts as shown
  // until hidden.
  EXPECT_EQ(page(), nullptr);
  auto* label = w.findChild<QLabel*>("samplePageUnavailable");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().startsWith("Sample projects are unavailable: ")) << label->text().toStdString();
  EXPECT_GT(label->text().size(), QString("Sample projects are unavailable: ").size());
  EXPECT_TRUE(w.isSampleViewShown());
  w.hideSampleView();
  EXPECT_FALSE(w.isSampleViewShown());
}

}  // namespace
