// The video mapping files: the JSON form, the default file and the chosen ones.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "VideoWindowSupport.h"
#include "common/FullDisk.h"

namespace {

using videotest::FakeWindow;
using videotest::field;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

TEST(VideoMappingTest, Reading) {
  struct Case {
    const char* name;
    QByteArray json;
    bool ok;
    std::vector<int64_t> starts;
  };
  const std::vector<Case> cases = {
      {"version as text", R"({"version":"1","mappings":[{"resource":"a","start_utc":"5","duration_s":"1"}]})", false, {}},
      {"no version", R"({"mappings":[]})", false, {}},
      {"broken", R"({"version":1,)", false, {}},
      {"start as a number", R"({"version":1,"mappings":[{"resource":"a","start_utc":5,"duration_s":"1"}]})", true, {0}},
      {"start not decimal", R"({"version":1,"mappings":[{"resource":"a","start_utc":"0x10"}]})", true, {0}},
      {"empty resource skipped",
       R"({"version":1,"mappings":[{"resource":"","start_utc":"1"},{"resource":"b","start_utc":"2"}]})", true, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMapping::Content content;
    EXPECT_EQ(VideoMapping::fromJson(c.json, content), c.ok);
    if (!c.ok) continue;
    std::vector<int64_t> starts;
    for (const auto& e : content.entries) starts.push_back(e.startUtcMs);
    EXPECT_EQ(starts, c.starts);
  }
  VideoMapping::Content negative;
  ASSERT_TRUE(VideoMapping::fromJson(R"({"version":1,"mappings":[{"resource":"a","duration_s":"-5"}]})", negative));
  EXPECT_EQ(negative.entries.at(0).lengthMs, 0);
}

TEST(VideoMappingTest, SaveAndLoadThroughTheButtons) {
  QTemporaryDir dir;
  FakeWindow a;
  a.window->resourceList().addResource("/v/one.mp4", "first", 1722588621000, 250);
  a.window->resourceList().addResource("/v/two.mp4", "", -5, 3000);
  a.window->createFromResources();
  a.asker.saveFiles << dir.path() + "/x.JSON";
  field<QToolButton>(*a.window, "toolButton_saveVideoMapping")->click();
  const QString saved = dir.path() + "/x.JSON.json";
  const QJsonObject root = QJsonDocument::fromJson(readAll(saved)).object();
  EXPECT_EQ(root.value("version"), QJsonValue(1));
  EXPECT_EQ(root.value("mplayer_binary").toString(), videotest::standinProgram());
  const QJsonObject first = root.value("mappings").toArray().at(0).toObject();
  EXPECT_EQ(first.value("duration_s"), QJsonValue("250"));
  EXPECT_EQ(first.value("start_utc"), QJsonValue("1722588621000"));

  FakeWindow b;
  b.window->resourceList().addResource("/v/existing.mp4", "", 0, 1);
  b.asker.openFiles << saved;
  field<QToolButton>(*b.window, "toolButton_loadVideoMapping")->click();
  const auto all = b.window->resourceList().all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]->id, 1);
  EXPECT_EQ(all[1]->path, "/v/one.mp4");
  EXPECT_EQ(all[1]->notes, "first");
  EXPECT_EQ(all[1]->startUtcMs, 1722588621000);
  EXPECT_EQ(all[1]->lengthMs, 250);
  EXPECT_EQ(all[2]->path, "/v/two.mp4");
  EXPECT_EQ(all[2]->startUtcMs, -5);
  EXPECT_EQ(field<ResourceTableWidget>(*b.window, "tableWidget_videoFiles")->rowCount(), 3);
}

TEST(VideoMappingTest, AChosenMappingDoesNotPickTheProgram) {
  QTemporaryDir dir;
  const QString foreign = dir.path() + "/foreign.json";
  writeFile(foreign, R"({"version":1,"mplayer_binary":"/bin/sh","mappings":[{"resource":"a","start_utc":"1"}]})");
  {
    FakeWindow w;
    w.asker.openFiles << foreign;
    field<QToolButton>(*w.window, "toolButton_loadVideoMapping")->click();
    EXPECT_EQ(w.window->resourceList().size(), 1u);
    EXPECT_EQ(w.window->mpvProgram(), videotest::standinProgram());
  }  // closing writes the default file with the user's own program
  FakeWindow again(QString(), true);
  EXPECT_EQ(again.window->mpvProgram(), videotest::standinProgram());
  EXPECT_EQ(again.asker.count("Mpv player required"), 0);
  EXPECT_EQ(again.window->resourceList().size(), 1u);
}

TEST(VideoMappingTest, ABrokenDefaultIsKeptAside) {
  const QString path = VideoMapping::defaultFile();
  QDir().mkpath(QFileInfo(path).path());
  QFile::remove(path + ".bak");
  writeFile(path, R"({"version":2,"mappings":[{"resource":"precious","start_utc":"1"}]})");
  {
    FakeWindow w(videotest::standinProgram(), true);
    EXPECT_EQ(w.asker.count("Video mapping unreadable"), 1);
    EXPECT_TRUE(w.window->resourceList().empty());
    EXPECT_TRUE(readAll(path + ".bak").contains("precious"));
    w.window->resourceList().addResource("/v/new.mp4", "", 1, 1);
    w.window->close();
  }
  VideoMapping::Content content;
  EXPECT_TRUE(VideoMapping::fromJson(readAll(path), content));
  ASSERT_EQ(content.entries.size(), 1u);
  EXPECT_EQ(content.entries[0].path, "/v/new.mp4");
  EXPECT_TRUE(readAll(path + ".bak").contains("precious"));
}

