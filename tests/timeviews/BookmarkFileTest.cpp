// Bookmark files on disk: the default path, the export name rule, reading into a set and
// replacing a file without ever leaving half of one.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "BookmarkTestSupport.h"
#include "timeviews/Bookmark.h"
#include "timeviews/BookmarkFile.h"

namespace {
// ASSERT in a helper returns from the helper only; the calling test goes on after a failure.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A missing file reads as the text <missing>, so comparisons tell it apart from an empty file.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}  // namespace

TEST(BookmarkFile, DefaultPathIsInTheApplicationDataFolder) {
  EXPECT_EQ(BookmarkFile::defaultPath(),
            QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/bookmarks.json");
}

// Only exactly .csv or .json in lower case is kept; any other ending, including .CSV and .Json,
// gets .json appended.
TEST(BookmarkFile, ExportNamesGetJsonUnlessTheyEndInCsvOrJson) {
  const std::pair<const char*, const char*> cases[] = {
      {"/d/marks", "/d/marks.json"},         {"/d/marks.json", "/d/marks.json"},
      {"/d/marks.csv", "/d/marks.csv"},      {"/d/marks.CSV", "/d/marks.CSV.json"},
      {"/d/marks.Json", "/d/marks.Json.json"}, {"/d/m.csv.txt", "/d/m.csv.txt.json"}};
  for (const auto& [chosen, expected] : cases) EXPECT_EQ(BookmarkFile::exportFileName(chosen), expected) << chosen;
  EXPECT_TRUE(BookmarkFile::isCsvName("a.csv"));
  EXPECT_FALSE(BookmarkFile::isCsvName("a.CSV.json"));
}

TEST(BookmarkFile, WrittenFileReadsBackAndReadingAppends) {
  QTemporaryDir dir;
  const QString path = dir.filePath("marks.json");
  BookmarkSet set;
  // Constructor order: current, start, end, groups, note; the note has a non-ASCII character that
  // must survive the file.
  set.addBookmark(Bookmark(10, 5, 20, {"a", "b"}, "n\u00f6te"));
  QString error;
  ASSERT_TRUE(BookmarkFile::write(path, BookmarkFile::jsonBytes(set), &error)) << error.toStdString();
  // The indented layout, one member per line.
  EXPECT_TRUE(readBytes(path).contains("\n    \"bookmarks\": [\n"));

  BookmarkSet back;
  back.addBookmark(Bookmark(1, 1, 1, {}, "already there"));
  // Reading adds after what the set already holds: the existing bookmark stays at position 0.
  const BookmarkFile::ReadResult r = BookmarkFile::read(path, back);
  EXPECT_EQ(r.status, BookmarkFile::ReadStatus::Read);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.getBookmark(0).getNote(), "already there");
  EXPECT_EQ(back.getBookmark(1).getNote(), "n\xc3\xb6te");
  EXPECT_EQ(back.getBookmark(1).getSelectedGroups(), (std::vector<std::string>{"a", "b"}));
}

TEST(BookmarkFile, FilesThatCannotBeReadAddNothingAndSayWhy) {
  QTemporaryDir dir;
  BookmarkSet set;
  bmtest::LogCapture log;

  BookmarkFile::ReadResult r = BookmarkFile::read(dir.filePath("missing.json"), set);
  EXPECT_EQ(r.status, BookmarkFile::ReadStatus::OpenFailed);
  EXPECT_FALSE(r.reason.isEmpty());

  // Broken JSON reaches the formatter as an empty object, hence the unversioned warning in the
  // log.
  writeBytes(dir.filePath("broken.json"), "{\"version\": \"1\", \"bookmarks\": [");
  r = BookmarkFile::read(dir.filePath("broken.json"), set);
  EXPECT_EQ(r.status, BookmarkFile::ReadStatus::NotBookmarks);
  EXPECT_TRUE(r.reason.startsWith("not a JSON document")) << r.reason.toStdString();
  EXPECT_TRUE(log.warnings().contains("unversioned json file"));

  // Version 2 is refused; none of the three files adds a bookmark.
  writeBytes(dir.filePath("newer.json"), R"({"version": "2", "bookmarks": [{"current": "1"}]})");
  r = BookmarkFile::read(dir.filePath("newer.json"), set);
  EXPECT_EQ(r.status, BookmarkFile::ReadStatus::NotBookmarks);
  EXPECT_EQ(r.reason, "no valid json content or unknown version");
  EXPECT_EQ(set.size(), 0u);
}

TEST(BookmarkFile, AFailedWriteLeavesNoFileBehindAndReportsTheReason) {
  QTemporaryDir dir;
  // A folder where the file should be: the replacement cannot be renamed over it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken.json"));
  QString error;
  EXPECT_FALSE(BookmarkFile::write(dir.filePath("taken.json"), "{}", &error));
  EXPECT_FALSE(error.isEmpty());
  // A path whose parent folders do not exist fails as well and also sets the error text.
  EXPECT_FALSE(BookmarkFile::write(dir.filePath("no/such/folder/m.json"), "{}", &error));
  EXPECT_FALSE(error.isEmpty());
  // No temporary file is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

  // A successful replacement swaps the whole content.
  const QString path = dir.filePath("m.json");
  // The old content is longer than the new, so a write that only overwrote would leave its tail
  // behind.
  writeBytes(path, "old content that is longer than the new one");
  ASSERT_TRUE(BookmarkFile::write(path, "new", &error));
  EXPECT_EQ(readBytes(path), "new");
}
