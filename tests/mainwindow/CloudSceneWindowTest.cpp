#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

#include "WindowFixture.h"
#include "common/FileServerStandIn.h"
#include "common/FullDisk.h"
#include "mainwindow/GuiStudy.h"
#include "map/map_widget.h"
#include "projects/PendrovaCloudStudy.h"
#include "projects/SceneWriter.h"
#include "projects/ZipFixture.h"

namespace {

// Answers the ID question from a queue.
class SceneAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  // Each getText pops one entry; a nullopt entry stands for a cancelled prompt, and an empty queue
  // also answers nullopt.
  std::deque<std::optional<QString>> texts;
  QStringList files;
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override {
    if (texts.empty()) return std::nullopt;
    auto t = texts.front();
    texts.pop_front();
    return t;
  }
  // Every open-file dialog returns the same list.
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
};

class CloudSceneWindowTest : public WindowTest {
 protected:
  // Replaces the fixture's asker with a SceneAsker writing to the same message, dialog and URL
  // records; the raw pointer is kept because the window takes ownership.
  MainWindow& open() {
    makeWindow();
    auto a = std::make_unique<SceneAsker>(&messages, &dialogs, &urls);
    asker = a.get();
    window->setAsker(std::move(a));
    window->setCloudSceneTimeouts(5000, 5000);
    return *window;
  }
  // A scene of two named groupings and one whose key holds "null".
  QString writeScene(const QString& folder) {
    // The third grouping has "null" as its key, empty names and a track key of null_5.
    EXPECT_TRUE(scenetest::writeGroupings(folder, {{"2", "Zoe", "9", "T9", "k_b", 42},
                                                   {"1", "Anna", "8", "T8", "k_a", 7},
                                                   {"null", "", "5", "", "null_5", 3}}));
    EXPECT_TRUE(scenetest::writeTrack(folder, "k_a", scenetest::line(1000000, 7)));
    // k_b is written at 11.0, 51.0, which the bounding-box check reads back as xmin.
    EXPECT_TRUE(scenetest::writeTrack(folder, "k_b", scenetest::line(2000000, 42, 11.0, 51.0)));
    EXPECT_TRUE(scenetest::writeTrack(folder, "null_5", scenetest::line(3000000, 3)));
    return folder + "/groupings.csv";
  }
  // First gang that holds a cloud study; null when none is open.
  const GuiStudy* sceneRow() const {
    for (const auto& [id, gang] : appState.gangs)
      if (gang->cloudStudy) return gang->guiStudy.get();
    return nullptr;
  }
  // An empty text matches any message with that title.
  bool boxShown(const QString& title, const QString& text = QString()) const {
    for (const AskedMessage& m : messages)
      if (m.title == title && (text.isEmpty() || m.text == text)) return true;
    return false;
  }
  SceneAsker* asker = nullptr;
};

TEST_F(CloudSceneWindowTest, AFileOpensAsSortedRowsWithKeysAndTheUnnamedUnticked) {
  MainWindow& w = open();
  // Counts are taken first because the map already has layers before any scene is opened.
  const size_t layersBefore = w.getMapWidget()->layerList().size();
  const size_t picksBefore = w.getMapWidget()->pickLayerList().size();
  QString file = writeScene(tmp.path() + "/scene");
  ASSERT_TRUE(w.open_cloud_scene_from_file(file));
  // The tile cache, the trails, the current positions and the heat map; one pick layer.
  EXPECT_EQ(w.getMapWidget()->layerList().size(), layersBefore + 4);
  EXPECT_EQ(w.getMapWidget()->pickLayerList().size(), picksBefore + 1);
  // Grabbing paints the widget, which runs every new layer over the scene.
  w.getMapWidget()->grab();  // every layer paints the scene
  const GuiStudy* study = sceneRow();
  ASSERT_NE(study, nullptr);
  EXPECT_EQ(study->name, "Pendrova Cloud Study");
  ASSERT_EQ(study->groupings.size(), 3u);
  // Anna's row comes before Zoe's even though the file lists Zoe first; the "null" grouping ends
  // last, named from its tag id.
  EXPECT_EQ(study->groupings[0]->name, "individual_Anna_tag_T8");
  EXPECT_EQ(study->groupings[1]->name, "individual_Zoe_tag_T9");
  EXPECT_EQ(study->groupings[2]->name, "tag_#5");
  EXPECT_EQ(study->groupings[0]->sensors[0]->name, "GPS 7");
  EXPECT_EQ(study->groupings[2]->sensors[0]->name, "GPS");
  // The unnamed grouping starts unticked and is drawn at half saturation, against full saturation
  // for named ones.
  EXPECT_FALSE(study->groupings[2]->checked);
  EXPECT_NEAR(study->groupings[2]->color.saturationF(), 0.5, 0.01);
  EXPECT_NEAR(study->groupings[0]->color.saturationF(), 1.0, 0.01);
  const GuiSensor* gps = study->groupings[1]->sensors[0];
  EXPECT_EQ(w.getSensorGroupingKey(gps->identity), "k_b");
  const std::vector<Identity> shown = w.getEnabledSensorIdentities();
  // Only the two ticked groupings count as enabled.
  EXPECT_EQ(shown.size(), 2u);
  // The scene's extent takes the unticked track too.
  EXPECT_DOUBLE_EQ(gps->getBoundingBox().xmin, 11.0);

  // Closing takes away all four layers and the pick layer.
  w.closeAll();
  EXPECT_EQ(sceneRow(), nullptr);
  EXPECT_EQ(w.getMapWidget()->layerList().size(), layersBefore);
  EXPECT_EQ(w.getMapWidget()->pickLayerList().size(), picksBefore);
}

