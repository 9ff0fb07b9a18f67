// The annotation CSV writers (exact bytes, in a time zone other than UTC), the save with its
// ".tmp" and ".bak" files and failure handling, and the burst-aligned annotation export.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/BurstSpaceAnnotationsExport.h"
#include "annotation/BurstSpaceAnnotationsSave.h"
#include "common/FullDisk.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"

namespace {

// Runs the test body in a time zone far from UTC, restoring the previous one afterwards.
class TimeZoneGuard {
 public:
  // Keeps any previous TZ value, then calls tzset so the C library re-reads TZ; without it,
  // local-time conversions could keep using the zone read earlier.
  explicit TimeZoneGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Restores the saved value, or unsets TZ if there was none, and calls tzset again so later tests
  // see the original zone.
  ~TimeZoneGuard() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was unset at construction; the destructor then unsets TZ instead of setting it
  // to some value.
  std::optional<std::string> old_;
};

// Parses as UTC, so an expected line built from the same text only matches if the writers also
// format in UTC and not in the guard's zone.
int64_t ms(const char* text) { return Timestamp::parseTimestampToMillisUTCStd(text); }

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A missing file reads as a marker that matches no expected content, so it cannot pass as an
  // empty file.
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // In a void helper, a failing ASSERT returns only from this helper; the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Builds a set from the list; the test's later rows come from addAnnotation, which also marks the
// set as needing saving.
std::unique_ptr<BurstSpaceAnnotations> setOf(std::vector<BurstAnnotation> list) {
  return std::make_unique<BurstSpaceAnnotations>(std::move(list));
}

class AnnotationFilesTest : public ::testing::Test {
 protected:
  // Gives a std::string because the save, writer and export functions take std::string paths.
  std::string path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)).toStdString(); }
  QTemporaryDir dir_;
  // Declared after dir_, so the zone is set before the test body runs and restored when the
  // fixture is destroyed.
  TimeZoneGuard tz_{"America/Los_Angeles"};
};

}  // namespace

// Los Angeles is UTC-7 in June, so a writer that used local time would print the first start as
// 2021-06-01 16:59:59.007 rather than 23:59:59.007. The rows also cover each granularity name,
// quotes doubled inside a quoted field, and a granularity value of 7 that gets an empty last
// field.
TEST_F(AnnotationFilesTest, SingleSetFileHasExactBytesInUtc) {
  auto set = setOf({
      BurstAnnotation("behaviour", "walk", ms("2021-06-01 23:59:59.007"), ms("2021-06-02 00:00:01.250"),
                      BurstAnnotation::GRANULARITY_BURST),
      BurstAnnotation("default layer", "say \"hi\", then go", ms("1999-12-31 00:00:00.000"),
                      ms("2000-01-01 12:00:00.999"), BurstAnnotation::GRANULARITY_TIMESTAMP),
      BurstAnnotation("l", "s", 0, 5, BurstAnnotation::GRANULARITY_SAMPLE),
      BurstAnnotation("l", "odd", 0, 0, static_cast<BurstAnnotation::AnnotationGranularity>(7)),
  });
  set->addAnnotation(*set->getAnnotation(0));  // needs saving now; the writer does not care
  QString error;
  // On failure the error text is printed with the assertion.
  ASSERT_TRUE(BurstSpaceAnnotationsSave().save(path("a.csv"), *set, &error)) << error.toStdString();
  EXPECT_EQ(readAll(dir_.filePath("a.csv")),
            QByteArray("category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n"
                       "\"walk\", \"behaviour\", 2021-06-01 23:59:59.007, 2021-06-02 00:00:01.250, \"burst\"\n"
                       "\"say \"\"hi\"\", then go\", \"default layer\", 1999-12-31 00:00:00.000, "
                       "2000-01-01 12:00:00.999, \"timestamp\"\n"
                       "\"s\", \"l\", 1970-01-01 00:00:00.000, 1970-01-01 00:00:00.005, \"sample\"\n"
                       "\"odd\", \"l\", 1970-01-01 00:00:00.000, 1970-01-01 00:00:00.000, \n"
                       "\"walk\", \"behaviour\", 2021-06-01 23:59:59.007, 2021-06-02 00:00:01.250, \"burst\"\n"));
  // The writer leaves the flag to the save.
  EXPECT_TRUE(set->getNeedsSaving());

  // An empty set still gets the header line and nothing else.
  auto empty = BurstSpaceAnnotations::createEmpty();
  ASSERT_TRUE(BurstSpaceAnnotationsSave().save(path("empty.csv"), *empty));
  EXPECT_EQ(readAll(dir_.filePath("empty.csv")),
            QByteArray("category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n"));
}

