/*
 * Covers the model utilities: time_range merging and printing, the bounds-checked array2d, path
 * splitting, file copy, move and resource loading, distances, quote-aware splitting, and the font,
 * colour, timer and make-unique helpers. The write checks run U_CopyFile, SaveFile::writeFile and
 * FileWrite::writeAll under testenv::FullDisk, which, while in scope, makes writes past a byte
 * budget fail with "File too large". They expect failure with the system's reason and, where a
 * file existed, its old bytes with no temporary file beside it. writeAll is also driven by a
 * scripted write function and by a full non-blocking pipe.
 */
#include "model/utils.h"

#include "common/FullDisk.h"
#include "model/FileWrite.h"
#include "model/SaveFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

std::string str(const time_range& r) {
  std::ostringstream os;
  os << r;
  return os.str();
}

// ---------------------------------------------------------------------------
// time_range

struct MergeCase {
  std::vector<time_range> in;
  std::vector<time_range> out;
};

class TimeRangeMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(TimeRangeMerge, MergesOverlapsInPlace) {
  std::vector<time_range> v = GetParam().in;
  time_range::mergeInPlace(v);
  EXPECT_EQ(v, GetParam().out);
}

// Ranges that share an end merge, as {0,10} and {10,15} become {0,15}, and a range inside another,
// such as {5,6} in {0,10}, is absorbed.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeRangeMerge,
    ::testing::Values(
        MergeCase{{{0, 10}, {20, 30}, {10, 15}}, {{0, 15}, {20, 30}}},
        MergeCase{{{0, 10}, {11, 20}}, {{0, 10}, {11, 20}}},  // one millisecond apart
        MergeCase{{{5, 6}, {0, 10}, {8, 20}}, {{0, 20}}},
        MergeCase{{}, {}},
        MergeCase{{{1, 2}}, {{1, 2}}},
        // Merged ranges move to the front, the most recent merge first.
        MergeCase{{{100, 110}, {0, 5}, {200, 210}, {5, 7}, {205, 300}}, {{200, 300}, {0, 7}, {100, 110}}}));

// A default range and one with min past max both print as empty, while a single instant, with min
// equal to max, is a range; bounds print as time and raw milliseconds.
TEST(TimeRange, TextForm) {
  EXPECT_EQ(str(time_range{}), "[time_range, empty]");
  EXPECT_EQ(str(time_range{10, 9}), "[time_range, empty]");
  EXPECT_EQ(str(time_range{0, 1000}),
            "[time_range, min=1970-01-01 00:00:00.000 (0), max=1970-01-01 00:00:01.000 (1000)]");
  EXPECT_FALSE((time_range{5, 5}).isEmpty());
}

// ---------------------------------------------------------------------------
// array2d

TEST(Array2d, RowMajorStorageAndBoundsErrors) {
  // Width 3, height 2, stored row by row: (x, y) sits at y * 3 + x, so (2, 1) is element 5,
  // holding 2 + 10 * 1 = 12.
  array2d<double> g(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) g.set(x, y, x + 10.0 * y);
  EXPECT_EQ(g.get(2, 1), 12.0);
  EXPECT_EQ(g.data()[5], 12.0);  // the sixth element

  struct Bad {
    int x, y;
    const char* what;
  };
  // x is checked before y, so (-1, 5) reports x; get and set must both throw.
  for (const Bad& b : {Bad{3, 0, "x out of range"}, Bad{-1, 5, "x out of range"}, Bad{0, 2, "y out of range"},
                       Bad{0, -1, "y out of range"}}) {
    try {
      g.get(b.x, b.y);
      ADD_FAILURE() << "no throw for " << b.x << "," << b.y;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), b.what);
    }
    EXPECT_THROW(g.set(b.x, b.y, 1.0), std::logic_error);
  }
  // Each element still holds (i % 3) + 10 * (i / 3), so a throwing set stored nothing.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g.data()[i], (i % 3) + 10.0 * (i / 3));  // nothing stored

  array2d<int> ints(2, 2);
  ints.set(1, 1, 7);
  EXPECT_EQ(ints.get(1, 1), 7);
  // A negative size throws std::bad_alloc, not the logic_error of the index checks.
  EXPECT_THROW(array2d<int>(-1, 3), std::bad_alloc);
}

