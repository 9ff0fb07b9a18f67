// Vectronic BIN V2 files: header checks, tag id to grouping, record times and samples, the
// all-0xFF skip, the end of the file, a second file of the same tag, and the lazy provider.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loading/BurstDataProviders.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderVectronicBinV2.h"
#include "model/BurstSpace.h"
#include "tabular/LoaderExceptions.h"

#include "TempFilesFixture.h"

namespace {

// Record times are seconds after this instant, so a record at 86400 s starts one day later.
constexpr int64_t kY2000 = 946684800000;  // 2000-01-01T00:00:00Z

struct Fw {
  int major, minor;
};

// A 512-byte header whose defaults (firmware 3.3, temperature mode 1, range 4) the loader accepts;
// the four tag bytes fill the end, from byte 508.
std::string header(Fw fw = {3, 3}, std::string tag = std::string("\x00\x00\x30\x39", 4), int tempMode = 1,
                   int range = 4) {
  std::string h(512, '\0');
  h[502] = char(tempMode);
  h[503] = char(range);
  h[505] = char(fw.major);
  h[506] = char(fw.minor);
  h[507] = char(7);
  h.replace(508, 4, tag);
  return h;
}

// A record; samples not given are all 0xFF (no sample).
std::string record(uint32_t seconds, const std::vector<std::vector<int>>& samples, uint16_t fraction = 0,
                   int dataType = 0) {
  // Bytes 0-3 hold the seconds little-endian, bytes 8-9 the fraction and byte 12 the data type;
  // the rest of bytes 4-13 is zeroed. The three-byte x, y, z samples start at byte 14.
  std::string r(512, '\xff');
  for (int i = 0; i < 4; ++i) r[size_t(i)] = char((seconds >> (8 * i)) & 0xFF);
  r.replace(4, 10, std::string(10, '\0'));
  r[8] = char(fraction & 0xFF);
  r[9] = char(fraction >> 8);
  r[12] = char(dataType);
  for (size_t i = 0; i < samples.size(); ++i)
    for (size_t c = 0; c < 3; ++c) r[14 + i * 3 + c] = char(samples[i][c]);
  return r;
}

// Each write gets a new numbered file name, so several files can be loaded into the same loader
// within one test.
class VectronicBinV2Test : public TempFilesTest {
 protected:
  std::string write(const std::string& bytes) { return writeNumbered("motion%1.bin", bytes); }
  void load(const std::string& path) {
    LoaderProgressDefaultImpl progress;
    loadVectronicBINV2(loader_, LoaderMbstudyParameters(), path, progress);
  }

  LoaderMbstudy loader_;
};

}  // namespace

TEST_F(VectronicBinV2Test, RecordsBecomeBurstsOfTheTag) {
  const std::string bytes = header() +
                            record(0, {{127, -128, 0}, {0xFF, 0xFF, 0x00}, {0xFF, 0xFF, 0xFF}, {32, -32, 1}}) +
                            record(86400, {}) +  // nothing but all-0xFF samples
                            record(86401, {{1, 2, 3}}, 32768, 5) + std::string(100, '\x11');
  // The header and three 512-byte records make 2048 bytes; the 100 trailing bytes are too few for
  // another record, and reading ends before them.
  ASSERT_EQ(bytes.size(), 2148u);
  const std::string path = write(bytes);
  testing::internal::CaptureStderr();
  load(path);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("reached end: 2048, 2148"), std::string::npos) << log;
  EXPECT_NE(log.find("TagId: 12345"), std::string::npos);
  // The record of unknown data type 5 is logged, yet it still becomes the third burst.
  EXPECT_NE(log.find("unknown data type: 5"), std::string::npos);

  // The grouping is the tag id as a decimal number, with no prefix.
  ASSERT_EQ(loader_.maps.acc_burst_spaces.count("12345"), 1u);
  BurstSpace& space = *loader_.maps.acc_burst_spaces.at("12345");
  EXPECT_EQ(space.type_, BurstSpaceType_ACC);
  EXPECT_EQ(space.fileName_, path);
  ASSERT_EQ(space.getNumBursts(), 3);
  std::vector<int64_t> positions, starts, counts;
  for (const BurstIndexEntry& e : space.entries_) {
    positions.push_back(int64_t(e.filePos_));
    starts.push_back(e.startTimestamp_);
    counts.push_back(e.numSamples_);
    EXPECT_DOUBLE_EQ(e.frequency_, 8.0);
  }
  EXPECT_EQ(positions, (std::vector<int64_t>{512, 1024, 1536}));
  // Seconds from 2000-01-01; a value of 32768 in bytes 8-9 adds one millisecond.
  EXPECT_EQ(starts, (std::vector<int64_t>{kY2000, kY2000 + 86400000, kY2000 + 86401000 + 1}));
  // The third triple of the first record is all 0xFF and skipped, which leaves three samples. The
  // second record has no samples but still makes a burst.
  EXPECT_EQ(counts, (std::vector<int64_t>{3, 0, 1}));

  const BurstData* first = space.getBurstData(0);
  // Samples are signed bytes divided by 32: 127 gives 3.96875 and -128 gives -4. A single 0xFF
  // byte in a triple that is not all 0xFF counts as -1, that is -1/32.
  EXPECT_EQ(first->x_, (std::vector<float>{3.96875f, -1.f / 32, 1.f}));
  EXPECT_EQ(first->y_, (std::vector<float>{-4.f, -1.f / 32, -1.f}));
  EXPECT_EQ(first->z_, (std::vector<float>{0.f, 0.f, 1.f / 32}));
  // The entry keeps the extremes of each component of the burst, here y's -4 and x's 3.96875.
  EXPECT_EQ(space.entries_[0].min_[1], -4.f);
  EXPECT_EQ(space.entries_[0].max_[0], 3.96875f);
  EXPECT_EQ(space.getBurstData(1)->numSamples_, 0);
  EXPECT_EQ(space.getBurstData(2)->timestamp_, starts[2]);
}