TEST_F(CloudSceneWindowTest, WrongAndBrokenScenesOpenNothing) {
  MainWindow& w = open();
  // An empty CSV is not a scene.
  QFile other(tmp.path() + "/x.csv");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  QString wrong = other.fileName();
  EXPECT_FALSE(w.open_cloud_scene_from_file(wrong));
  EXPECT_TRUE(boxShown("Open failed", "Not a Pendrova Cloud Scene!"));

  QString broken = writeScene(tmp.path() + "/broken");
  // Cutting 32 bytes off k_a's point file breaks the scene; the open fails and leaves no row.
  QFile points(tmp.path() + "/broken/mb-track/k_a_points.bin");
  ASSERT_TRUE(points.resize(points.size() - 32));
  messages.clear();
  EXPECT_FALSE(w.open_cloud_scene_from_file(broken));
  EXPECT_TRUE(boxShown("Open failed"));
  EXPECT_EQ(sceneRow(), nullptr);

  // Two chosen files do nothing.
  asker->files = QStringList{wrong, broken};
  messages.clear();
  w.on_action_open_pendrova_cloud_scene_triggered();
  EXPECT_TRUE(messages.empty());
}

TEST_F(CloudSceneWindowTest, AnIdIsDownloadedOnceAndBadIdsAreRefused) {
  // The scene zipped into two parts, served as the test route expects.
  const QString src = tmp.path() + "/src";
  writeScene(src);
  const QString p1 = tmp.path() + "/p1.zip", p2 = tmp.path() + "/p2.zip";
  auto bytesOf = [](const QString& f) {
    QFile q(f);
    q.open(QIODevice::ReadOnly);
    return q.readAll();
  };
  std::vector<std::pair<QString, QByteArray>> first, second;
  QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    // Relative paths keep the subfolders inside each zip; tile cache files go to the second part.
    const QString rel = QDir(src).relativeFilePath(f);
    (rel.startsWith("mb-tilecache") ? second : first).push_back({rel, bytesOf(f)});
  }
  ASSERT_TRUE(ziptest::writeZip(p1, first));
  ASSERT_TRUE(ziptest::writeZip(p2, second));
  testenv::FileServerStandIn server;
  server.serve("/test-data/cloudscenes/s1/p1.zip", bytesOf(p1));
  server.serve("/test-data/cloudscenes/s1/p2.zip", bytesOf(p2));
  const QString base = server.url("/test-data/cloudscenes/s1/").toString();
  // Each entry gives the part's URL and its real byte size.
  server.serve("/test-data/cloudscenes/s1/list.json",
               QString(R"([{"url":"%1p1.zip","size_bytes":%2,"size_bytes_extracted":1},{"url":"%1p2.zip","size_bytes":%3,"size_bytes_extracted":1}])")
                   .arg(base)
                   .arg(bytesOf(p1).size())
                   .arg(bytesOf(p2).size())
                   .toUtf8());
  MainWindow& w = open();
  // IDs take the form host:port:scene.
  const QString id = QString("localhost:%1:s1").arg(server.url("/").port());
  // In order: a cancelled prompt, a non-numeric port, a path-like ID, then the valid one.
  asker->texts = {std::nullopt, QString("localhost:x:s1"), QString("../up"), id};
  // All three, the cancelled prompt included, end in the same Invalid ID box.
  for (int i = 0; i < 3; ++i) {
    messages.clear();
    w.on_action_open_pendrova_cloud_scene_by_id_triggered();
    EXPECT_TRUE(boxShown("Invalid ID", "This ID does not seem to be valid.")) << i;
  }
  w.on_action_open_pendrova_cloud_scene_by_id_triggered();
  ASSERT_NE(sceneRow(), nullptr);
  EXPECT_EQ(sceneRow()->groupings.size(), 3u);
  // One request for the list and one for each of the two parts.
  EXPECT_EQ(server.requests.size(), 3);

  // A second open finds the scene on disk.
  server.requests.clear();
  asker->texts = {id};
  w.on_action_open_pendrova_cloud_scene_by_id_triggered();
  ASSERT_NE(sceneRow(), nullptr);
  EXPECT_TRUE(server.requests.isEmpty());

  // A part that unpacks to far more than it declares: the box names the cause.
  const QString bomb = tmp.path() + "/bomb.zip";
  // Three MiB of zeros against a declared unpacked size of 100 bytes.
  ASSERT_TRUE(ziptest::writeZip(bomb, {{"groupings.csv", "g\n"}, {"zeros.bin", QByteArray(3 << 20, '\0')}}));
  server.serve("/test-data/cloudscenes/b1/bomb.zip", bytesOf(bomb));
  server.serve("/test-data/cloudscenes/b1/list.json",
               QString(R"([{"url":"%1bomb.zip","size_bytes":%2,"size_bytes_extracted":100}])")
                   .arg(server.url("/test-data/cloudscenes/b1/").toString())
                   .arg(bytesOf(bomb).size())
                   .toUtf8());
  messages.clear();
  asker->texts = {QString("localhost:%1:b1").arg(server.url("/").port())};
  w.on_action_open_pendrova_cloud_scene_by_id_triggered();
  EXPECT_TRUE(boxShown("Unzip failed", "Failed to unzip cloud scene for ID 'b1'\nunpacked size exceeds the declared 100 bytes"));
  EXPECT_EQ(sceneRow(), nullptr);

  // A disk that fills up during a part: the box gives the part and the system's reason.
  server.serveGenerated("/test-data/cloudscenes/f1/big.zip", 300000, 'z');
  server.serve("/test-data/cloudscenes/f1/list.json",
               QString(R"([{"url":"%1big.zip","size_bytes":300000,"size_bytes_extracted":1}])")
                   .arg(server.url("/test-data/cloudscenes/f1/").toString())
                   .toUtf8());
  messages.clear();
  asker->texts = {QString("localhost:%1:f1").arg(server.url("/").port())};
  {
    // The full-disk limit lasts only for this block, so the checks after it run without it.
    testenv::FullDisk full(100000);
    w.on_action_open_pendrova_cloud_scene_by_id_triggered();
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Download");
  EXPECT_TRUE(messages[0].text.startsWith("Failed to download cloud scene for ID 'f1'\n"));
  // The text ends with the part's temporary file path and the system's error text.
  EXPECT_TRUE(messages[0].text.endsWith("/f1.tmp/big.zip.tmp: File too large")) << messages[0].text.toStdString();
  EXPECT_EQ(sceneRow(), nullptr);
}