TEST(VideoMappingTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/map.json";
  FakeWindow w;
  for (int i = 0; i < 200; ++i) w.window->resourceList().addResource(QString("/v/%1.mp4").arg(i), "", i, 1);
  writeFile(target, "old content");
  {
    testenv::FullDisk disk(1000);
    EXPECT_FALSE(w.window->saveMapping(target));
  }
  EXPECT_EQ(readAll(target), "old content");
  ASSERT_EQ(w.asker.count("Failed to save video mapping"), 1);
  EXPECT_TRUE(w.asker.asked.back().text.startsWith("Target location was: " + target));
}

}  // namespace

namespace {

TEST(VideoMappingTest, EntriesThatCannotBePathsOrTimesRefuseTheFile) {
  using R = VideoMapping::ReadResult;
  const QByteArray longPath = QByteArray(40000, 'p');
  struct Case {
    const char* name;
    QByteArray json;
    R result;
  };
  const std::vector<Case> cases = {
      {"start near the lower limit",
       R"({"version":1,"mappings":[{"resource":"a","start_utc":"-9223372036854775798","duration_s":"1000"}]})",
       R::Refused},
      {"start past 9999", R"({"version":1,"mappings":[{"resource":"a","start_utc":"253402300800000"}]})", R::Refused},
      {"start beyond 64 bits", R"({"version":1,"mappings":[{"resource":"a","start_utc":"99999999999999999999"}]})",
       R::Refused},
      {"length near the upper limit",
       R"({"version":1,"mappings":[{"resource":"a","start_utc":"1","duration_s":"9223372036854775800"}]})", R::Refused},
      {"path too long", R"({"version":1,"mappings":[{"resource":")" + longPath + R"("}]})", R::Refused},
      {"before 1970 and to 9999",
       R"({"version":1,"mappings":[{"resource":"a","start_utc":"-62135596800000"},{"resource":"b","start_utc":"253402300799999"}]})",
       R::Loaded},
      {"values of other keys skipped",
       R"({"x":[{"y":[1,2,{"z":null}]},"s",true],"version":1,"mappings":[{"q":{"r":[]},"resource":"a"},7,"s"]})",
       R::Loaded},
      {"garbage after the object", R"({"version":1} x)", R::Incompatible},
      {"deep nesting", "{\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + ",\"version\":1}", R::Incompatible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMapping::Content content;
    QString reason;
    EXPECT_EQ(VideoMapping::parse(c.json.constData(), size_t(c.json.size()), content, &reason), c.result);
    if (c.result == R::Refused) {
      EXPECT_FALSE(reason.isEmpty());
      EXPECT_TRUE(content.entries.empty());
    }
  }
  // Escapes as JSON has them.
  VideoMapping::Content content;
  const QByteArray escaped = R"({"version":1,"mappings":[{"resource":"\/v\/caf\u00e9 \ud83d\ude00\"x\".mp4","notes":"a\nb"}]})";
  ASSERT_EQ(VideoMapping::parse(escaped.constData(), size_t(escaped.size()), content), R::Loaded);
  EXPECT_EQ(content.entries.at(0).path, QString::fromUtf8("/v/caf\xC3\xA9 \xF0\x9F\x98\x80\"x\".mp4"));
  EXPECT_EQ(content.entries.at(0).notes, "a\nb");
}

TEST(VideoMappingTest, AHugeMappingIsRefusedNamingTheFile) {
  // The default file: put aside, the list starts empty, the user is told which file.
  const QString path = VideoMapping::defaultFile();
  QDir().mkpath(QFileInfo(path).path());
  QFile::remove(path + ".bak");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"version":1,"mappings":[{"resource":")");
    ASSERT_TRUE(f.resize(VideoMapping::kMaxFileBytes + 1));  // sparse: nothing is written
  }
  {
    FakeWindow w(videotest::standinProgram(), true);
    ASSERT_EQ(w.asker.count("Video mapping unreadable"), 1);
    EXPECT_TRUE(w.asker.asked.at(0).text.contains(path));
    EXPECT_TRUE(w.window->resourceList().empty());
    EXPECT_TRUE(QFileInfo(path + ".bak").size() > VideoMapping::kMaxFileBytes);
  }
  QFile::remove(path + ".bak");

  // A chosen file: refused with its name; the list stays as it was.
  QTemporaryDir dir;
  const QString chosen = dir.path() + "/huge.json";
  writeFile(chosen, R"({"version":1,"mappings":[{"resource":"ok"},{"resource":")" + QByteArray(300000, 'p') + "\"}]}");
  FakeWindow w;
  w.window->resourceList().addResource("/v/kept.mp4", "", 1, 1);
  w.asker.openFiles << chosen;
  field<QToolButton>(*w.window, "toolButton_loadVideoMapping")->click();
  ASSERT_EQ(w.asker.count("Video mapping refused"), 1);
  EXPECT_TRUE(w.asker.asked.back().text.contains(chosen));
  ASSERT_EQ(w.window->resourceList().size(), 1u);
  EXPECT_EQ(w.window->resourceList().all().at(0)->path, "/v/kept.mp4");
}

}  // namespace