// Sets come out in argument order (B before A), not sorted by name. The empty set C adds no rows,
// so its name never appears. In a grouping name the quote is doubled, and in the layer the comma
// stays inside the quotes.
TEST_F(AnnotationFilesTest, SeveralGroupingsFileWritesSetsInTheGivenOrder) {
  auto b = setOf({BurstAnnotation("L", "b1", ms("2020-02-29 06:00:00.000"), ms("2020-02-29 06:00:00.100"),
                                  BurstAnnotation::GRANULARITY_TIMESTAMP)});
  auto a = setOf({BurstAnnotation("L", "a1", ms("2020-01-01 00:00:00.000"), ms("2020-01-01 00:00:00.000"),
                                  BurstAnnotation::GRANULARITY_BURST),
                  BurstAnnotation("L,2", "a2", ms("2020-01-01 00:00:01.000"), ms("2020-01-01 00:00:02.000"),
                                  BurstAnnotation::GRANULARITY_SAMPLE)});
  auto none = BurstSpaceAnnotations::createEmpty();
  ASSERT_TRUE(BurstSpaceAnnotationsSaveMultipleGroupings().save(path("m.csv"), {"B", "individual|A\"", "C"},
                                                                {b.get(), a.get(), none.get()}));
  EXPECT_EQ(readAll(dir_.filePath("m.csv")),
            QByteArray("grouping, category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n"
                       "\"B\", \"b1\", \"L\", 2020-02-29 06:00:00.000, 2020-02-29 06:00:00.100, \"timestamp\"\n"
                       "\"individual|A\"\"\", \"a1\", \"L\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:00.000, \"burst\"\n"
                       "\"individual|A\"\"\", \"a2\", \"L,2\", 2020-01-01 00:00:01.000, 2020-01-01 00:00:02.000, "
                       "\"sample\"\n"));
}

// A stale ".tmp" file is left in place beforehand; the test expects it to be gone after the save.
TEST_F(AnnotationFilesTest, SaveReplacesTheTargetKeepsABackupAndOnlyThenClearsTheFlags) {
  const QString target = dir_.filePath("annot.csv");
  writeBytes(target, "old content\n");
  writeBytes(target + ".tmp", "stale half-written file");
  auto a = setOf({BurstAnnotation("l", "c", 0, 1000, BurstAnnotation::GRANULARITY_TIMESTAMP)});
  // Adds a duplicate so the flag is set and the save is expected to clear it.
  a->addAnnotation(*a->getAnnotation(0));
  ASSERT_TRUE(a->getNeedsSaving());

  QString error;
  // Only one set is given, so the file has the single-set layout with no grouping column, although
  // the name "A" is passed.
  ASSERT_TRUE(saveAnnotationFileWithBackup(target.toStdString(), {"A"}, {a.get()}, &error)) << error.toStdString();
  EXPECT_EQ(readAll(target),
            QByteArray("category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n"
                       "\"c\", \"l\", 1970-01-01 00:00:00.000, 1970-01-01 00:00:01.000, \"timestamp\"\n"
                       "\"c\", \"l\", 1970-01-01 00:00:00.000, 1970-01-01 00:00:01.000, \"timestamp\"\n"));
  // The old target content now sits in the ".bak" file.
  EXPECT_EQ(readAll(target + ".bak"), QByteArray("old content\n"));
  EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));
  EXPECT_FALSE(a->getNeedsSaving());

  // Two sets: the grouping column. A new target has nothing to back up: no backup is made, and
  // one left from an earlier file of that name stays as it was.
  const QString fresh = dir_.filePath("fresh.csv");
  // Only "older.csv.bak" is created here; "older.csv" itself never exists before its save.
  const QString older = dir_.filePath("older.csv");
  writeBytes(older + ".bak", "earlier backup\n");
  auto b = BurstSpaceAnnotations::createEmpty();
  b->addAnnotation(BurstAnnotation("l", "d", 0, 0, BurstAnnotation::GRANULARITY_BURST));
  // The first save cleared a's flag, so a duplicate is added again to make it dirty.
  a->addAnnotation(*a->getAnnotation(0));
  ASSERT_TRUE(saveAnnotationFileWithBackup(fresh.toStdString(), {"A", "B"}, {a.get(), b.get()}));
  EXPECT_TRUE(readAll(fresh).startsWith("grouping, category,"));
  EXPECT_TRUE(readAll(fresh).endsWith("\"B\", \"d\", \"l\", 1970-01-01 00:00:00.000, 1970-01-01 00:00:00.000, \"burst\"\n"));
  // fresh.csv did not exist before, so no backup file is created.
  EXPECT_FALSE(QFileInfo::exists(fresh + ".bak"));
  EXPECT_FALSE(a->getNeedsSaving());
  EXPECT_FALSE(b->getNeedsSaving());
  a->addAnnotation(*a->getAnnotation(0));
  // The target does not exist yet, so this save does not overwrite the earlier ".bak".
  ASSERT_TRUE(saveAnnotationFileWithBackup(older.toStdString(), {"A"}, {a.get()}));
  EXPECT_EQ(readAll(older + ".bak"), QByteArray("earlier backup\n"));
}