TEST_F(CloudSceneWindowTest, ARefusedListOrAnOversizedPartIsNamedInTheBox) {
  testenv::FileServerStandIn server;
  const QString port = QString::number(server.url("/").port());
  // Parts whose listed sizes together cannot be counted: the 513th is one too many.
  const QString r1 = server.url("/test-data/cloudscenes/r1/").toString();
  QStringList entries;
  // Counting both listed sizes per entry, 512 entries reach 9.216e18, under 9223372036854775807;
  // the 513th, p512, adds 1.8e16 and passes it.
  for (int i = 0; i < 513; ++i)
    entries << QString(R"({"url":"%1p%2.zip","size_bytes":9e15,"size_bytes_extracted":9e15})").arg(r1).arg(i);
  server.serve("/test-data/cloudscenes/r1/list.json", "[" + entries.join(',').toUtf8() + "]");
  // A part listed at 1,000 bytes whose server sends 3 MiB.
  const QString o1 = server.url("/test-data/cloudscenes/o1/").toString();
  // The server sends 3 MiB for a part the list gives as 1000 bytes.
  server.serveGenerated("/test-data/cloudscenes/o1/big.zip", 3 << 20, 'z');
  server.serve("/test-data/cloudscenes/o1/list.json",
               QString(R"([{"url":"%1big.zip","size_bytes":1000,"size_bytes_extracted":1}])").arg(o1).toUtf8());
  MainWindow& w = open();
  const struct {
    const char* id;
    const char* title;
    QString text;
  } cases[] = {
      {"r1", "Download failed",
       "Failed to download cloud scene for ID 'r1'\nRefused part list entry: " + r1 +
           "p512.zip - the listed sizes add up beyond 9223372036854775807 bytes"},
      {"o1", "Download",
       "Failed to download cloud scene for ID 'o1'\nPart big.zip is larger than its listed 1000 bytes; its download "
       "was stopped"},
  };
  for (const auto& c : cases) {
    messages.clear();
    // arg(port, c.id) fills %1 and %2 in one call.
    asker->texts = {QString("localhost:%1:%2").arg(port, c.id)};
    w.on_action_open_pendrova_cloud_scene_by_id_triggered();
    ASSERT_EQ(messages.size(), 1u) << c.id;
    EXPECT_EQ(messages[0].title, c.title) << c.id;
    EXPECT_EQ(messages[0].text, c.text) << c.id;
    EXPECT_EQ(sceneRow(), nullptr) << c.id;
  }
}

}  // namespace