// ---------------------------------------------------------------------------
// Paths and files

TEST(Utils, PathHelpers) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  // Only forward slashes separate. With none, both helpers give the whole path, backslashes
  // included; a trailing slash gives an empty name, and a file at the root an empty folder.
  for (const Case& c : {Case{"/data/a.csv", "a.csv", "/data"}, Case{"a.csv", "a.csv", "a.csv"},
                        Case{"/data/", "", "/data"}, Case{"/a.csv", "a.csv", ""},
                        Case{"C:\\x\\a.csv", "C:\\x\\a.csv", "C:\\x\\a.csv"}, Case{"", "", ""}}) {
    EXPECT_EQ(U_GetFileNameFromFilePath(c.path), c.name) << c.path;
    EXPECT_EQ(U_GetPathFromFilePath(c.path), c.folder) << c.path;
  }
}

std::string readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& bytes) {
  std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

TEST(Utils, CopyFileCopiesBytesAndReportsFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString src = dir.filePath("a.csv"), dst = dir.filePath("a.csv.bak");
  std::string bytes(200000, '\0');
  // i * 131 % 251 spreads byte values, NUL included, over 200000 bytes, so a truncated or altered
  // copy shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 % 251);
  writeFile(src, bytes);
  writeFile(dst, "older backup");

  EXPECT_TRUE(U_CopyFile(src.toStdString(), dst.toStdString()));
  EXPECT_EQ(readAll(dst), bytes);
  EXPECT_EQ(readAll(src), bytes);

  // An unreadable source leaves the destination as it was.
  writeFile(dst, "older backup");
  EXPECT_FALSE(U_CopyFile(dir.filePath("missing.csv").toStdString(), dst.toStdString()));
  EXPECT_EQ(readAll(dst), "older backup");
  // A folder as source fails like a missing file, and the old backup stays both times.
  EXPECT_FALSE(U_CopyFile(dir.path().toStdString(), dst.toStdString()));  // a folder is no file
  EXPECT_EQ(readAll(dst), "older backup");

  // A destination that cannot be written is reported.
  EXPECT_FALSE(U_CopyFile(src.toStdString(), dir.filePath("no/such/folder/x").toStdString()));
  // Only the source and the backup exist, so the failed copy left no temporary file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no stray temporary file
}

// A disk that fills up at any point of the copy: small copies stop in Qt's buffer and fail only
// at the flush, large ones at a write. The old destination stays, no temporary file is left.
TEST(Utils, CopyFileOntoAFullDiskKeepsTheOldDestination) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString small = dir.filePath("small.csv"), large = dir.filePath("large.csv"), dst = dir.filePath("x.bak");
  writeFile(small, std::string(3000, 's'));
  writeFile(large, std::string(300000, 'l'));
  // Budgets of nothing, one byte, half and one byte short place the failure before, at the start,
  // in the middle and at the very end of each copy.
  for (const auto& [src, size] : {std::pair<QString, rlim_t>{small, 3000}, {large, 300000}}) {
    for (rlim_t left : {rlim_t(0), rlim_t(1), size / 2, size - 1}) {
      writeFile(dst, "older backup");
      QString error;
      {
        testenv::FullDisk full(left);
        EXPECT_FALSE(U_CopyFile(src.toStdString(), dst.toStdString(), &error)) << size << " " << left;
      }
      // The destination and the system's reason, wherever the disk filled up.
      EXPECT_TRUE(error.startsWith(dst)) << error.toStdString();
      EXPECT_TRUE(error.endsWith(": File too large")) << size << " " << left << " " << error.toStdString();
      EXPECT_EQ(readAll(dst), "older backup") << size << " " << left;
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }
  }
  writeFile(dst, "older backup");
  {
    testenv::FullDisk full(3000);  // exactly enough room
    EXPECT_TRUE(U_CopyFile(small.toStdString(), dst.toStdString()));
  }
  EXPECT_EQ(readAll(dst), std::string(3000, 's'));
}

