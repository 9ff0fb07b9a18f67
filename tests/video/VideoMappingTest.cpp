// The video mapping files: the JSON form, the default file and the chosen ones.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>

#include "VideoWindowSupport.h"
#include "common/FullDisk.h"

namespace {

using videotest::FakeWindow;
using videotest::field;

// Gives an empty array when the file cannot be opened, so a missing file reads like an empty one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// ASSERT_TRUE inside a void helper ends only the helper. The test goes on and fails on what it
// reads later.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// fromJson needs "version" to be the number 1; text or a missing version fails the whole read. A
// start that is a JSON number or not a decimal string reads as 0. Entries with an empty resource
// are dropped, so only "b" remains.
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
  // A negative length is stored as 0.
  EXPECT_EQ(negative.entries.at(0).lengthMs, 0);
}

TEST(VideoMappingTest, SaveAndLoadThroughTheButtons) {
  QTemporaryDir dir;
  FakeWindow a;
  a.window->resourceList().addResource("/v/one.mp4", "first", 1722588621000, 250);
  a.window->resourceList().addResource("/v/two.mp4", "", -5, 3000);
  a.window->createFromResources();
  // The queued name answers the save dialog. ".json" is appended even though the name ends in
  // ".JSON".
  a.asker.saveFiles << dir.path() + "/x.JSON";
  field<QToolButton>(*a.window, "toolButton_saveVideoMapping")->click();
  const QString saved = dir.path() + "/x.JSON.json";
  const QJsonObject root = QJsonDocument::fromJson(readAll(saved)).object();
  EXPECT_EQ(root.value("version"), QJsonValue(1));
  EXPECT_EQ(root.value("mplayer_binary").toString(), videotest::standinProgram());
  const QJsonObject first = root.value("mappings").toArray().at(0).toObject();
  // Lengths and starts are written as decimal strings, not as JSON numbers.
  EXPECT_EQ(first.value("duration_s"), QJsonValue("250"));
  EXPECT_EQ(first.value("start_utc"), QJsonValue("1722588621000"));

  FakeWindow b;
  b.window->resourceList().addResource("/v/existing.mp4", "", 0, 1);
  b.asker.openFiles << saved;
  field<QToolButton>(*b.window, "toolButton_loadVideoMapping")->click();
  const auto all = b.window->resourceList().all();
  ASSERT_EQ(all.size(), 3u);
  // Loading appends after the existing row (id 0), so the loaded rows get ids 1 and 2. Notes and a
  // start before 1970 come back unchanged.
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
  // The chosen file names "/bin/sh" as the player program. Loading must take its entries but not
  // that program.
  writeFile(foreign, R"({"version":1,"mplayer_binary":"/bin/sh","mappings":[{"resource":"a","start_utc":"1"}]})");
  {
    FakeWindow w;
    w.asker.openFiles << foreign;
    field<QToolButton>(*w.window, "toolButton_loadVideoMapping")->click();
    EXPECT_EQ(w.window->resourceList().size(), 1u);
    EXPECT_EQ(w.window->mpvProgram(), videotest::standinProgram());
  }  // closing writes the default file with the user's own program
  FakeWindow again(QString(), true);
  // The reopened window reads the default file the first window wrote, so it finds the user's
  // program there and does not ask for one.
  EXPECT_EQ(again.window->mpvProgram(), videotest::standinProgram());
  EXPECT_EQ(again.asker.count("Mpv player required"), 0);
  EXPECT_EQ(again.window->resourceList().size(), 1u);
}