TEST_F(AnnotationFilesTest, FailedSaveKeepsTheOldFileAndTheFlags) {
  const QString target = dir_.filePath("annot.csv");
  writeBytes(target, "old content\n");
  auto set = setOf({});
  set->addAnnotation(BurstAnnotation("l", "c", 0, 0, BurstAnnotation::GRANULARITY_BURST));

  // Something that cannot be removed stands where the temporary file goes.
  ASSERT_TRUE(QDir(dir_.path()).mkpath("annot.csv.tmp/inner"));
  QString error;
  // A non-empty directory blocks the temporary path, so the save fails before the target is
  // replaced and it reports a reason.
  EXPECT_FALSE(saveAnnotationFileWithBackup(target.toStdString(), {"A"}, {set.get()}, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(readAll(target), QByteArray("old content\n"));
  EXPECT_FALSE(QFileInfo::exists(target + ".bak"));
  // The flag stays set, so the changes are still marked as unsaved after the failure.
  EXPECT_TRUE(set->getNeedsSaving());

  // A writer that cannot create its file reports it.
  error.clear();
  // The writer alone, without the backup logic, also fails and fills in the error when the parent
  // folder is missing.
  EXPECT_FALSE(BurstSpaceAnnotationsSave().save(path("no/such/folder/a.csv"), *set, &error));
  EXPECT_FALSE(error.isEmpty());

  // A folder that may not be written (not for the superuser, who may write anyway).
  if (geteuid() != 0) {
    // Removes the blocking directory first, so only the folder permission can make this save fail.
    QDir(dir_.path()).rmpath("annot.csv.tmp/inner");
    // Owner may read and list but not create files, so neither a temporary nor a backup file can
    // be written.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(saveAnnotationFileWithBackup(target.toStdString(), {"A"}, {set.get()}, &error));
    // Gives back write permission so QTemporaryDir can delete the folder at teardown.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(target), QByteArray("old content\n"));
    EXPECT_TRUE(set->getNeedsSaving());
  }
}

TEST_F(AnnotationFilesTest, AFullDiskKeepsTheOldFileAndTheFlags) {
  const QString target = dir_.filePath("annot.csv");
  writeBytes(target, "old content\n");
  auto set = setOf({});
  // Each row is 79 bytes and the header 85, so the new file is about 7985 bytes, more than each of
  // the limits 0, 200 and 2000 below.
  for (int i = 0; i < 100; ++i)
    set->addAnnotation(BurstAnnotation("layer", "category", i * 1000, i * 1000, BurstAnnotation::GRANULARITY_BURST));
  for (rlim_t left : {rlim_t(0), rlim_t(200), rlim_t(2000)}) {
    QString error;
    {
      // The limit applies only inside this block; the checks after it run without it.
      testenv::FullDisk full(left);
      EXPECT_FALSE(saveAnnotationFileWithBackup(target.toStdString(), {"A"}, {set.get()}, &error)) << left;
    }
    // Expects the system's "File too large" text in the error.
    EXPECT_TRUE(error.contains("File too large")) << left << " " << error.toStdString();
    EXPECT_EQ(readAll(target), QByteArray("old content\n")) << left;
    EXPECT_TRUE(set->getNeedsSaving());
  }

  // The new file fits, the copy of the larger old one does not: the backup's reason is told.
  const QByteArray large(20000, 'o');
  // A 20000-byte old file: with a 10000 limit, the new file of about 7985 bytes fits, but copying
  // the old one to ".bak" does not.
  writeBytes(target, large);
  QString error;
  {
    testenv::FullDisk full(10000);
    EXPECT_FALSE(saveAnnotationFileWithBackup(target.toStdString(), {"A"}, {set.get()}, &error));
  }
  // The message names the backup file, which shows that the temporary file was written before the
  // backup failed.
  EXPECT_EQ(error, "cannot write the backup " + target + ".bak: File too large");
  EXPECT_EQ(readAll(target), large);
  // The written temporary file is removed after the failed backup, and the target is left as it
  // was.
  EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));
  EXPECT_TRUE(set->getNeedsSaving());
}