// Unlike U_CopyFile, writeFile reports the reason alone, with no path in front.
TEST(SaveFile, WriteFileReportsTheSystemsReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("f.json");
  writeFile(path, "old");
  QString error;
  {
    testenv::FullDisk full(10);
    EXPECT_FALSE(SaveFile::writeFile(path, QByteArray(100, 'n'), &error));
  }
  EXPECT_EQ(error, QStringLiteral("File too large"));
  EXPECT_EQ(readAll(path), "old");
  EXPECT_TRUE(SaveFile::writeFile(path, "new", &error));
  EXPECT_EQ(readAll(path), "new");
  EXPECT_FALSE(SaveFile::writeFile(dir.filePath("no/such/folder/x"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
  // Only f.json remains, so neither the failed nor the successful writes left a temporary file.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"f.json"});
}

// A full disk takes part of a write and refuses the next one: the bytes are offered again until
// the refusal, whose reason is the one given.
TEST(FileWrite, ShortWritesAreRetriedUntilTheSystemSaysWhy) {
  const QByteArray bytes(1000, 'b');
  struct Case {
    const char* what;
    std::vector<std::pair<qint64, int>> answers;  // per call: bytes taken, or -1 with errno
    bool ok;
    QString reason;
  };
  // 300 + 200 + 500 covers all 1000 bytes in three calls, and EINTR leads to the bytes being
  // offered again rather than a failure. A call taking nothing without errno ends with a fixed
  // message instead of looping.
  const Case cases[] = {
      {"short, short, rest", {{300, 0}, {200, 0}, {500, 0}}, true, ""},
      {"interrupted, then all", {{-1, EINTR}, {1000, 0}}, true, ""},
      {"short, then the disk is full", {{600, 0}, {-1, ENOSPC}}, false, "No space left on device"},
      {"short, then the file is too large", {{1, 0}, {-1, EFBIG}}, false, "File too large"},
      {"nothing taken and no reason", {{0, 0}}, false, "the file was not written completely"},
  };
  for (const Case& c : cases) {
    size_t call = 0;
    QByteArray taken;
    const FileWrite::WriteCall write = [&](const char* data, qint64 size) -> qint64 {
      if (call >= c.answers.size()) {
        ADD_FAILURE() << c.what << ": called again";
        return -1;
      }
      const auto [n, err] = c.answers[call++];
      if (n < 0) {
        errno = err;
        return -1;
      }
      taken.append(data, int(std::min(n, size)));
      return n;
    };
    QString error;
    EXPECT_EQ(FileWrite::writeAll(write, bytes.constData(), bytes.size(), &error), c.ok) << c.what;
    EXPECT_EQ(error, c.reason) << c.what;
    // Every answer must be used: writeAll neither stops early nor calls again after a refusal.
    EXPECT_EQ(call, c.answers.size()) << c.what;
    EXPECT_EQ(taken, bytes.left(taken.size())) << c.what << ": the bytes in order, none twice";
  }

  // A real descriptor that takes part of a write: a non-blocking pipe fills up, then refuses.
  int fds[2];
  // No one reads fds[0], so the 4 << 20 byte (4 MiB) write fills the pipe until a write is refused
  // with EAGAIN, the reason writeAll must pass on.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  const QByteArray large(4 << 20, 'p');
  QString error;
  EXPECT_FALSE(FileWrite::writeAll(fds[1], large.constData(), large.size(), &error));
  EXPECT_EQ(error, qt_error_string(EAGAIN));
  ::close(fds[0]);
  ::close(fds[1]);
}

// Through Qt, buffered or not: the reason survives wherever the limit cuts the bytes.
TEST(FileWrite, QtFilesGiveTheSystemsReasonForEveryCut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray small(3000, 's'), large(300000, 'l');
  // A buffered file may hold small writes and fail only in flushAll, while an unbuffered one fails
  // in writeAll, so both modes meet the same four budgets for each size.
  for (const QIODevice::OpenMode mode : {QIODevice::OpenMode(QIODevice::WriteOnly), QIODevice::WriteOnly | QIODevice::Unbuffered}) {
    for (const QByteArray* bytes : {&small, &large}) {
      for (rlim_t left : {rlim_t(0), rlim_t(1), rlim_t(bytes->size() / 2), rlim_t(bytes->size() - 1)}) {
        QFile file(dir.filePath("f"));
        ASSERT_TRUE(file.open(mode | QIODevice::Truncate));
        QString error;
        bool ok;
        {
          testenv::FullDisk full(left);
          ok = FileWrite::writeAll(file, bytes->constData(), bytes->size(), &error) && FileWrite::flushAll(file, &error);
        }
        EXPECT_FALSE(ok) << bytes->size() << " " << left;
        EXPECT_EQ(error, QStringLiteral("File too large")) << bytes->size() << " " << left;
      }
    }
  }
  QFile file(dir.filePath("f"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QString error;
  EXPECT_TRUE(FileWrite::writeAll(file, large.constData(), large.size(), &error) && FileWrite::flushAll(file, &error));
  file.close();
  EXPECT_EQ(readAll(dir.filePath("f")), large.toStdString());
}

// Moving replaces the destination and removes the source; a second move, with no source, fails and
// leaves the destination as it is.
TEST(Utils, MoveFileReplacesDestination) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.tmp"), b = dir.filePath("a.csv");
  writeFile(a, "new");
  writeFile(b, "old");
  EXPECT_TRUE(U_MoveFile(a.toStdString(), b.toStdString()));
  EXPECT_EQ(readAll(b), "new");
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_FALSE(U_MoveFile(a.toStdString(), b.toStdString()));
  EXPECT_EQ(readAll(b), "new");
}

TEST(Utils, LoadResourceReadsUpToFirstNul) {
  QTemporaryDir dir;
  const QString p = dir.filePath("mesh.ply");
  // The length 9 keeps the embedded NUL and one byte after it; the reader stops at the NUL and
  // keeps the non-ASCII bytes before it unchanged.
  writeFile(p, std::string("ply\n\xc2\xb0" "C\0tail", 9));
  EXPECT_EQ(U_LoadQResourceAsStdString(p), "ply\n\xc2\xb0" "C");
}

TEST(UtilsDeathTest, MissingResourceEndsTheProgram) {
  // The process must exit with code 255 after writing "can not load resource" to stderr, which
  // only a death test can observe.
  EXPECT_EXIT(U_LoadQResourceAsStdString(":/no/such/resource"), ::testing::ExitedWithCode(255),
              "can not load resource");
}

// ---------------------------------------------------------------------------

TEST(Utils, Distance) {
  // One degree at the equator is about 111.19 km, as for an Earth radius of 6371 km (half the
  // 12742 km diameter); pole to pole must be half the circumference to within 1e-6.
  EXPECT_NEAR(U_LonLatCalculateDistanceKmFast(0, 0, 1, 0), 111.19, 0.01);
  EXPECT_NEAR(U_LonLatCalculateDistanceKmFast(0, 0, 0, 1), 111.19, 0.01);
  EXPECT_EQ(U_LonLatCalculateDistanceKmFast(13.4, 52.5, 13.4, 52.5), 0.0);
  EXPECT_NEAR(U_LonLatCalculateDistanceKmFast(0, 90, 0, -90), 12742 * 3.14159265358979323846 / 2, 1e-6);
  // Across the antimeridian the short way round.
  EXPECT_NEAR(U_LonLatCalculateDistanceKmFast(179.5, 0, -179.5, 0), 111.19, 0.01);
}

struct SplitCase {
  const char* line;
  std::vector<std::string> fields;
};

class SplitJoinQuotes : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitJoinQuotes, Splits) {
  EXPECT_EQ(U_SplitString_JoinDoubleQuotes(GetParam().line, ','), GetParam().fields) << GetParam().line;
}

// Quoted separators stay inside the field without the quotes, a trailing separator adds no field,
// and a quote inside an unquoted field, as in a"b, is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitJoinQuotes,
    ::testing::Values(SplitCase{"a,\"b,c\",d", {"a", "b,c", "d"}}, SplitCase{"a,\"b\",d", {"a", "b", "d"}},
                      SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{"a,b,", {"a", "b"}}, SplitCase{"", {}},
                      SplitCase{"a,\"b,c,d", {"a"}},  // never closed: dropped to the end
                      SplitCase{"a,b\",c", {"a", "b", "c"}},  // closing quote with nothing open
                      SplitCase{"\"x, y, z\",1", {"x, y, z", "1"}}, SplitCase{"\"\",\"", {"", ""}},
                      SplitCase{"a,\"b,,c\",d", {"a", "b,,c", "d"}}, SplitCase{"a\"b,c", {"a\"b", "c"}},
                      SplitCase{",", {""}}));

// ---------------------------------------------------------------------------

TEST(Utils, FontsAreCachedFixedPitch) {
  // monospace() hands out one cached font, so two calls give the same address; it has the family
  // of monospaceSystem() at 8 points, upright.
  const QFont& mono = Fonts::monospace();
  EXPECT_EQ(mono.pointSize(), 8);
  EXPECT_FALSE(mono.italic());
  EXPECT_EQ(mono.family(), Fonts::monospaceSystem().family());
  EXPECT_EQ(&Fonts::monospace(), &mono);
}

TEST(Utils, LogTimerLine) {
  std::ostringstream captured;
  // std::cerr is pointed at a string buffer and restored before any check, so failures still print
  // normally.
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  LogTimer timer;
  EXPECT_GE(timer.sec_since_reset(), 0.0);
  timer.log_and_reset("kde step");
  std::cerr.rdbuf(old);
  const std::string line = captured.str();
  // rfind at position 0 tests for a prefix: the line starts with the label and " took ", and ends
  // with " seconds" and a newline.
  EXPECT_EQ(line.rfind("kde step took ", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 9), " seconds\n") << line;
}

TEST(Utils, ColorsAreOpaqueConstants) {
  struct Case {
    const QColor& c;
    int r, g, b;
  };
  for (const Case& k : {Case{Colors::red, 255, 0, 0}, Case{Colors::green, 0, 255, 0}, Case{Colors::blue, 0, 0, 255},
                        Case{Colors::dark_red, 128, 0, 0}, Case{Colors::dark_green, 0, 128, 0},
                        Case{Colors::dark_blue, 0, 0, 128}, Case{Colors::light_red, 255, 128, 128},
                        Case{Colors::light_green, 128, 255, 128}, Case{Colors::light_blue, 128, 128, 255},
                        Case{Colors::dark_gray, 63, 63, 63}, Case{Colors::gray, 127, 127, 127},
                        Case{Colors::light_gray, 192, 192, 192}, Case{Colors::black, 0, 0, 0},
                        Case{Colors::white, 255, 255, 255}, Case{Colors::brown, 128, 64, 0},
                        Case{Colors::lightbrown, 192, 128, 64}, Case{Colors::orange, 255, 128, 0},
                        Case{Colors::light_orange, 255, 224, 192}, Case{Colors::colorCursor, 64, 100, 100},
                        Case{Colors::colorBookmark, 0, 255, 47}}) {
    // Alpha must be 255 too, so each colour is fully opaque.
    EXPECT_EQ(k.c, QColor(k.r, k.g, k.b, 255)) << k.c.name().toStdString();
  }
}

TEST(Utils, MakeUnique) {
  // The arguments reach the constructor, so (3, 7) makes three sevens, not the list {3, 7}.
  auto p = u_make_unique<std::vector<int>>(3, 7);
  EXPECT_EQ(*p, (std::vector<int>{7, 7, 7}));
}
}  // namespace
