// The e-obs archive: its records, opening a tree with good and bad import folders, adding a
// staging archive, the tag lookup, and materialising a tag with its manifest and reuse.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

#include <algorithm>
#include <functional>

#include "EobsTestSupport.h"
#include "common/FullDisk.h"

using namespace eobstest;

namespace {

// Returns the top-level JSON object of the text; for text that is not a JSON object Qt yields an
// empty object.
QJsonObject parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

TEST(EobsRecordTest, RoundTripKeepsEveryValueAndWritesBigNumbersAsText) {
  // The 64-bit size and timestamps must come out as decimal strings while line-count stays a JSON
  // number; reading the JSON back and writing it again must give identical text, and the negative
  // start time survives.
  LoggerBinFile r = record('a', {file(QStringLiteral("tag42_acc.csv"), QStringLiteral("acc"), QStringLiteral("42"),
                                      7, 'b', -5, 9223372036854775807LL)},
                          1600000000123LL);
  r.loggerBinSize = 5000000000LL;
  r.comment = QStringLiteral("c");
  r.extractedBy = QStringLiteral("by");
  r.extractedAt = -12;
  const QJsonObject json = parse(r.toJsonText());
  EXPECT_EQ(json.value(QStringLiteral("logger-bin-size")).toString(), QStringLiteral("5000000000"));
  EXPECT_EQ(json.value(QStringLiteral("format-version")).toInt(), 1);
  const QJsonObject f0 = json.value(QStringLiteral("extracted-files")).toArray().at(0).toObject();
  EXPECT_EQ(f0.value(QStringLiteral("end-timestamp")).toString(), QStringLiteral("9223372036854775807"));
  EXPECT_TRUE(f0.value(QStringLiteral("line-count")).isDouble());

  const LoggerBinFile back = LoggerBinFile::fromJson(json);
  EXPECT_EQ(back.toJsonText(), r.toJsonText());
  EXPECT_EQ(back.extractedFiles.at(0).startTimestamp, -5);
  EXPECT_EQ(back.loggerBinTimestamp, 1600000000123LL);
}

TEST(EobsRecordTest, WrongVersionsAndBadPathValuesAreRefused) {
  const LoggerBinFile good = record('a', {file(QStringLiteral("tag1_gps.csv"), QStringLiteral("gps"),
                                               QStringLiteral("1"), 3, 'b')});
  struct Case {
    const char* what;
    std::function<void(QJsonObject&)> change;
  };
  // Builds a change that sets one key in the first extracted-file entry; QJsonObject and
  // QJsonArray are values, so the edited copies must be written back into their parents for the
  // change to show.
  auto fileChange = [](const char* key, QJsonValue v) {
    return [key, v](QJsonObject& o) {
      QJsonArray files = o.value(QStringLiteral("extracted-files")).toArray();
      QJsonObject f = files.at(0).toObject();
      f.insert(QString::fromLatin1(key), v);
      files.replace(0, f);
      o.insert(QStringLiteral("extracted-files"), files);
    };
  };
  // Each change alone must make fromJson throw invalid_argument: a version other than the number 1
  // at either level, a non-object file entry, hashes such as "../x" or 64 upper-case letters, and
  // file names or types holding a slash, "..", or nothing.
  const std::vector<Case> cases = {
      {"version 2", [](QJsonObject& o) { o.insert(QStringLiteral("format-version"), 2); }},
      {"version as text", [](QJsonObject& o) { o.insert(QStringLiteral("format-version"), QStringLiteral("1")); }},
      {"version missing", [](QJsonObject& o) { o.remove(QStringLiteral("format-version")); }},
      {"file version 2", fileChange("format-version", 2)},
      {"non-object file", [](QJsonObject& o) { o.insert(QStringLiteral("extracted-files"), QJsonArray{3}); }},
      {"sha ../x", [](QJsonObject& o) { o.insert(QStringLiteral("logger-bin-sha256"), QStringLiteral("../x")); }},
      {"sha upper case", [](QJsonObject& o) { o.insert(QStringLiteral("logger-bin-sha256"), QString(64, 'A')); }},
      {"file sha ../x", fileChange("file-sha256", QStringLiteral("../x"))},
      {"name a/b", fileChange("file-name", QStringLiteral("a/b"))},
      {"name ..", fileChange("file-name", QStringLiteral(".."))},
      {"name empty", fileChange("file-name", QString())},
      {"type ../../x", fileChange("type", QStringLiteral("../../x"))},
  };
  for (const Case& c : cases) {
    QJsonObject o = good.toJson();
    c.change(o);
    EXPECT_THROW(LoggerBinFile::fromJson(o), std::invalid_argument) << c.what;
  }
  EXPECT_NO_THROW(LoggerBinFile::fromJson(good.toJson()));
  // Pins the exact message for a wrong version, the same text the archive shows for a bad folder
  // below.
  try {
    QJsonObject o = good.toJson();
    o.insert(QStringLiteral("format-version"), 2);
    LoggerBinFile::fromJson(o);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "wrong 'format-version'");
  }
}