TEST(VideoMappingTest, ABrokenDefaultIsKeptAside) {
  const QString path = VideoMapping::defaultFile();
  QDir().mkpath(QFileInfo(path).path());
  // Any old .bak is removed first, so the check that follows proves this run wrote it.
  QFile::remove(path + ".bak");
  // A version other than 1 makes the default file unreadable.
  writeFile(path, R"({"version":2,"mappings":[{"resource":"precious","start_utc":"1"}]})");
  {
    FakeWindow w(videotest::standinProgram(), true);
    // The user is told once, the list starts empty, and the old bytes are copied to ".bak".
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
  // Closing writes the new list to the default path, and the .bak still holds the old content.
  EXPECT_TRUE(readAll(path + ".bak").contains("precious"));
}

TEST(VideoMappingTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  QTemporaryDir dir;
  const QString target = dir.path() + "/map.json";
  FakeWindow w;
  // 200 entries give a mapping the limited disk is expected to refuse.
  for (int i = 0; i < 200; ++i) w.window->resourceList().addResource(QString("/v/%1.mp4").arg(i), "", i, 1);
  writeFile(target, "old content");
  {
    testenv::FullDisk disk(1000);
    EXPECT_FALSE(w.window->saveMapping(target));
  }
  // The failed save must leave the target as it was, so the old bytes are not given up before the
  // new ones are safely written.
  EXPECT_EQ(readAll(target), "old content");
  ASSERT_EQ(w.asker.count("Failed to save video mapping"), 1);
  // The message starts with the target path, so the user knows which file was kept.
  EXPECT_TRUE(w.asker.asked.back().text.startsWith("Target location was: " + target));
}

}  // namespace

namespace {

// parse sorts input three ways. Values that JSON allows but that cannot be paths or times are
// Refused, with a reason and no entries. Well-formed files are Loaded. Text it does not take as a
// mapping, such as trailing bytes or very deep nesting, is Incompatible.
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
    // resize makes the file one byte over the limit without the test building the content in
    // memory.
    ASSERT_TRUE(f.resize(VideoMapping::kMaxFileBytes + 1));  // sparse: nothing is written
  }
  {
    FakeWindow w(videotest::standinProgram(), true);
    ASSERT_EQ(w.asker.count("Video mapping unreadable"), 1);
    // The message names the default path.
    EXPECT_TRUE(w.asker.asked.at(0).text.contains(path));
    EXPECT_TRUE(w.window->resourceList().empty());
    // The whole oversized file is moved to .bak, not cut down.
    EXPECT_TRUE(QFileInfo(path + ".bak").size() > VideoMapping::kMaxFileBytes);
  }
  QFile::remove(path + ".bak");

  // A chosen file: refused with its name; the list stays as it was.
  QTemporaryDir dir;
  const QString chosen = dir.path() + "/huge.json";
  // The second entry's 300000-byte path makes the file refused as a whole, so even the valid first
  // entry is not added.
  writeFile(chosen, R"({"version":1,"mappings":[{"resource":"ok"},{"resource":")" + QByteArray(300000, 'p') + "\"}]}");
  FakeWindow w;
  w.window->resourceList().addResource("/v/kept.mp4", "", 1, 1);
  w.asker.openFiles << chosen;
  field<QToolButton>(*w.window, "toolButton_loadVideoMapping")->click();
  ASSERT_EQ(w.asker.count("Video mapping refused"), 1);
  EXPECT_TRUE(w.asker.asked.back().text.contains(chosen));
  // The list keeps only the row it had before.
  ASSERT_EQ(w.window->resourceList().size(), 1u);
  EXPECT_EQ(w.window->resourceList().all().at(0)->path, "/v/kept.mp4");
}

}  // namespace

