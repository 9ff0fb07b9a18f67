// The wind and current block store: round trip through the writer and the reader, the
// reader's refusal of broken stores (as exceptions, never an exit), and the writer's repair.
#include "map/BlockStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "WindTestSupport.h"

using namespace windtest;

namespace {

// Reads cell j, i of a block. With the test pattern j + 100·i, cell 3, 17 holds 1703.
float valueAt(char const* block, int j, int i) { return blockstore::blockValue(block, j, i); }

TEST(BlockStoreTest, WriterAndReaderRoundTripBlocksByKey) {
  StoreDir dir;
  ASSERT_TRUE(dir.tmp.isValid());
  // The keys include negative fields and a large time index, to check that every field of the key
  // survives the round trip.
  dir.write({{1, 0, 0, 5, block([](int j, int i) { return float(j + 100 * i); })},
             {2, 0, 0, 5, constantBlock(-2.5f)},
             {1, 14, 7, 43823, constantBlock(1e-6f)},
             {-1, -3, 2, -7, constantBlock(3.f)}});
  // Each index record takes 16 bytes and each block 4096 bytes, so four blocks give 64 and 16384
  // bytes.
  EXPECT_EQ(blockstore::fileSize(dir.index()), 4 * 16);
  EXPECT_EQ(blockstore::fileSize(dir.data()), 4 * 4096);
  // The first record exactly as the file layout says, the reserved field 0.
  EXPECT_EQ(readFile(dir.qindex()).left(16), record(1, 0, 0, 5, 0));

  BlockStoreReader reader(dir.index(), dir.data());
  ASSERT_EQ(reader.blockCount(), 4u);
  // findBlock points into the data for a stored key and returns null for any key that was not
  // written.
  char const* b = reader.findBlock({1, 0, 0, 5});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(valueAt(b, 0, 0), 0.f);
  EXPECT_EQ(valueAt(b, 31, 0), 31.f);
  EXPECT_EQ(valueAt(b, 3, 17), 1703.f);
  EXPECT_EQ(valueAt(reader.findBlock({2, 0, 0, 5}), 9, 9), -2.5f);
  EXPECT_EQ(valueAt(reader.findBlock({1, 14, 7, 43823}), 31, 31), 1e-6f);
  EXPECT_EQ(valueAt(reader.findBlock({-1, -3, 2, -7}), 0, 0), 3.f);
  // This key differs from a stored one only in the time index, and that is enough for it not to be
  // found.
  EXPECT_EQ(reader.findBlock({1, 0, 0, 6}), nullptr);
  EXPECT_EQ(reader.findBlock({3, 0, 0, 5}), nullptr);
  // Records are numbered in writing order, so the third record points at block 2.
  EXPECT_EQ(reader.entries[2].block, 2);
}

// Two zero-length files are a valid, empty store, not an error.
TEST(BlockStoreTest, EmptyStoreOpensWithNothingToFind) {
  StoreDir dir;
  writeFile(dir.qindex(), {});
  writeFile(dir.qdata(), {});
  BlockStoreReader reader(dir.index(), dir.data());
  EXPECT_EQ(reader.blockCount(), 0u);
  EXPECT_EQ(reader.findBlock({1, 0, 0, 0}), nullptr);
}

TEST(BlockStoreTest, ReaderRefusesBrokenStoresWithExceptions) {
  struct Case {
    const char* what;
    QByteArray index;  // null: no file
    QByteArray data;
    bool logic;        // logic_error (counts) or runtime_error
    const char* message;
  };
  const QByteArray block0 = constantBlock(1.f);
  // A count mismatch is a logic_error, while an unopenable file or a record pointing outside the
  // data is a runtime_error. The valid block numbers run from 0 to the block count minus 1, so
  // block 1 in a one-block data file is refused.
  const Case cases[] = {
      {"no files at all", QByteArray(), QByteArray(), false, "can not open file"},
      {"index missing, data present", QByteArray(), block0, true, "numDataEntries != numIndexEntries"},
      {"17 records, 16 blocks", QByteArray(17 * 16, '\0'), block0.repeated(16), true,
       "numDataEntries != numIndexEntries"},
      {"record points past the data", record(1, 0, 0, 0, 1), block0, false,
       "index record 0 points at block 1, outside the data file of 1 blocks"},
      {"negative block number", record(1, 0, 0, 0, 0) + record(1, 1, 0, 0, -1), block0 + block0, false,
       "index record 1 points at block -1, outside the data file of 2 blocks"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    StoreDir dir;
    // A null array leaves the file unwritten, which differs from writing an empty file.
    if (!c.index.isNull()) writeFile(dir.qindex(), c.index);
    if (!c.data.isNull()) writeFile(dir.qdata(), c.data);
    // Neither exception type derives from the other, so the handler that runs tells which kind the
    // reader threw.
    try {
      BlockStoreReader reader(dir.index(), dir.data());
      // Reaching this line means the constructor accepted a store that this case expects it to
      // refuse.
      ADD_FAILURE() << "opened";
    } catch (std::logic_error const& e) {
      EXPECT_TRUE(c.logic);
      EXPECT_STREQ(e.what(), c.message);
    } catch (std::runtime_error const& e) {
      EXPECT_FALSE(c.logic);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(BlockStoreTest, IndexCountsWholeRecordsOnlyAndFirstRecordOfAKeyWinsInReader) {
  StoreDir dir;
  // Two records of the same key, then three stray bytes that make no record.
  writeFile(dir.qindex(), record(1, 0, 0, 0, 0) + record(1, 0, 0, 0, 1) + QByteArray(3, '\x7f'));
  writeFile(dir.qdata(), constantBlock(10.f) + constantBlock(20.f));
  BlockStoreReader reader(dir.index(), dir.data());
  // 35 bytes hold two whole 16-byte records, and the 3 bytes left over count for nothing.
  EXPECT_EQ(reader.entries.size(), 2u);
  // Of the two records for this key, the reader keeps the first, so the value is 10 and not 20.
  EXPECT_EQ(valueAt(reader.findBlock({1, 0, 0, 0}), 0, 0), 10.f);
}

TEST(BlockStoreTest, WriterIndexReadingLetsTheLastRecordWinButPutBlockKeepsTheFirst) {
  StoreDir dir;
  writeFile(dir.qindex(), record(1, 0, 0, 0, 0) + record(1, 0, 0, 0, 1));
  writeFile(dir.qdata(), constantBlock(10.f) + constantBlock(20.f));
  {
    BlockStoreIO io(dir.index(), dir.data(), false);
    // The writer's lookup keeps the last record for a key, so the value is 20.
    EXPECT_EQ(valueAt(io.getBlockData(1, 0, 0, 0), 0, 0), 20.f);
    io.putBlock(1, 0, 0, 0, constantBlock(30.f).constData());
    // The put for a key that is already stored leaves the writer's lookup unchanged, although its
    // block is still appended.
    EXPECT_EQ(valueAt(io.getBlockData(1, 0, 0, 0), 0, 0), 20.f);
    io.putBlock(2, 0, 0, 0, constantBlock(40.f).constData());
    EXPECT_TRUE(io.blockExists(2, 0, 0, 0));
    EXPECT_FALSE(io.blockExists(2, 0, 0, 1));
    EXPECT_EQ(io.getBlockData(2, 0, 0, 1), nullptr);
    // The count is 4: the two old records plus both puts.
    EXPECT_EQ(io.blockCount(), 4);
  }
  // Appended after the old records, numbered on.
  BlockStoreReader reader(dir.index(), dir.data());
  ASSERT_EQ(reader.entries.size(), 4u);
  // The block with value 40 went in fourth, as block 3, after the duplicate put that became block
  // 2.
  EXPECT_EQ(reader.entries[3].block, 3);
  EXPECT_EQ(valueAt(reader.findBlock({2, 0, 0, 0}), 5, 5), 40.f);
}

TEST(BlockStoreTest, WriterRepairsInconsistentStores) {
  const QByteArray b = constantBlock(7.f);
  struct Case {
    const char* what;
    QByteArray index;
    QByteArray data;
    int blocksAfter;
  } const cases[] = {
      {"17 records, 16 blocks: index cut to 16", record(1, 0, 0, 0, 0).repeated(17), b.repeated(16), 16},
      {"2 records, 3 blocks: data cut to 2", record(1, 0, 0, 0, 0) + record(1, 1, 0, 0, 1), b.repeated(3), 2},
      {"records without data: both removed", record(1, 0, 0, 0, 0).repeated(2), QByteArray(), 0},
      {"data without records: both removed", QByteArray(), b.repeated(2), 0},
      {"half a block at the end is dropped", record(1, 0, 0, 0, 0), b + b.left(100), 1},
      {"half a record at the end is dropped", record(1, 0, 0, 0, 0) + QByteArray(5, '\1'), b, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    StoreDir dir;
    writeFile(dir.qindex(), c.index);
    writeFile(dir.qdata(), c.data);
    {
      BlockStoreIO io(dir.index(), dir.data(), false);
      EXPECT_EQ(io.blockCount(), c.blocksAfter);
      // The repaired store takes a new block right behind the kept ones.
      io.putBlock(9, 9, 9, 9, constantBlock(99.f).constData());
    }
    // Each kept block plus the new one, so with 16 kept the index holds 17·16 = 272 bytes.
    EXPECT_EQ(blockstore::fileSize(dir.index()), 16 * (c.blocksAfter + 1));
    EXPECT_EQ(blockstore::fileSize(dir.data()), 4096 * (c.blocksAfter + 1));
    BlockStoreReader reader(dir.index(), dir.data());
    EXPECT_EQ(valueAt(reader.findBlock({9, 9, 9, 9}), 0, 0), 99.f);
  }
}

TEST(BlockStoreTest, WriterRefusesRecordsOutsideTheDataAndTruncateStartsANewStore) {
  StoreDir dir;
  writeFile(dir.qindex(), record(1, 0, 0, 0, 5));
  writeFile(dir.qdata(), constantBlock(1.f));
  // Without truncation, a record pointing at block 5 in a one-block data file makes the
  // constructor throw.
  EXPECT_THROW(BlockStoreIO(dir.index(), dir.data(), false), std::runtime_error);
  // With truncation, the old contents are discarded and the same files open as an empty store.
  BlockStoreIO io(dir.index(), dir.data(), true);
  EXPECT_EQ(io.blockCount(), 0);
  EXPECT_FALSE(io.blockExists(1, 0, 0, 0));
}

TEST(BlockStoreTest, VariableDefinitionsDeriveTheirBlockGrid) {
  const VarDefXYT wind(1, "wind_u", 480, 241, 4, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC),
                       QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), 21600000, 32, 32);
  // 480 columns over blocks 32 wide give 15 blocks; 241 rows give 7.53 blocks, rounded up to 8.
  // One block holds 4·32·32 = 4096 bytes.
  EXPECT_EQ(wind.blocksX, 15);
  EXPECT_EQ(wind.blocksY, 8);
  EXPECT_EQ(wind.blockBytes, 4096);
  EXPECT_EQ(wind.stepMs, 21600000);
  EXPECT_FALSE(wind.existingBuilt);
  // Built from a list of times, the definition gets no step and a null start; 960/32 gives 30
  // blocks, and 481 rows round up to 16.
  const VarDefXYT oscar(3, "oscar_u", 960, 481, 4, std::vector<long long>{1, 2}, 32, 32);
  EXPECT_EQ(oscar.blocksX, 30);
  EXPECT_EQ(oscar.blocksY, 16);
  EXPECT_EQ(oscar.stepMs, 0);
  EXPECT_TRUE(oscar.start.isNull());
}

}  // namespace

namespace {

// Runs `work` in a child process inside its own mount namespace with a 64 KiB tmpfs at `dir`;
// returns the child's report ("skip: ..." when the machine allows no such mount), or how it died.
std::string inSmallFileSystem(const std::string& dir, const std::function<std::string()>& work) {
  // The pipe carries the child's report string back to the parent.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "skip: no pipe";
  // Working in a child keeps the mount away from the test process, and a SIGBUS there kills only
  // the child.
  const pid_t child = ::fork();
  if (child < 0) return "skip: no fork";
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string report;
    // First tries a new mount namespace alone; if that fails, it tries a new user namespace
    // together with it.
    const bool isolated = ::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
    // Making all mounts private keeps the tmpfs from appearing outside the child before it is
    // mounted over dir.
    if (!isolated || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
      report = std::string("skip: mounting a small file system is not allowed here (") + std::strerror(errno) + ")";
    } else {
      report = work();
    }
    // _exit ends the child without running the exit handlers of the copied test process. It exits
    // with status 2 if the report cannot be written.
    if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  // Reading runs until end of file, which comes once the child's write end is closed at its exit.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal is turned into a report, so the test fails with the reason instead of
  // crashing.
  if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  return report;
}

}  // namespace

// A full disk while blocks are stored: the store reports the system's reason instead of the
// process dying of SIGBUS through a mapping of a sparsely grown file, and keeps whole blocks.
TEST(BlockStoreTest, FullFileSystemIsReportedAndKeepsWholeBlocks) {
  QTemporaryDir mountPoint;
  ASSERT_TRUE(mountPoint.isValid());
  const std::string dir = mountPoint.path().toStdString();
  const std::string report = inSmallFileSystem(dir, [&dir] {
    const std::string index = dir + "/wind.idx", data = dir + "/wind.dat";
    int stored = 0;
    std::string error = "no error";
    try {
      BlockStoreIO store(index, data, true);
      const QByteArray block = constantBlock(1.5f);
      // 64 blocks of 4096 bytes make 256 KiB, four times the file system, so some put must fail.
      // The stored count rises only after a put returns.
      for (int t = 0; t < 64; ++t, ++stored) store.putBlock(1, 0, 0, t, block.constData());
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The report is "reason|count|data size".
    return error + "|" + std::to_string(stored) + "|" + std::to_string(blockstore::fileSize(data));
  });
  if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
  const size_t bar = report.find('|'), bar2 = report.rfind('|');
  ASSERT_NE(bar, std::string::npos) << report;
  EXPECT_EQ(report.substr(0, bar), "can not write data file: No space left on device");
  const int stored = std::stoi(report.substr(bar + 1, bar2 - bar - 1));
  EXPECT_GT(stored, 0);
  // 64 KiB holds at most 16 blocks, and the index needs space as well.
  EXPECT_LE(stored, 16);
  // The data file holds exactly the stored whole blocks, with no partial block after them.
  EXPECT_EQ(std::stoll(report.substr(bar2 + 1)), int64_t(stored) * blockstore::BLOCK_BYTES);
}