// Sizes and times are read only from strings: a JSON number, or text that is not wholly digits,
// reads as zero instead of failing.
TEST(EobsRecordTest, NumbersStoredAsJsonNumbersReadAsZero) {
  QJsonObject o = record('a', {}).toJson();
  o.insert(QStringLiteral("logger-bin-size"), 123);
  o.insert(QStringLiteral("extracted-at"), QStringLiteral("12x"));
  const LoggerBinFile r = LoggerBinFile::fromJson(o);
  EXPECT_EQ(r.loggerBinSize, 0);
  EXPECT_EQ(r.extractedAt, 0);
}

class EobsArchiveTest : public ::testing::Test {
 protected:
  QString base() const { return tmp.path() + QStringLiteral("/archive"); }
  QTemporaryDir tmp;
};

// Trace: 'a' and 'c' open as imports; "materialized" and ".hidden" are skipped, but "Materialized"
// with a capital letter is not and fails for lack of a readable record. Folder 'd' holds 'e''s
// record, 'f' holds cut-off JSON, 'g' an array and 'h' version 2, which makes five bad folders.
TEST_F(EobsArchiveTest, OpeningSkipsMaterializedAndHiddenAndListsBadFolders) {
  writeImport(base(), record('a', {file(QStringLiteral("tag1_gps.csv"), QStringLiteral("gps"), QStringLiteral("1"),
                                        3, 'b')}));
  writeImport(base(), record('c', {}));
  QDir().mkpath(base() + QStringLiteral("/materialized/tag1"));
  QDir().mkpath(base() + QStringLiteral("/.hidden"));
  QDir().mkpath(base() + QStringLiteral("/Materialized"));
  // A record that names another folder than its own.
  writeText(base() + QStringLiteral("/") + sha('d') + QStringLiteral("/logger-bin.json"),
            record('e', {}).toJsonText().toStdString());
  // Records that are no JSON, or no object, or of another version: each says which.
  writeText(base() + QStringLiteral("/") + sha('f') + QStringLiteral("/logger-bin.json"), "{\"format-version\": 1,");
  writeText(base() + QStringLiteral("/") + sha('g') + QStringLiteral("/logger-bin.json"), "[1]");
  writeText(base() + QStringLiteral("/") + sha('h') + QStringLiteral("/logger-bin.json"), "{\"format-version\": 2}");

  const EobsArchive archive(base());
  ASSERT_EQ(archive.imports.size(), 2u);
  EXPECT_TRUE(archive.contains(sha('a')));
  EXPECT_TRUE(archive.contains(sha('c')));
  ASSERT_EQ(archive.badImports.size(), 5u);
  std::map<QString, QString> reasons;
  // Reasons are keyed by folder name, so each bad folder's text can be checked on its own.
  for (const auto& b : archive.badImports) reasons[QFileInfo(b.path).fileName()] = b.reason;
  EXPECT_TRUE(reasons[QStringLiteral("Materialized")].startsWith(QStringLiteral("'logger-bin.json' cannot be read: ")))
      << reasons[QStringLiteral("Materialized")].toStdString();
  EXPECT_EQ(reasons[sha('d')], QStringLiteral("'logger-bin-sha256' differs from the folder name"));
  EXPECT_TRUE(reasons[sha('f')].startsWith(QStringLiteral("'logger-bin.json' is not JSON: ")))
      << reasons[sha('f')].toStdString();
  EXPECT_EQ(reasons[sha('g')], QStringLiteral("'logger-bin.json' holds no JSON object"));
  EXPECT_EQ(reasons[sha('h')], QStringLiteral("wrong 'format-version'"));
}