namespace {

// What Qt's JSON reader, which read these files before, made of the bytes: a mapping when they
// are an object with "version" 1.
bool qtReadsAMapping(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  // Only a document Qt parses without error and whose "version" equals the number 1 counts as a
  // mapping.
  return error.error == QJsonParseError::NoError && doc.object().value("version") == QJsonValue(1);
}

// A byte-order mark, as editors on other systems write one, is read; what Qt's reader refused
// (text that is not UTF-8 above all) is still refused, and what it took is still taken.
TEST(VideoMappingTest, ReadsWhatQtsReaderRead) {
  const QByteArray bom = "\xEF\xBB\xBF";
  const auto mapping = [](const QByteArray& path) {
    return R"({"version":1,"mappings":[{"resource":")" + path + R"(","start_utc":"5","duration_s":"1"}]})";
  };
  struct Case {
    const char* name;
    QByteArray json;
  };
  // No case states its own outcome. Each must give the same verdict as Qt's reader, whether the
  // difference is a byte-order mark, a UTF-8 fault, an escape, a number form or trailing bytes.
  const std::vector<Case> cases = {
      {"byte-order mark", bom + mapping("a")},
      {"byte-order mark and indented text", bom + "{\n    \"version\": 1,\n    \"mappings\": [\n    ]\n}\n"},
      {"two byte-order marks", bom + bom + mapping("a")},
      {"blank before the mark", " " + bom + mapping("a")},
      {"mark inside", "{" + bom + R"("version":1})"},
      {"UTF-8 path", mapping("/v/caf\xC3\xA9 \xF0\x9F\x98\x80.mp4")},
      {"noncharacter", mapping("\xEF\xBF\xBE")},
      {"Latin-1 byte", mapping("caf\xE9")},
      {"stray continuation byte", mapping("a\x80")},
      {"overlong slash", mapping("\xC0\xAF")},
      {"encoded surrogate", mapping("\xED\xA0\x80")},
      {"beyond U+10FFFF", mapping("\xF4\x90\x80\x80")},
      {"cut-off sequence", mapping("\xE2\x82")},
      {"invalid UTF-8 in a skipped value", R"({"version":1,"other":")" + QByteArray("\xFF") + R"("})"},
      {"invalid UTF-8 in a key", R"({"version":1,")" + QByteArray("\xFE") + R"(":1})"},
      {"unknown escape in a skipped value", R"({"version":1,"other":"\q"})"},
      {"tab inside a note", R"({"version":1,"mappings":[{"resource":"a","notes":"x)" + QByteArray("\t") + R"(y"}]})"},
      {"version 1.", R"({"version":1.})"},
      {"version 1.0e0", R"({"version":1.0e0})"},
      {"version 01", R"({"version":01})"},
      {"version 1e400", R"({"version":1,"x":1e400})"},
      {"NUL after the object", QByteArray(R"({"version":1})") + QByteArray(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMapping::Content content;
    const bool loaded =
        VideoMapping::parse(c.json.constData(), size_t(c.json.size()), content) == VideoMapping::ReadResult::Loaded;
    EXPECT_EQ(loaded, qtReadsAMapping(c.json));
  }
  VideoMapping::Content content;
  const QByteArray marked = bom + mapping("/v/caf\xC3\xA9.mp4");
  // After the mark, the path is decoded as UTF-8 and the start string "5" becomes 5 ms.
  ASSERT_EQ(VideoMapping::parse(marked.constData(), size_t(marked.size()), content), VideoMapping::ReadResult::Loaded);
  ASSERT_EQ(content.entries.size(), 1u);
  EXPECT_EQ(content.entries[0].path, QString::fromUtf8("/v/caf\xC3\xA9.mp4"));
  EXPECT_EQ(content.entries[0].startUtcMs, 5);
}

TEST(VideoMappingTest, ADefaultMappingWithAByteOrderMarkOpens) {
  const QString path = VideoMapping::defaultFile();
  QDir().mkpath(QFileInfo(path).path());
  QFile::remove(path + ".bak");
  writeFile(path, "\xEF\xBB\xBF" R"({"version":1,"mappings":[{"resource":"/v/kept.mp4","start_utc":"7"}]})");
  FakeWindow w(videotest::standinProgram(), true);
  EXPECT_EQ(w.asker.count("Video mapping unreadable"), 0);
  // A default file that reads well is neither reported nor copied aside.
  EXPECT_FALSE(QFile::exists(path + ".bak"));
  ASSERT_EQ(w.window->resourceList().size(), 1u);
  EXPECT_EQ(w.window->resourceList().all().at(0)->startUtcMs, 7);
}

// The file is written piece by piece, byte for byte as Qt's indented JSON of the same list.
TEST(VideoMappingTest, WrittenAsQtWritesIt) {
  // Reference text. QJsonObject sorts its keys, so the writer must put them in the same order,
  // with numbers as strings and Qt's indentation.
  const auto qtJson = [](const QString& program, const VideoResourceList& list) {
    QJsonArray mappings;
    for (const VideoResource* r : list.all())
      mappings.append(QJsonObject{{"resource", r->path},
                                  {"start_utc", QString::number(r->startUtcMs)},
                                  {"duration_s", QString::number(r->lengthMs)},
                                  {"notes", r->notes}});
    return QJsonDocument(QJsonObject{{"version", 1}, {"mplayer_binary", program}, {"mappings", mappings}})
        .toJson(QJsonDocument::Indented);
  };
  VideoResourceList list;
  // An empty list must also match, including the empty "mappings" array.
  EXPECT_EQ(VideoMapping::toJson("", list), qtJson("", list));
  list.addResource("/v/plain.mp4", "", 1722588621000, 250);
  // Backslashes, quotes, non-ASCII, DEL, control characters and a slash cover every escaping rule
  // the writer has to share with Qt.
  list.addResource(QString::fromUtf8("C:\\v\\\"caf\xC3\xA9\" \xF0\x9F\x98\x80\x7F.mp4"), "a\nb\tc\x01\x1f/", -5, 0);
  QString lone = "x";
  lone += QChar(0xD800);
  // Unpaired surrogates and the 64-bit extremes must be written as Qt writes them.
  list.addResource(lone, QString(QChar(0xDC00)) + QChar(0xFFFE), INT64_MIN, INT64_MAX);
  const QString program = QString::fromUtf8("/opt/m\xC3\xBCpv/mpv");
  EXPECT_EQ(VideoMapping::toJson(program, list), qtJson(program, list));

  // In pieces of a few bytes, the same text.
  QByteArray pieces;
  int count = 0;
  // The writer hands each piece to the sink, which returns true to continue. The last argument
  // asks for pieces of a few bytes, and more than one call proves the text really came in pieces.
  ASSERT_TRUE(VideoMapping::write(
      program, list.size(), [&](size_t i) { return list.at(i); },
      [&](const QByteArray& piece) {
        pieces += piece;
        ++count;
        return true;
      },
      16));
  EXPECT_EQ(pieces, qtJson(program, list));
  EXPECT_GT(count, 1);
}

// A large mapping is read behind a progress dialog; its Cancel leaves the list empty and the
// default file as it was, also when the window closes with nothing to save.
TEST(VideoMappingTest, CancellingTheReadOfALargeDefaultKeepsTheFile) {
  const QString path = VideoMapping::defaultFile();
  QDir().mkpath(QFileInfo(path).path());
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"version\":1,\"mappings\":[");
    QByteArray chunk;
    // About 300000 entries are written in blocks of just over 1 MB, so the default file passes 5
    // MB without being held in memory at once.
    for (int i = 0; i < 300000; ++i) {
      chunk += "{\"resource\":\"/traps/cam/IMG_" + QByteArray::number(i) + ".JPG\",\"start_utc\":\"" +
               QByteArray::number(1722588621000ll + i * 10000ll) + "\",\"duration_s\":\"5000\",\"notes\":\"\"},\n";
      if (chunk.size() > (1 << 20)) {
        f.write(chunk);
        chunk.clear();
      }
    }
    f.write(chunk);
    f.write("{\"resource\":\"last\"}]}");
  }
  const QByteArray before = readAll(path);
  ASSERT_GT(before.size(), 5 * 1024 * 1024);
  {
    // The canceller presses Cancel on the progress dialog. It is stopped before the checks, so it
    // cannot act on later dialogs.
    videotest::ProgressDialogCanceller cancel(0);
    FakeWindow w(QString(), true);  // no player program chosen: nothing of this run to save
    cancel.stop();
    EXPECT_TRUE(cancel.sawDialog());
    EXPECT_TRUE(w.window->resourceList().empty());
    w.window->close();
  }
  // The bytes are compared, so even a rewrite with the same entries in a different form would
  // fail.
  EXPECT_TRUE(readAll(path) == before) << "the default file was written over";
  QFile::remove(path);

  // Without Cancel the same dialog reads it all.
  QTemporaryDir dir;
  const QString chosen = dir.path() + "/large.json";
  writeFile(chosen, before);
  FakeWindow w;
  w.asker.openFiles << chosen;
  bool sawDialog = false;
  QTimer watch;
  // A zero-interval timer fires whenever the event loop runs during the load and records a visible
  // progress dialog.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QProgressDialog*>(top) && top->isVisible()) sawDialog = true;
  });
  watch.start(0);
  field<QToolButton>(*w.window, "toolButton_loadVideoMapping")->click();
  watch.stop();
  EXPECT_TRUE(sawDialog);
  // 300000 generated entries plus "last".
  ASSERT_EQ(w.window->resourceList().size(), 300001u);
  EXPECT_EQ(w.window->resourceList().at(300000)->path, "last");
  EXPECT_EQ(field<ResourceTableWidget>(*w.window, "tableWidget_videoFiles")->rowCount(), 300001);

  // Saved behind the same dialog, to the same text as at once.
  w.window->setBackgroundSaveCount(1);
  w.asker.saveFiles << dir.path() + "/saved.json";
  sawDialog = false;
  watch.start(0);
  field<QToolButton>(*w.window, "toolButton_saveVideoMapping")->click();
  watch.stop();
  EXPECT_TRUE(sawDialog);
  // A save behind the dialog must give the same bytes as toJson does in one go.
  EXPECT_TRUE(readAll(dir.path() + "/saved.json") == VideoMapping::toJson(w.window->mpvProgram(), w.window->resourceList()));
}

}  // namespace