namespace {

// Bursts of 10 samples at 10 Hz (each ends, exclusive, 1000 ms after its start).
std::unique_ptr<BurstSpace> bursts(const std::vector<int64_t>& starts) {
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (int64_t s : starts) entries.emplace_back(no++, std::streampos(0), s, 10.0, 10, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f);
  // The data provider is empty, so a successful export shows that the alignment works from the
  // index entries alone.
  return std::make_unique<BurstSpace>(entries, std::shared_ptr<IBurstDataProvider>(), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "g", "test.csv");
}

}  // namespace

// The bursts cover t0+10..11 s, 20..21 s and 30..31 s. For example, "inside" starts at 10.5 s,
// which becomes the first burst's start, 10 s; it ends at 20.2 s, which becomes the second burst's
// end, 21 s. "gap" ends at 30 s, where the third burst starts, so it ends at 31 s. Timestamp
// annotations pass through unchanged, while sample annotations and "before" are missing from the
// output. The header has no granularity column.
TEST_F(AnnotationFilesTest, ExportAlignsBurstAnnotationsToTheBursts) {
  const int64_t t0 = ms("2022-03-01 00:00:00.000");
  auto space = bursts({t0 + 10000, t0 + 20000, t0 + 30000});
  auto set = setOf({
      // Begins inside the first burst, ends inside the second: first start to second's end.
      BurstAnnotation("l", "inside", t0 + 10500, t0 + 20200, BurstAnnotation::GRANULARITY_BURST),
      // Begins after the end of the first burst: the next burst's start.
      BurstAnnotation("l", "gap", t0 + 15000, t0 + 30000, BurstAnnotation::GRANULARITY_BURST),
      // Within one burst.
      BurstAnnotation("l", "one", t0 + 20000, t0 + 20000, BurstAnnotation::GRANULARITY_BURST),
      BurstAnnotation("l", "free \"t\"", t0 + 1, t0 + 2, BurstAnnotation::GRANULARITY_TIMESTAMP),
      BurstAnnotation("l", "sample", t0 + 10000, t0 + 10100, BurstAnnotation::GRANULARITY_SAMPLE),
      // Before the first burst: left out; reaching into the bursts: from the first.
      BurstAnnotation("l", "before", t0, t0 + 5000, BurstAnnotation::GRANULARITY_BURST),
      BurstAnnotation("l", "into", t0, t0 + 10000, BurstAnnotation::GRANULARITY_BURST),
  });
  QString error;
  ASSERT_TRUE(exportAnnotationsBurstAligned(path("e.csv"), *set, *space, &error)) << error.toStdString();
  EXPECT_EQ(readAll(dir_.filePath("e.csv")),
            QByteArray("category, layer, start-timestamp, end-timestamp\n"
                       "\"inside\", \"l\", 2022-03-01 00:00:10.000, 2022-03-01 00:00:21.000\n"
                       "\"gap\", \"l\", 2022-03-01 00:00:20.000, 2022-03-01 00:00:31.000\n"
                       "\"one\", \"l\", 2022-03-01 00:00:20.000, 2022-03-01 00:00:21.000\n"
                       "\"free \"\"t\"\"\", \"l\", 2022-03-01 00:00:00.001, 2022-03-01 00:00:00.002\n"
                       "\"into\", \"l\", 2022-03-01 00:00:10.000, 2022-03-01 00:00:11.000\n"));
  // Export into a folder that does not exist fails.
  EXPECT_FALSE(exportAnnotationsBurstAligned(path("missing/e.csv"), *set, *space, &error));
}