TEST_F(VectronicBinV2Test, HeaderOnlyFileGivesASpaceWithoutBursts) {
  // Firmware 4.0 passes, and a file that ends right after its header still gets an empty space for
  // its tag.
  load(write(header(Fw{4, 0}, std::string("\x01\x00\x00\x00", 4))));
  ASSERT_EQ(loader_.maps.acc_burst_spaces.count("16777216"), 1u) << "big-endian tag id";
  EXPECT_EQ(loader_.maps.acc_burst_spaces.at("16777216")->getNumBursts(), 0);
}

TEST_F(VectronicBinV2Test, HeaderChecks) {
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  };
  const std::string tag = std::string("\x00\x00\x00\x01", 4);
  // The accepted cases carry tags of their own, so their spaces do not clash with each other.
  const Case cases[] = {
      {"firmware 2.9", header(Fw{2, 9}), false},
      {"firmware 3.2", header(Fw{3, 2}), false},
      {"firmware 3.3", header(Fw{3, 3}, std::string("\x00\x00\x00\x02", 4)), true},
      {"firmware 4.0", header(Fw{4, 0}, std::string("\x00\x00\x00\x03", 4)), true},
      {"temperature mode 0", header(Fw{3, 3}, tag, 0), false},
      {"sensor range 8", header(Fw{3, 3}, tag, 1, 8), false},
      {"shorter than the header", header().substr(0, 505), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    if (c.accepted)
      EXPECT_NO_THROW(load(write(c.bytes))) << c.what;
    else
      EXPECT_THROW(load(write(c.bytes)), LoaderWrongHeaderException) << c.what;
  }
  // Only the two accepted files add a space; the refused headers leave the map unchanged.
  EXPECT_EQ(loader_.maps.acc_burst_spaces.size(), 2u);
  EXPECT_THROW(load(dir_.filePath("missing.bin").toStdString()), LoaderFileAccessException);
}

TEST_F(VectronicBinV2Test, SecondFileOfTheSameTagFailsNamingIt) {
  load(write(header() + record(10, {{1, 1, 1}})));
  // The second file has the same default tag as the first, 12345.
  const std::string second = write(header() + record(20, {{2, 2, 2}}) + record(30, {}));
  try {
    load(second);
    FAIL() << "expected a logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find(second), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'12345'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(loader_.maps.acc_burst_spaces.at("12345")->getNumBursts(), 1) << "the first file stays";
}

TEST_F(VectronicBinV2Test, ProviderReadsEachRecordOnceAndReportsAVanishedOne) {
  const std::string path = write(header() + record(0, {{1, 2, 3}}) + record(1, {{4, 5, 6}}));
  load(path);
  BurstSpace& space = *loader_.maps.acc_burst_spaces.at("12345");
  // The space reads its records lazily through this provider, which caches what it has read.
  auto* provider = dynamic_cast<VectronicBINV2_BurstDataProvider*>(space.provider_.get());
  ASSERT_NE(provider, nullptr);
  const BurstData* once = space.getBurstData(0);
  // A second read returns the same cached object, and only one burst sits in the cache.
  EXPECT_EQ(space.getBurstData(0), once);
  EXPECT_EQ(provider->numCachedBursts(), 1u);
  // Moved in time, re-read records follow the space.
  space.shiftStartToTimestamp(kY2000 + 5000);
  EXPECT_EQ(once->timestamp_, kY2000 + 5000);
  EXPECT_EQ(space.getBurstData(1)->timestamp_, kY2000 + 6000);

  LoaderMbstudy other;
  LoaderProgressDefaultImpl progress;
  const std::string cut = write(header(Fw{3, 3}, std::string("\x00\x00\x00\x09", 4)) + record(0, {{1, 2, 3}}));
  loadVectronicBINV2(other, LoaderMbstudyParameters(), cut, progress);
  // Cutting the file to 700 bytes leaves its only record, bytes 512 to 1023, incomplete, so
  // reading it afterwards throws.
  QFile::resize(QString::fromStdString(cut), 700);
  EXPECT_THROW(other.maps.acc_burst_spaces.at("9")->getBurstData(0), BurstReadException);
}