namespace {

// Keeps the jobs of the global thread pool waiting until released: a progress dialog's Cancel
// then reaches its job before the job can end, however small the file.
class PoolHold {
 public:
  // Limits the global pool to one thread and fills it with a job that waits on the semaphore.
  // Every job started after that queues behind it.
  PoolHold() : max_(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // The job holds its own shared pointer, so the semaphore outlives this object if the job runs
    // late.
    std::shared_ptr<QSemaphore> gate = gate_;
    QThreadPool::globalInstance()->start([gate] { gate->acquire(); });
  }
  ~PoolHold() {
    release();
    // The gate is released before the old thread count comes back, so the held job can end.
    QThreadPool::globalInstance()->setMaxThreadCount(max_);
  }
  void release() {
    // exchange makes sure the gate is released only once, whether by the timer or by the
    // destructor.
    if (!released_.exchange(true)) gate_->release();
  }

 private:
  int max_;
  std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
  std::atomic<bool> released_{false};
};

// Presses the progress dialog's Cancel as soon as it shows, then lets the held job run.
struct CancelHeldJob {
  // The members are built in order, so the pool is held before the canceller starts. They are
  // destroyed in reverse, so the timer and canceller go before the hold releases the job.
  PoolHold hold;
  videotest::ProgressDialogCanceller cancel{0};
  QTimer release;
  CancelHeldJob() {
    QObject::connect(&release, &QTimer::timeout, [this] {
      // The job is let go only once Cancel has been pressed, so the job always sees the
      // cancellation.
      if (cancel.sawDialog()) hold.release();
    });
    release.start(0);
  }
  bool sawDialog() const { return cancel.sawDialog(); }
};

// A mapping of the paths, blank-padded to just above the 5 MB read behind the progress dialog.
QByteArray paddedMapping(const QStringList& paths, const QString& program) {
  // Entries start one minute apart and last 30000 ms.
  QByteArray json = R"({"version":1,"mplayer_binary":")" + program.toUtf8() + R"(","mappings":[)";
  for (int i = 0; i < paths.size(); ++i)
    json += QByteArray(i ? "," : "") + R"({"resource":")" + paths[i].toUtf8() + R"(","start_utc":")" +
            QByteArray::number(1722588621000ll + i * 60000) + R"(","duration_s":"30000"})";
  // Blanks inside the array take the file past 5 MB, to the read behind the dialog, without adding
  // entries.
  return json + QByteArray(5 * 1024 * 1024 + 1024, ' ') + "]}";
}