TEST_F(EobsArchiveTest, OpeningAMissingFolderCreatesIt) {
  // A missing folder, even two levels down, is created, and the archive opens with no imports and
  // no bad folders.
  const EobsArchive archive(base() + QStringLiteral("/deeper"));
  EXPECT_TRUE(QFileInfo(base() + QStringLiteral("/deeper")).isDir());
  EXPECT_TRUE(archive.imports.empty());
  EXPECT_TRUE(archive.badImports.empty());
}

TEST_F(EobsArchiveTest, MergeAddsNewImportsAndSkipsKnownOnes) {
  // Trace: the main archive holds 'a', the staging archive holds 'a', 'b' and 'c', each with one
  // gps file holding "x"; the merge adds 'b' and 'c' and skips 'a' as already known.
  const QString staging = tmp.path() + QStringLiteral("/staging");
  writeImport(base(), record('a', {}));
  for (char c : {'a', 'b', 'c'})
    writeImport(staging, record(c, {file(QStringLiteral("tag7_gps.csv"), QStringLiteral("gps"), QStringLiteral("7"),
                                         1, 'f')}),
                {{QStringLiteral("tag7_gps.csv"), "x"}});
  EobsArchive main(base());
  const EobsArchive other(staging);
  const EobsArchive::MergeResult r = main.mergeFrom(other);
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_TRUE(r.failed.isEmpty());
  // A merged import brings its output files along with their content.
  EXPECT_EQ(readText(base() + "/" + sha('b') + "/output/tag7_gps.csv"), "x");
  // Merging again adds nothing; a fresh opening sees all three.
  EXPECT_EQ(main.mergeFrom(other).skipped, 3);
  EXPECT_EQ(EobsArchive(base()).imports.size(), 3u);
}

TEST_F(EobsArchiveTest, AFailedCopyLeavesNothingBehind) {
  const QString staging = tmp.path() + QStringLiteral("/staging");
  writeImport(staging, record('a', {}));
  writeImport(staging, record('b', {}));
  // A stray file where the import's folder would go.
  writeText(base() + QStringLiteral("/") + sha('a'), "stray");
  EobsArchive main(base());
  // Merging 'a' fails because a file already sits at its target path; 'b' is still added and the
  // stray file keeps its content.
  const EobsArchive::MergeResult r = main.mergeFrom(EobsArchive(staging));
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.failed, QStringList{sha('a')});
  EXPECT_EQ(readText(base() + QStringLiteral("/") + sha('a')), "stray");
  // No half folder or temporary copy is left; the archive still opens.
  const QStringList entries = QDir(base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  // The two entries are the stray file and 'b''s folder; any leftover temporary or partial folder,
  // hidden ones included, would raise the count.
  EXPECT_EQ(entries.size(), 2) << entries.join(QLatin1Char(' ')).toStdString();
  const EobsArchive again(base());
  EXPECT_EQ(again.imports.size(), 1u);
}

