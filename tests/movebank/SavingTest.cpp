// Saving a downloaded file over or onto a target: the question, moving, appending in the
// target's line end after the same header, and never losing a complete file.
#include <QFileDialog>
#include <QTemporaryDir>

#include "ConnectorFixture.h"
#include "app/settings.h"
#include "common/FullDisk.h"

namespace {

// Checks saving a downloaded file to a target through mb_connector::save_data_to_file and the
// MergeFiles, MoveFile, IsFileEmpty and GetMaxUpdateTs helpers. REPLACE moves the source over the
// target, asking first unless silent; MERGE appends the source's records after the target's
// matching header, using the target's line end. The table test runs every case against fresh files
// in one temporary folder, queues the asker's answers and compares the returned path, the target's
// bytes and the number of questions. Other tests check that a failed append or move leaves the
// target as it was and that the save dialog remembers the chosen folder.
class SavingTest : public ConnectorTest {
 protected:
  QString path(const char* name) const { return dir.path() + "/" + name; }
  QTemporaryDir dir;
};

TEST_F(SavingTest, Table) {
  const QByteArray header = "a_b,c\n";
  struct Case {
    const char* name;
    QByteArray source;
    std::optional<QByteArray> target;  // none: no target file
    mb_connector::SaveStrategy strategy;
    bool silent;
    std::vector<QMessageBox::StandardButton> answers;
    bool saved;
    QByteArray expected;  // the target afterwards
    size_t questions;
  };
  // Merges onto an existing target never ask, so only the non-silent REPLACE cases count a
  // question. A header that differs in a name is refused and leaves the target alone, while "_"
  // and "-" in names count as equal. A source without a final line end still gets one, and a CR LF
  // target makes every appended line end in CR LF.
  const Case cases[] = {
      {"silent replace", header + "1,2\n", header + "9,9\n", mb_connector::REPLACE, true, {}, true, header + "1,2\n", 0},
      {"asked, Yes", header + "1,2\n", header + "9,9\n", mb_connector::REPLACE, false, {QMessageBox::Yes}, true,
       header + "1,2\n", 1},
      {"asked, No", header + "1,2\n", header + "9,9\n", mb_connector::REPLACE, false, {QMessageBox::No}, false,
       header + "9,9\n", 1},
      {"merge onto a missing target", header + "1,2\n", std::nullopt, mb_connector::MERGE, false, {}, true,
       header + "1,2\n", 0},
      {"merge appends in the target's line end", header + "1,2\n3,4", header + "9,9\n", mb_connector::MERGE, true, {},
       true, header + "9,9\n1,2\n3,4\n", 0},
      {"a CR LF target keeps CR LF", header + "1,2\n", "a_b,c\r\n9,9\r\n", mb_connector::MERGE, true, {}, true,
       "a_b,c\r\n9,9\r\n1,2\r\n", 0},
      {"header differs by one name", "a_b,d\n1,2\n", header + "9,9\n", mb_connector::MERGE, true, {}, false,
       header + "9,9\n", 0},
      {"_ against -", "a-b,c\n1,2\n", header + "9,9\n", mb_connector::MERGE, true, {}, true,
       header + "9,9\n1,2\n", 0},
      {"target without a final line end", header + "1,2\n", header + "9,9", mb_connector::MERGE, true, {}, true,
       header + "9,9\n1,2\n", 0},
      {"a rejected line is copied unchanged", header + "1,\"x\ny\"\n5\n", header, mb_connector::MERGE, true, {},
       true, header + "1,\"x\ny\"\n5\n", 0},
      {"an empty source adds nothing", "", header + "9,9\n", mb_connector::MERGE, true, {}, true, header + "9,9\n", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    asker.messages.clear();
    // Answers are taken in order by the questions the save asks; cases without questions give
    // none.
    asker.answers.assign(k.answers.begin(), k.answers.end());
    const QString source = writeFile(path("source.csv"), k.source);
    const QString target = path("target.csv");
    // The target is removed first so a case without one really starts with no file.
    QFile::remove(target);
    if (k.target) writeFile(target, *k.target);
    auto c = makeConnector();
    const std::string saved = c->save_data_to_file("Save GPS data", source.toStdString(), target.toStdString(),
                                                   k.strategy, k.silent);
    // A save returns the target path on success and an empty string when nothing was saved.
    EXPECT_EQ(saved, k.saved ? target.toStdString() : std::string());
    EXPECT_EQ(readFile(target), k.expected);
    EXPECT_EQ(asker.messages.size(), k.questions);
    if (k.questions) {
      EXPECT_EQ(asker.messages[0].title, "Save GPS data");
      EXPECT_EQ(asker.messages[0].text, "A study in " + target + " already exists, do you want to overwrite it?");
    }
  }
}

TEST_F(SavingTest, FailedAppendCutsTheTargetBack) {
  const QByteArray target = "a,c\n" + QByteArray(1050, 'x') + "\n";
  // A large update and the usual small one (a few rows, under any write buffer).
  for (int count : {200000, 400}) {
    SCOPED_TRACE(count);
    writeFile(path("t.csv"), target);
    QByteArray rows = "a,c\n";
    for (int i = 0; i < count; ++i) rows += "1,2021-01-01 00:00:00.000\n";
    writeFile(path("s.csv"), rows);
    {
      testenv::FullDisk full(4096);
      EXPECT_FALSE(MergeFiles(path("s.csv").toStdString(), path("t.csv").toStdString()));
    }
    // After a failed append the target must hold exactly its former bytes, with no partial rows.
    EXPECT_EQ(readFile(path("t.csv")), target);
  }
  // A missing file counts as empty, just like a zero-byte one.
  EXPECT_TRUE(IsFileEmpty(path("missing.csv").toStdString()));
  EXPECT_TRUE(IsFileEmpty(writeFile(path("empty.csv"), "").toStdString()));
  EXPECT_FALSE(IsFileEmpty(path("t.csv").toStdString()));
}

TEST_F(SavingTest, FailedMoveKeepsTheTarget) {
  writeFile(path("target.csv"), "a\n1\n");
  // The source is missing, so the move fails and must not touch the target.
  EXPECT_FALSE(MoveFile(path("missing.csv").toStdString(), path("target.csv").toStdString()));
  EXPECT_EQ(readFile(path("target.csv")), "a\n1\n");
}

TEST_F(SavingTest, SaveDialogPreselectsStudyGpsAndRemembersTheFolder) {
  const QString source = writeFile(path("source.csv"), "a\n1\n");
  const QString chosen = path("chosen.csv");
  // The handler stands in for the save dialog: it checks its title and save mode, then picks
  // chosen.csv and accepts.
  asker.handlers["QFileDialog"] = [&chosen](QDialog& d) {
    auto& f = static_cast<QFileDialog&>(d);
    EXPECT_EQ(f.windowTitle(), "Save Movebank study");
    EXPECT_EQ(f.acceptMode(), QFileDialog::AcceptSave);
    f.selectFile(chosen);
    return int(QDialog::Accepted);
  };
  auto c = makeConnector();
  EXPECT_EQ(c->save_data_to_file("Save Movebank study", source.toStdString(), "", mb_connector::REPLACE, false),
            chosen.toStdString());
  EXPECT_EQ(readFile(chosen), "a\n1\n");
  // The first entry of the dialog history is the chosen file's folder.
  EXPECT_EQ(settings().getQFileDialoghistory().value(0), dir.path());
  asker.handlers.clear();
  const QString again = writeFile(path("source2.csv"), "a\n2\n");
  // With the handler cleared the test expects an empty result and the second source left where it
  // was.
  EXPECT_EQ(c->save_data_to_file("Save Movebank study", again.toStdString(), "", mb_connector::REPLACE, false), "");
  EXPECT_TRUE(QFile::exists(again));
}

TEST(UpdateTimes, NewestUpdateTsOfAFile) {
  QTemporaryDir dir;
  const std::pair<QByteArray, long long> cases[] = {
      {"timestamp,update_ts\n1,2020-01-01 00:00:00.000\n2,\n3,2019-01-01 00:00:00.000\n", 1577836800000LL},
      {"timestamp,update_ts\n1,nonsense\n", -1},
      {"timestamp\n1\n", std::numeric_limits<long long>::min()},
      {"", std::numeric_limits<long long>::min()},
  };
  for (const auto& [bytes, expected] : cases)
    EXPECT_EQ(GetMaxUpdateTs(writeFile(dir.path() + "/a.csv", bytes).toStdString()), expected);
}
}  // namespace