// Id, path, notes, start and length of every row in list order, so both rows and ids can be
// compared.
std::vector<std::tuple<int64_t, QString, QString, int64_t, int64_t>> rowsOf(const VideoResourceList& list) {
  std::vector<std::tuple<int64_t, QString, QString, int64_t, int64_t>> out;
  for (const VideoResource* r : list.all()) out.emplace_back(r->id, r->path, r->notes, r->startUtcMs, r->lengthMs);
  return out;
}

void addFiveRows(VideoSyncWidget& w) {
  // Gives the list ids 0 to 4 before a mapping joins it. The rows start 45 s apart and last 90 s.
  for (int i = 0; i < 5; ++i)
    w.resourceList().addResource(QString("/v/own%1.mp4").arg(i), "mine", 1722588621000ll + i * 45000, 90000);
  w.createFromResources();
}

// Reading the default mapping cancelled: the user is told it stays unread and unchanged. What
// this run then saves, by Quick Save or by closing, is written with the player program chosen
// in it, the unread file kept beside it under a name "Load Video Mapping" offers; the next start
// reads it. With nothing to save, the file is left as it is, and Quick Save says so.
TEST(VideoMappingTest, EditsAfterACancelledReadAreSavedBesideTheUnreadDefault) {
  const QString path = VideoMapping::defaultFile();
  // The name under which the unread default is kept. It lies in the default file's folder.
  const QString backup = QFileInfo(path).dir().filePath("videomap.unread.json");
  const QString program = videotest::standinProgram();
  QTemporaryDir dir;
  const QString five = dir.path() + "/five.json";
  {
    VideoResourceList list;
    for (int i = 0; i < 5; ++i) list.addResource(QString("/v/clip%1.mp4").arg(i), "", 1722588621000ll + i * 1000, 500);
    // five.json names "/bin/sh", which loading must not take as the player program.
    writeFile(five, VideoMapping::toJson("/bin/sh", list));
  }
  const QByteArray unread = paddedMapping({"/traps/precious.JPG"}, "/opt/old/mpv");
  enum How { QuickSave, Closing, NothingToSave };
  for (const How how : {QuickSave, Closing, NothingToSave}) {
    SCOPED_TRACE(how == QuickSave ? "Quick Save" : how == Closing ? "closing" : "nothing to save");
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(backup);
    writeFile(path, unread);
    {
      // The holder is reset once the dialog has been seen. That releases the held job, which then
      // finds itself cancelled.
      auto cancel = std::make_unique<CancelHeldJob>();
      // The program is asked for at opening, since the unread file named none.
      FakeWindow w(how == NothingToSave ? QString() : program, true);
      ASSERT_TRUE(cancel->sawDialog());
      cancel.reset();
      EXPECT_EQ(w.asker.count("Video mapping not read"), 1);
      EXPECT_TRUE(w.asker.asked.at(0).text.contains(path));
      EXPECT_TRUE(w.window->resourceList().empty());
      if (how == NothingToSave) {
        field<QPushButton>(*w.window, "pushButton_quickSave")->click();
        EXPECT_EQ(w.asker.count("Video mapping not saved"), 1);
        w.window->close();
        EXPECT_EQ(w.asker.count("Unread video mapping kept"), 0);
        // With nothing to save, the default file stays byte for byte the same and no copy is made.
        EXPECT_TRUE(readAll(path) == unread);
        EXPECT_FALSE(QFile::exists(backup));
        continue;
      }
      EXPECT_EQ(w.window->mpvProgram(), program);
      w.asker.openFiles << five;
      field<QToolButton>(*w.window, "toolButton_loadVideoMapping")->click();
      ASSERT_EQ(w.window->resourceList().size(), 5u);
      // Only the QuickSave case saves explicitly. Closing then saves again, which must not warn a
      // second time.
      if (how == QuickSave) field<QPushButton>(*w.window, "pushButton_quickSave")->click();
      w.window->close();
      ASSERT_EQ(w.asker.count("Unread video mapping kept"), 1);  // once: later saves write as usual
      EXPECT_TRUE(w.asker.asked.back().text.contains(backup));
      EXPECT_TRUE(readAll(backup) == unread) << "the unread mapping was not kept as it was";
    }
    // The next start reads the five clips and the program from the default file the earlier run
    // wrote.
    FakeWindow again(QString(), true);
    EXPECT_EQ(again.asker.count("Mpv player required"), 0);
    EXPECT_EQ(again.window->mpvProgram(), program);
    ASSERT_EQ(again.window->resourceList().size(), 5u);
    EXPECT_EQ(again.window->resourceList().at(4)->path, "/v/clip4.mp4");
    // The backup is a mapping as any other.
    VideoMapping::Content kept;
    // The kept file reads as an ordinary mapping with its one entry.
    ASSERT_EQ(VideoMapping::readFile(backup, kept), VideoMapping::ReadResult::Loaded);
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(kept.entries[0].path, "/traps/precious.JPG");
  }
  QFile::remove(backup);
  QFile::remove(path);
}