TEST_F(EobsArchiveTest, CopiesFollowNoLinksAndSkipHiddenEntries) {
  const QString src = tmp.path() + QStringLiteral("/src");
  writeText(src + QStringLiteral("/a.txt"), "a");
  writeText(src + QStringLiteral("/sub/b.txt"), "b");
  writeText(src + QStringLiteral("/.hidden"), "h");
  writeText(tmp.path() + QStringLiteral("/secret.txt"), "secret");
  // One link points at a file outside the source and one back at the temporary root, which would
  // loop if followed; the copy must leave out both links and the hidden file while copying the
  // plain files and the subfolder.
  ASSERT_EQ(::symlink((tmp.path() + "/secret.txt").toUtf8().constData(), (src + "/link.txt").toUtf8().constData()), 0);
  ASSERT_EQ(::symlink(tmp.path().toUtf8().constData(), (src + "/loop").toUtf8().constData()), 0);
  const QString dst = tmp.path() + QStringLiteral("/dst");
  // The copy of the source, with its subfolder, is expected to succeed.
  ASSERT_TRUE(EobsArchive::copyDirRecursively(src, dst));
  EXPECT_EQ(readText(dst + "/sub/b.txt"), "b");
  EXPECT_FALSE(QFileInfo::exists(dst + "/link.txt"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/loop"));
  EXPECT_FALSE(QFileInfo::exists(dst + "/.hidden"));
  // A target file that exists already fails the copy.
  EXPECT_FALSE(EobsArchive::copyDirRecursively(src, dst));
}

TEST_F(EobsArchiveTest, LookupMatchesTheTagTextExactlyAndOnlyFilesWithLines) {
  // Tag text "0042" does not match id 42, and the info file with zero lines is left out, so only
  // the gps file and the two-line acc file are found, in the order of the record.
  writeImport(base(), record('a', {file(QStringLiteral("tag42_gps.csv"), QStringLiteral("gps"), QStringLiteral("42"), 5, '1'),
                                   file(QStringLiteral("info_tag42.txt"), QStringLiteral("info"), QStringLiteral("42"), 0, '2'),
                                   file(QStringLiteral("tag0042_acc.csv"), QStringLiteral("acc"), QStringLiteral("0042"), 5, '3'),
                                   file(QStringLiteral("tag42_acc.csv"), QStringLiteral("acc"), QStringLiteral("42"), 2, '4')}));
  const EobsArchive archive(base());
  const auto found = archive.getAllExtractedFilesByTagId({42});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].second.fileName, QStringLiteral("tag42_gps.csv"));
  EXPECT_EQ(found[1].second.fileName, QStringLiteral("tag42_acc.csv"));
  EXPECT_EQ(found[0].first.loggerBinSha256, sha('a'));
  // A negative id matches no tag text here and finds nothing.
  EXPECT_TRUE(archive.getAllExtractedFilesByTagId({-42}).empty());
}

// Materialising: two imports of tag 5 with acc data that overlap in time.
class MaterializeTest : public EobsArchiveTest {
 protected:
  // Both imports carry tag 5 acc data and share the 00:00:02 row with value 2, which differs only
  // in the data-decoding-software column.
  void SetUp() override {
    writeImport(base(), record('a', {file(QStringLiteral("tag5_acc.csv"), QStringLiteral("acc"), QStringLiteral("5"), 2, '1')}),
                {{QStringLiteral("tag5_acc.csv"),
                  "start-timestamp,v,data-decoding-software\n2020-01-01 00:00:01.000,1,d1\n2020-01-01 00:00:02.000,2,d1\n"}});
    writeImport(base(), record('b', {file(QStringLiteral("tag5_acc.csv"), QStringLiteral("acc"), QStringLiteral("5"), 2, '2')}),
                {{QStringLiteral("tag5_acc.csv"),
                  "start-timestamp,v,data-decoding-software\n2020-01-01 00:00:02.000,2,d2\n2020-01-01 00:00:03.000,3,d2\n"}});
  }
  QString out() const { return base() + QStringLiteral("/materialized/tag5/acc.csv"); }
  QString manifest() const { return base() + QStringLiteral("/materialized/tag5/acc.manifest.json"); }
};