// Log lines with whether they came from the GUI thread.
struct ThreadLog {
  // The storage is static because the message handler must be a plain function pointer, so its
  // lambda cannot capture this object.
  static std::vector<std::pair<QString, bool>>& lines() {
    static std::vector<std::pair<QString, bool>> l;
    return l;
  }
  static std::mutex& guard() {
    static std::mutex m;
    return m;
  }
  ThreadLog() {
    lines().clear();
    // The handler runs on whichever thread logs, so it records whether that was the GUI thread and
    // appends under the mutex.
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
      const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
      std::lock_guard<std::mutex> lock(guard());
      lines().emplace_back(msg, gui);
    });
  }
  // The previous handler is put back, so later tests log as before.
  ~ThreadLog() { qInstallMessageHandler(previous); }
  // Whether a line containing `needle` came, and only from other threads than the GUI thread.
  bool onlyOffGui(const QString& needle) {
    std::lock_guard<std::mutex> lock(guard());
    bool seen = false;
    for (const auto& [text, gui] : lines()) {
      if (!text.contains(needle)) continue;
      // One line from the GUI thread decides the result at once.
      if (gui) return false;
      seen = true;
    }
    return seen;
  }
  QtMessageHandler previous;
};

// A large mapping loaded into a list that has rows is read and made ready to join it off the
// GUI thread, behind the progress dialog: the same ids, rows and query answers as when it is
// read at once. Cancel leaves the list as it was, ids included.
TEST(VideoMappingTest, ALargeMappingJoinsAListWithRowsOffTheGuiThread) {
  QTemporaryDir dir;
  const QString file = dir.path() + "/large.json";
  {
    VideoResourceList list;
    // i*7919 % 300 visits each value from 0 to 299 once, because 7919 and 300 share no factor. So
    // the file order is not the time order. Every seventh entry has a note, and every fiftieth
    // lasts 600000 ms, so some entries overlap.
    for (int i = 0; i < 300; ++i)
      list.addResource(QString("/traps/IMG_%1.JPG").arg(i), i % 7 ? "" : "note",
                       1722588621000ll + (i * 7919 % 300) * 3000, i % 50 ? 5000 : 600000);
    writeFile(file, VideoMapping::toJson("", list));
  }
  const auto answers = [](const VideoResourceList& list) {
    std::vector<std::pair<int64_t, int64_t>> out;
    // Times are sampled every 1733 ms across all starts. The pair (-1, t) marks each query, so an
    // empty answer still counts in the comparison.
    for (int64_t t = 1722588621000ll - 1000; t < 1722588621000ll + 1000000; t += 1733) {
      std::vector<VideoResource*> found;
      std::vector<int64_t> offsets;
      list.findResourcesOverlapping(t, found, offsets);
      for (size_t i = 0; i < found.size(); ++i) out.emplace_back(found[i]->id, offsets[i]);
      out.emplace_back(-1, t);
    }
    return out;
  };

  FakeWindow atOnce;
  addFiveRows(*atOnce.window);
  // The largest byte limit makes this load read at once, as the reference.
  atOnce.window->setBackgroundReadBytes(std::numeric_limits<qint64>::max());
  atOnce.asker.openFiles << file;
  field<QToolButton>(*atOnce.window, "toolButton_loadVideoMapping")->click();
  ASSERT_EQ(atOnce.window->resourceList().size(), 305u);

  FakeWindow behind;
  addFiveRows(*behind.window);
  // A limit of 1 byte sends this load behind the dialog and onto the pool.
  behind.window->setBackgroundReadBytes(1);
  behind.asker.openFiles << file;
  bool sawDialog = false;
  {
    ThreadLog log;
    // The job waits until the dialog has shown (a small file is read before a busy machine
    // would paint it), or for a generous time, so a dialog that never comes fails rather than hangs.
    PoolHold hold;
    QElapsedTimer waited;
    waited.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(top) && top->isVisible()) sawDialog = true;
      // Releases the held job once the dialog has shown, or after 30 s.
      if (sawDialog || waited.elapsed() > 30000) hold.release();
    });
    watch.start(0);
    field<QToolButton>(*behind.window, "toolButton_loadVideoMapping")->click();
    watch.stop();
    EXPECT_TRUE(log.onlyOffGui("resources made ready to join a list of 5"));
  }
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(rowsOf(behind.window->resourceList()), rowsOf(atOnce.window->resourceList()));
  EXPECT_EQ(answers(behind.window->resourceList()), answers(atOnce.window->resourceList()));
  EXPECT_EQ(field<ResourceTableWidget>(*behind.window, "tableWidget_videoFiles")->rowCount(), 305);
  // Both lists must give the next row the same id.
  EXPECT_EQ(behind.window->resourceList().addResource("next", "", 1, 1),
            atOnce.window->resourceList().addResource("next", "", 1, 1));

  FakeWindow cancelled;
  addFiveRows(*cancelled.window);
  cancelled.window->setBackgroundReadBytes(1);
  const auto before = rowsOf(cancelled.window->resourceList());
  cancelled.asker.openFiles << file;
  {
    CancelHeldJob cancel;
    field<QToolButton>(*cancelled.window, "toolButton_loadVideoMapping")->click();
    EXPECT_TRUE(cancel.sawDialog());
  }
  EXPECT_EQ(rowsOf(cancelled.window->resourceList()), before);
  EXPECT_EQ(field<ResourceTableWidget>(*cancelled.window, "tableWidget_videoFiles")->rowCount(), 5);
  // Rows 0 to 4 exist, and a cancelled join uses up no ids, so the next one is 5.
  EXPECT_EQ(cancelled.window->resourceList().addResource("next", "", 1, 1), 5);
}

}  // namespace