TEST_F(MaterializeTest, RebuildWritesMergedFileAndManifestThenReuses) {
  // USER is set so the manifest's materialized-by value is known.
  qputenv("USER", "tester");
  EobsArchive archive(base());
  const auto r = archive.materialize({5}, QStringLiteral("acc"), false);
  EXPECT_FALSE(r.upToDate);
  EXPECT_EQ(r.sourceCount, 2);
  // Trace: four rows go in and the 00:00:02 row appears in both imports, so one copy is dropped
  // and three rows are written; the copy kept is the one from import 'a'.
  EXPECT_EQ(r.rowsWritten, 3);
  EXPECT_EQ(r.duplicatesRemoved, 1);
  EXPECT_EQ(readText(out()),
            "start-timestamp,v,data-decoding-software\n2020-01-01 00:00:01.000,1,d1\n"
            "2020-01-01 00:00:02.000,2,d1\n2020-01-01 00:00:03.000,3,d2\n");
  QFile mf(manifest());
  ASSERT_TRUE(mf.open(QIODevice::ReadOnly));
  const QJsonObject m = parse(mf.readAll());
  EXPECT_EQ(m.value(QStringLiteral("materialized-by")).toString(), QStringLiteral("tester"));
  EXPECT_EQ(m.value(QStringLiteral("output-file")).toString(), QStringLiteral("acc.csv"));
  EXPECT_EQ(m.value(QStringLiteral("output-sha256")).toString(), EobsRecord::sha256OfFile(out()));
  // rows-written is stored as a string, like the other counts.
  EXPECT_EQ(m.value(QStringLiteral("rows-written")).toString(), QStringLiteral("3"));
  EXPECT_EQ(m.value(QStringLiteral("sources")).toArray().size(), 2);

  // Both times are recorded to show that the second call rewrites neither file.
  const QDateTime outTime = QFileInfo(out()).lastModified();
  const QDateTime manifestTime = QFileInfo(manifest()).lastModified();
  const auto again = archive.materialize({5}, QStringLiteral("acc"), false);
  EXPECT_TRUE(again.upToDate);
  EXPECT_EQ(again.rowsWritten, 3);
  EXPECT_EQ(again.sourceCount, 2);
  EXPECT_EQ(again.unionHeader, r.unionHeader);
  EXPECT_EQ(QFileInfo(out()).lastModified(), outTime);
  EXPECT_EQ(QFileInfo(manifest()).lastModified(), manifestTime);
  // Reading in the other import order finds the same set.
  std::reverse(archive.imports.begin(), archive.imports.end());
  EXPECT_TRUE(archive.materialize({5}, QStringLiteral("acc"), false).upToDate);
  EXPECT_FALSE(archive.materialize({5}, QStringLiteral("acc"), true).upToDate);
}

TEST_F(MaterializeTest, AChangedSetOrAMissingFileRebuilds) {
  EobsArchive archive(base());
  archive.materialize({5}, QStringLiteral("acc"), false);
  // A changed source hash makes the stored set differ, so the next call rebuilds and the one after
  // finds it current again; a missing merged file, a missing manifest or a manifest that is not
  // JSON each force a rebuild as well.
  archive.imports[1].loggerBinFile.extractedFiles[0].fileSha256 = sha('9');
  EXPECT_FALSE(archive.materialize({5}, QStringLiteral("acc"), false).upToDate);
  EXPECT_TRUE(archive.materialize({5}, QStringLiteral("acc"), false).upToDate);
  QFile::remove(out());
  EXPECT_FALSE(archive.materialize({5}, QStringLiteral("acc"), false).upToDate);
  QFile::remove(manifest());
  EXPECT_FALSE(archive.materialize({5}, QStringLiteral("acc"), false).upToDate);
  writeText(manifest(), "not json");
  EXPECT_FALSE(archive.materialize({5}, QStringLiteral("acc"), false).upToDate);
}

// A symbolic link placed in an import's output folder (or as the folder) is never followed: it
// opened /etc/hostname before.
TEST_F(MaterializeTest, LinksInTheArchiveAreNotFollowed) {
  writeText(tmp.path() + "/outside.csv", "start-timestamp,v,data-decoding-software\n2021-01-01 00:00:09.000,9,x\n");
  // Import 'b''s input is replaced by a link to a file outside the archive; it is skipped and
  // listed in skippedInputs, so the merged file holds only 'a''s two rows.
  const QString bFile = base() + "/" + sha('b') + "/output/tag5_acc.csv";
  QFile::remove(bFile);
  ASSERT_TRUE(QFile::link(tmp.path() + "/outside.csv", bFile));
  EobsArchive archive(base());
  const auto r = archive.materialize({5}, QStringLiteral("acc"), false);
  EXPECT_EQ(r.sourceCount, 1);
  EXPECT_EQ(r.skippedInputs, QStringList{bFile});
  EXPECT_EQ(readText(out()),
            "start-timestamp,v,data-decoding-software\n2020-01-01 00:00:01.000,1,d1\n2020-01-01 00:00:02.000,2,d1\n");
  // The output folder itself a link.
  const QString aOutput = base() + "/" + sha('a') + "/output";
  ASSERT_TRUE(QDir(aOutput).removeRecursively());
  QDir().mkpath(tmp.path() + "/elsewhere");
  writeText(tmp.path() + "/elsewhere/tag5_acc.csv", "start-timestamp,v,data-decoding-software\n2021-01-01 00:00:09.000,9,x\n");
  ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", aOutput));
  // With 'a''s whole output folder a link, the forced rebuild throws and the merged file from the
  // previous call stays as it was.
  EXPECT_THROW(archive.materialize({5}, QStringLiteral("acc"), true), std::runtime_error);
  EXPECT_EQ(readText(out()),
            "start-timestamp,v,data-decoding-software\n2020-01-01 00:00:01.000,1,d1\n2020-01-01 00:00:02.000,2,d1\n");
}

TEST_F(MaterializeTest, UnknownTypesAndUnusableInputsLeaveTheOldFiles) {
  EobsArchive archive(base());
  // A type such as "../../x" is refused with invalid_argument before any file is written.
  EXPECT_THROW(archive.materialize({5}, QStringLiteral("../../x"), false), std::invalid_argument);
  archive.materialize({5}, QStringLiteral("acc"), false);
  const std::string before = readText(out());
  const std::string manifestBefore = readText(manifest());
  // Both inputs gone: the merge has nothing to read and touches neither file.
  for (char c : {'a', 'b'}) QFile::remove(base() + "/" + sha(c) + "/output/tag5_acc.csv");
  // With no input left the forced rebuild throws, and both earlier files keep their bytes.
  EXPECT_THROW(archive.materialize({5}, QStringLiteral("acc"), true), std::runtime_error);
  EXPECT_EQ(readText(out()), before);
  EXPECT_EQ(readText(manifest()), manifestBefore);
}

TEST_F(MaterializeTest, AFullDiskKeepsTheOldMergedFileAndManifest) {
  EobsArchive archive(base());
  archive.materialize({5}, QStringLiteral("acc"), false);
  const std::string before = readText(out());
  const std::string manifestBefore = readText(manifest());
  {
    // While the FullDisk object lives, the forced rebuild must throw; once it goes out of scope,
    // both earlier files still hold their old bytes.
    testenv::FullDisk disk(40);
    EXPECT_THROW(archive.materialize({5}, QStringLiteral("acc"), true), std::runtime_error);
  }
  EXPECT_EQ(readText(out()), before);
  EXPECT_EQ(readText(manifest()), manifestBefore);
  // Only the merged file and its manifest remain in the folder, hidden files included, so no
  // temporary file is left behind.
  EXPECT_EQ(QDir(base() + "/materialized/tag5").entryList(QDir::Files | QDir::Hidden).size(), 2);
}

}  // namespace
