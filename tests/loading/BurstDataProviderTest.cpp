// The e-obs burst-row parsers and the providers that re-read bursts from their file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "LoaderMbstudyTestSupport.h"
#include "loading/BurstDataProviders.h"
#include "loading/MbstudyNumbers.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"
#include "tabular/StringSplitter.h"

namespace {

using F = FieldDefinition;

const SynonymManager& synonyms() {
  static std::unique_ptr<SynonymManager> s = CSVFieldDefaults::createDefaultSynonymManager();
  return *s;
}

CsvField2 bind(ICsvReader& r, F::Field_Id id) { return synonyms().createCsvField(r, F::unifiedName(id)); }

BurstDataProviderAcc::Fields accFields(ICsvReader& r) {
  return {bind(r, F::acceleration_axes), bind(r, F::acceleration_sampling_frequency_per_axis),
          bind(r, F::accelerations_raw), bind(r, F::accelerations_start_timestamp), bind(r, F::timestamp)};
}
BurstDataProviderEcg::Fields ecgFields(ICsvReader& r) {
  return {bind(r, F::ecg_sampling_frequency), bind(r, F::ecg_raw), bind(r, F::accelerations_start_timestamp)};
}
BurstDataProviderMagnetic::Fields magFields(ICsvReader& r) {
  return {bind(r, F::magnetic_field_sampling_frequency_per_axis), bind(r, F::magnetic_field_raw),
          bind(r, F::accelerations_start_timestamp)};
}
BurstDataProviderQuat::Fields quatFields(ICsvReader& r) {
  return {bind(r, F::quat_sampling_frequency_per_axis), bind(r, F::quat_raw),
          bind(r, F::accelerations_start_timestamp)};
}

// One row of an acceleration file, parsed.
std::unique_ptr<const BurstData> parseAccRow(const std::string& row) {
  QTemporaryDir dir;
  const std::string path = mbtest::writeFile(
      dir, "acc.csv",
      "timestamp,start-timestamp,acceleration-axes,acceleration-sampling-frequency-per-axis,accelerations-raw\n" + row +
          "\n");
  CsvReader reader(path);
  const auto fields = accFields(reader);
  EXPECT_TRUE(reader.nextLine());
  return BurstDataProviderAcc::parse_burst_data(reader.getCurrentLine(), *reader.getCurrentSplitter(), fields);
}

std::string numbers(int n, int first = 1) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(first + i);
  return s;
}

TEST(BurstDataProviderAccParse, AxesTextDecidesWhereEachValueGoes) {
  struct Case {
    std::string axes;
    int values;
    int samples;
    int8_t order[3];
    float firstXYZ[3];  // the first sample of x, y and z
  };
  const Case cases[] = {
      {"XYZ", 30, 10, {0, 1, 2}, {1, 2, 3}},
      {"XZ", 20, 10, {0, -1, 1}, {1, 0, 2}},
      {"ZYX", 30, 10, {2, 1, 0}, {3, 2, 1}},
      {"Y", 5, 5, {-1, 0, -1}, {0, 1, 0}},
      // Separators between the letters: each letter's index stays inside its sample group.
      {"X Y Z", 30, 10, {0, 1, 2}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axes);
    auto b = parseAccRow("2020-01-01 00:00:00.000,2020-01-01 00:00:01.000," + c.axes + ",20," + numbers(c.values));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->numSamples_, c.samples);
    EXPECT_EQ(b->components_, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b->axisPos_[k], c.order[k]);
    EXPECT_EQ(b->axisPos_[3], -1);
    ASSERT_EQ(b->x_.size(), size_t(c.samples));
    ASSERT_EQ(b->y_.size(), size_t(c.samples));
    ASSERT_EQ(b->z_.size(), size_t(c.samples));
    EXPECT_EQ(b->x_[0], c.firstXYZ[0]);
    EXPECT_EQ(b->y_[0], c.firstXYZ[1]);
    EXPECT_EQ(b->z_[0], c.firstXYZ[2]);
    EXPECT_DOUBLE_EQ(b->frequency_, 20.0);
    EXPECT_EQ(b->timestamp_, 1577836801000);  // start-timestamp wins over timestamp
  }
  // The last sample of XZ: values 19 and 20.
  auto xz = parseAccRow(",2020-01-01 00:00:00.000,XZ,20," + numbers(20));
  EXPECT_EQ(xz->x_[9], 19.f);
  EXPECT_EQ(xz->z_[9], 20.f);
  EXPECT_EQ(xz->y_[9], 0.f);
}

TEST(BurstDataProviderAccParse, RowsWithoutAxesHoldNoBurst) {
  EXPECT_EQ(parseAccRow("2020-01-01 00:00:00.000,,,20,1 2 3"), nullptr);
  EXPECT_EQ(parseAccRow("2020-01-01 00:00:00.000,,abc,20,1 2 3"), nullptr);
}

TEST(BurstDataProviderAccParse, StartTimeFallsBackToTimestampThenZero) {
  EXPECT_EQ(parseAccRow("2020-01-01 00:00:00.000,,XYZ,20,1 2 3")->timestamp_, 1577836800000);
  EXPECT_EQ(parseAccRow("2020-01-01 00:00:00.000, ,XYZ,20,1 2 3")->timestamp_, 1577836800000);
  EXPECT_EQ(parseAccRow(",,XYZ,20,1 2 3")->timestamp_, 0);
}

TEST(BurstDataProviderAccParse, MalformedSampleCellsFail) {
  struct Case {
    std::string row;
    std::string what;
  };
  const Case cases[] = {
      {",2020-01-01 00:00:00.000,XYZ,20," + numbers(31), "not enough samples"},
      {",2020-01-01 00:00:00.000,XYZ,20,1 2 3 ", "no number"},
      {",2020-01-01 00:00:00.000,XYZ,20,\"1,2,3\"", "no number"},
      {",2020-01-01 00:00:00.000,XYZ,20,1 2 x", "no number"},
      {",2020-01-01 00:00:00.000,XYZ,,1 2 3", "stod"},
      {",2020-01-01 00:00:00.000,XYZ,fast,1 2 3", "stod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    try {
      parseAccRow(c.row);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.what);
    }
  }
  // A frequency of 0 cannot place samples in time: refused, never divided by.
  EXPECT_THROW(parseAccRow(",2020-01-01 00:00:00.000,XYZ,0,1 2 3"), std::invalid_argument);
}

TEST(BurstDataProviderAccParse, NumbersReadAsTheCLocaleDoes) {
  auto b = parseAccRow(",2020-01-01 00:00:00.000,XYZ,12.5,-1.5 +2.25e1 \t 3e-2");
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->x_[0], -1.5f);
  EXPECT_FLOAT_EQ(b->y_[0], 22.5f);
  EXPECT_FLOAT_EQ(b->z_[0], 0.03f);
  EXPECT_DOUBLE_EQ(b->frequency_, 12.5);
}

// Every sample as strtof reads it in the "C" locale, to the bit: whole counts (the common
// case) and everything around them that a short-cut could get wrong.
TEST(SampleListReading, EachNumberAsStrtofReadsIt) {
  const std::vector<std::string> texts = {
      "0 -0 1 -1 1800 -2048 0007 1234567 -1234567",
      "12345678 -12345678 16777217 123456789 99999999999",
      "12.5 -1.5 1e3 1E3 12e-2 3. .5 -.5 +7 +0",
      "3-4 5+6 1 \t 2",
      "1e39 -1e39 1e-50 -1e-50 340282356779733661637539395458142568448",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::vector<float> got;
    mbnum::parseSampleList(text, got);
    std::vector<float> want;
    const char* p = text.c_str();
    for (char* next = nullptr;; p = next) {
      const float v = std::strtof(p, &next);
      if (next == p) break;
      want.push_back(v);
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      uint32_t a, b;
      std::memcpy(&a, &got[i], 4);
      std::memcpy(&b, &want[i], 4);
      EXPECT_EQ(a, b) << "number " << i;
    }
  }
  std::vector<float> out;
  for (const char* bad : {"12,13", "1800abc", "1 2 ", "0x10", "-"}) EXPECT_THROW(mbnum::parseSampleList(bad, out), std::logic_error) << bad;
}

// ECG, magnetometer and quaternion rows in one file, parsed row by row.
struct OtherRows {
  QTemporaryDir dir;
  std::unique_ptr<CsvReader> reader;
  explicit OtherRows(const std::string& rows) {
    const std::string path = mbtest::writeFile(
        dir, "other.csv",
        "start-timestamp,ecg-sampling-frequency,ecg-raw,magnetic-field-sampling-frequency-per-axis,"
        "magnetic-fields-raw,quaternions-sampling-frequency,quaternions-raw\n" +
            rows);
    reader = std::make_unique<CsvReader>(path);
  }
  bool next() { return reader->nextLine(); }
  const std::string& line() { return reader->getCurrentLine(); }
  const StringSplitter& sp() { return *reader->getCurrentSplitter(); }
};

TEST(BurstDataProviderEcgParse, OneComponentAndItsErrors) {
  OtherRows r(
      "2020-01-01 00:00:00.000,100,1 2 3 4,,,,\n"
      "2020-01-01 00:00:00.000,100,,,,,\n"
      "2020-01-01 00:00:00.000,,1 2,,,,\n"
      "garbage,100,5,,,,\n");
  const auto f = ecgFields(*r.reader);
  ASSERT_TRUE(r.next());
  auto b = BurstDataProviderEcg::parse_burst_data(r.line(), r.sp(), f);
  EXPECT_EQ(b->components_, 1);
  EXPECT_EQ(b->numSamples_, 4);
  EXPECT_EQ(b->x_, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_TRUE(b->y_.empty());
  EXPECT_EQ(b->axisPos_[0], 0);
  EXPECT_EQ(b->axisPos_[1], -1);
  BurstIndexEntry e(0, 0, b->timestamp_, b->frequency_, b->numSamples_, *b);
  EXPECT_EQ(e.components_, 1);
  EXPECT_EQ(e.max_[0], 4.f);

  ASSERT_TRUE(r.next());
  EXPECT_EQ(BurstDataProviderEcg::parse_burst_data(r.line(), r.sp(), f)->numSamples_, 0);
  ASSERT_TRUE(r.next());
  EXPECT_THROW(BurstDataProviderEcg::parse_burst_data(r.line(), r.sp(), f), std::invalid_argument);
  ASSERT_TRUE(r.next());
  EXPECT_EQ(BurstDataProviderEcg::parse_burst_data(r.line(), r.sp(), f)->timestamp_, -1);
}

TEST(BurstDataProviderMagneticParse, ScalesRawOntoTheValueRange) {
  OtherRows r(
      "2020-01-01 00:00:00.000,,,8,0 -512 512 1 2 3,,\n"
      "2020-01-01 00:00:00.000,,,,1 2 3,,\n"
      "2020-01-01 00:00:00.000,,,8,1 2 3 4,,\n");
  const auto f = magFields(*r.reader);
  ASSERT_TRUE(r.next());
  auto b = BurstDataProviderMagnetic::parse_burst_data(r.line(), r.sp(), f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->numSamples_, 2);
  EXPECT_EQ(b->x_, (std::vector<float>{2048, 2052}));
  EXPECT_EQ(b->y_, (std::vector<float>{0, 2056}));
  EXPECT_EQ(b->z_, (std::vector<float>{4096, 2060}));
  ASSERT_TRUE(r.next());
  EXPECT_EQ(BurstDataProviderMagnetic::parse_burst_data(r.line(), r.sp(), f), nullptr);
  ASSERT_TRUE(r.next());
  EXPECT_THROW(BurstDataProviderMagnetic::parse_burst_data(r.line(), r.sp(), f), std::logic_error);
}

TEST(BurstDataProviderQuatParse, UnitQuaternionsFromRawGroups) {
  OtherRows r(
      "2020-01-01 00:00:00.000,,,,,10,32768 1 2 3 16384 1 1 1 0 0 0 0\n"
      "2020-01-01 00:00:00.000,,,,,10,\n"
      "2020-01-01 00:00:00.000,,,,,10,1 2 3\n");
  const auto f = quatFields(*r.reader);
  ASSERT_TRUE(r.next());
  auto b = BurstDataProviderQuat::parse_burst_data(r.line(), r.sp(), f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->components_, 4);
  EXPECT_EQ(b->numSamples_, 3);
  EXPECT_EQ(b->axisPos_[3], 3);
  EXPECT_EQ(b->w_[0], 1.f);
  EXPECT_EQ(b->x_[0], 0.f);
  EXPECT_EQ(b->w_[1], 0.5f);
  EXPECT_NEAR(std::sqrt(b->x_[1] * b->x_[1] + b->y_[1] * b->y_[1] + b->z_[1] * b->z_[1]), std::sqrt(0.75), 1e-6);
  EXPECT_TRUE(std::isnan(b->x_[2]));  // zero vector part
  ASSERT_TRUE(r.next());
  EXPECT_EQ(BurstDataProviderQuat::parse_burst_data(r.line(), r.sp(), f), nullptr);
  ASSERT_TRUE(r.next());
  EXPECT_THROW(BurstDataProviderQuat::parse_burst_data(r.line(), r.sp(), f), std::logic_error);
}

// A file of acceleration bursts indexed as the loader does, with a provider over it. Burst i
// starts i seconds after 2020-01-01, has i % 5 + 1 samples and its first x value is i. Large
// files keep the early rows out of the reader's buffer, so a re-read really goes to the disk.
struct IndexedAccFile {
  QTemporaryDir dir;
  std::string path;
  std::shared_ptr<ICsvReader> reader;
  std::vector<BurstIndexEntry> entries;

  // Rows end in `lineEnd`; cFile reads through the C library's files instead of a stream;
  // a row every `longEvery` (0: none) carries a cell of blanks long enough to pass a block.
  explicit IndexedAccFile(int bursts, const std::string& lineEnd = "\n", bool cFile = false, int longEvery = 0) {
    std::string csv = "timestamp,acceleration-axes,acceleration-sampling-frequency-per-axis,accelerations-raw\n";
    for (int i = 0; i < bursts; ++i)
      csv += Timestamp::printMillisToTimestampUTCQt(1577836800000 + 1000LL * i) + ",XYZ" +
             (longEvery && i % longEvery == 0 ? std::string(3 << 20, ' ') : std::string()) + ",10," +
             numbers(3 * (i % 5 + 1), i) + lineEnd;
    path = mbtest::writeFile(dir, "acc.csv", csv);
    if (cFile)
      reader = std::make_shared<CsvReaderStdCFileStream>(path);
    else
      reader = std::make_shared<CsvReader>(path);
    const auto f = accFields(*reader);
    int no = 0;
    while (reader->nextLine()) {
      auto b = BurstDataProviderAcc::parse_burst_data(reader->getCurrentLine(), *reader->getCurrentSplitter(), f);
      entries.emplace_back(no++, reader->getFileOfsOfCurrentLine(), b->timestamp_, b->frequency_, b->numSamples_,
                           *b);
    }
  }
  std::shared_ptr<BurstDataProviderAcc> provider(std::shared_ptr<std::mutex> m = nullptr) {
    return std::make_shared<BurstDataProviderAcc>(reader, accFields(*reader), m);
  }
  // Rewrites the file in place (same inode, as an editor that saves over it).
  void rewrite(const std::function<void(std::string&)>& edit) {
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    edit(bytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
};

constexpr int kBigFile = 60000;
constexpr int64_t T0 = 1577836800000;  // 2020-01-01 00:00:00 UTC, the start of burst 0  // a few megabytes

TEST(BurstDataProviderRead, ABurstIsReadFromTheFileOnce) {
  IndexedAccFile file(kBigFile);
  auto p = file.provider();
  const BurstData* first = p->getBurstData(file.entries[1001]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->numSamples_, 2);
  EXPECT_EQ(first->x_, (std::vector<float>{1001, 1004}));
  EXPECT_EQ(p->numCachedBursts(), 1u);

  // Empty the file: a second request for the same burst must not touch it.
  file.rewrite([](std::string& b) { b.clear(); });
  EXPECT_EQ(p->getBurstData(file.entries[1001]), first);
  EXPECT_EQ(p->numCachedBursts(), 1u);
}

TEST(BurstDataProviderRead, AVanishedOrChangedFileIsAnErrorNotTheEnd) {
  {
    IndexedAccFile file(kBigFile);
    auto p = file.provider();
    file.rewrite([](std::string& b) { b.resize(b.size() / 2); });  // truncated after loading
    EXPECT_THROW(p->getBurstData(file.entries[kBigFile - 10]), BurstReadException);
    EXPECT_EQ(p->numCachedBursts(), 0u);
    EXPECT_EQ(p->getBurstData(file.entries[100])->numSamples_, 1);  // the part that is left still reads
  }
  {
    IndexedAccFile file(kBigFile);
    auto p = file.provider();
    // Same length, different content: row 2000 now holds fewer samples.
    file.rewrite([](std::string& b) {
      const std::string row = ",XYZ,10,2000 2001 2002\n";
      const size_t pos = b.find(row);
      ASSERT_NE(pos, std::string::npos);
      b.replace(pos, row.size(), ",XYZ,10,2000          \n");
    });
    try {
      p->getBurstData(file.entries[2000]);
      ADD_FAILURE() << "no exception";
    } catch (const BurstReadException& e) {
      EXPECT_NE(std::string(e.what()).find("burst 2000"), std::string::npos) << e.what();
    }
    // Bursts that still match are served.
    EXPECT_EQ(p->getBurstData(file.entries[3001])->numSamples_, 2);
  }
}

TEST(BurstDataProviderRead, ProvidersOfOneFileMayBeReadFromSeveralThreads) {
  IndexedAccFile file(kBigFile);
  auto lock = std::make_shared<std::mutex>();
  // Two providers over one reader, as the acceleration and ECG providers of a file share it.
  auto a = file.provider(lock);
  auto b = file.provider(lock);
  std::atomic<int> wrong{0};
  auto work = [&](BurstDataProviderAcc* p, int offset) {
    for (int k = 0; k < 400; ++k) {
      const int i = (k * 149 + offset) % kBigFile;
      const BurstData* d = p->getBurstData(file.entries[size_t(i)]);
      if (d->numSamples_ != i % 5 + 1 || d->x_[0] != float(i)) ++wrong;
    }
  };
  std::thread t1(work, a.get(), 0), t2(work, b.get(), 20000), t3(work, a.get(), 7);
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(BurstDataProviderRead, BurstsFollowASpaceMovedInTime) {
  IndexedAccFile file(3);
  std::vector<BurstIndexEntry> entries = file.entries;
  BurstSpace space(entries, file.provider(), BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, {0, 4096}, "g", "f");
  const BurstData* before = space.getBurstData(0);
  space.shiftStartToTimestamp(T0 + 60000);
  EXPECT_EQ(space.getBurstData(0), before);
  EXPECT_EQ(before->timestamp_, T0 + 60000);
  EXPECT_EQ(space.getBurstData(2)->timestamp_, T0 + 62000);  // read after the move
}

TEST(BurstDataProviderRead, DestructionIsTraced) {
  IndexedAccFile file(1);
  testing::internal::CaptureStderr();
  {
    BurstDataProviderMagnetic p(file.reader, magFields(*file.reader));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "~BurstDataProviderMagnetic\n");
}


// Every field and sample of a burst, to the bit.
std::string burstBits(const BurstData& b) {
  std::string s = std::to_string(b.components_) + "/" + std::to_string(b.timestamp_) + "/" +
                  std::to_string(b.numSamples_) + "/";
  s.append(reinterpret_cast<const char*>(&b.frequency_), sizeof b.frequency_);
  s.append(reinterpret_cast<const char*>(b.axisPos_), sizeof b.axisPos_);
  for (const std::vector<float>* v : {&b.x_, &b.y_, &b.z_, &b.w_}) {
    s += "|";
    s.append(reinterpret_cast<const char*>(v->data()), v->size() * sizeof(float));
  }
  return s;
}

// What a burst read gives: its bits, or the text of its error.
std::string readOutcome(const std::function<const BurstData*()>& read) {
  try {
    return burstBits(*read());
  } catch (const BurstReadException& e) {
    return std::string("error: ") + e.what();
  }
}

// "Compute ODBA" reads the bursts of all spaces of a file ahead, in file order; the bursts it
// then hands out, and the errors of rows that no longer parse, are those of reading one by one.
struct ReadAheadCase {
  const char* name;
  std::string lineEnd;
  bool cFile;
  int longEvery;
};

class ReadingAhead : public ::testing::TestWithParam<ReadAheadCase> {};

TEST_P(ReadingAhead, GivesTheBurstsAndErrorsOfReadingOneByOne) {
  constexpr int kBursts = 3000;
  IndexedAccFile file(kBursts, GetParam().lineEnd, GetParam().cFile, GetParam().longEvery);
  // After loading, in place: row 1200 ends in a blank, row 2000 lost two samples.
  const std::string end = GetParam().lineEnd;
  file.rewrite([&end](std::string& b) {
    for (const auto& edit : {std::make_pair(",10,1200 1201 1202" + end, ",10,1200 1201 120 " + end),
                             std::make_pair(",10,2000 2001 2002" + end, ",10,2000          " + end)}) {
      const size_t pos = b.find(edit.first);
      ASSERT_NE(pos, std::string::npos);
      b.replace(pos, edit.first.size(), edit.second);
    }
  });
  auto lock = std::make_shared<std::mutex>();
  auto oneByOne = file.provider(lock);
  auto ahead = file.provider(lock);
  // Two groupings of one file share the provider; their rows alternate in the file.
  std::vector<BurstIndexEntry> even, odd;
  for (int i = 0; i < kBursts; ++i) (i % 2 ? odd : even).push_back(file.entries[size_t(i)]);
  BurstSpace a(even, ahead, BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, {0, 4096}, "a", "acc.csv");
  BurstSpace b(odd, ahead, BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, {0, 4096}, "b", "acc.csv");
  U_PrefetchBurstData({&a, &b, &a});
  // All but the two broken rows, and those longer than a block of the read-ahead (read when
  // asked for).
  const int longRows = GetParam().longEvery ? (kBursts + GetParam().longEvery - 1) / GetParam().longEvery : 0;
  const size_t readAhead = size_t(kBursts - 2 - longRows);
  EXPECT_EQ(ahead->numCachedBursts(), readAhead);

  for (const BurstSpace* space : {&a, &b})
    for (int n = 0; n < space->getNumBursts(); ++n) {
      const BurstIndexEntry& e = space->entries_[size_t(n)];
      const std::string want = readOutcome([&] { return oneByOne->getBurstData(e); });
      ASSERT_EQ(readOutcome([&] { return space->getBurstData(n); }), want) << "burst " << e.burstNo_;
      if (e.burstNo_ == 1200 || e.burstNo_ == 2000) {
        EXPECT_EQ(want.rfind("error: ", 0), 0u) << want;
      }
    }
  // Reading ahead again finds everything cached (or broken) and reads nothing.
  file.rewrite([](std::string& b) { b.clear(); });
  U_PrefetchBurstData({&a, &b});
  EXPECT_EQ(ahead->numCachedBursts(), size_t(kBursts - 2));
}

INSTANTIATE_TEST_SUITE_P(BurstDataProviderRead, ReadingAhead,
                         ::testing::Values(ReadAheadCase{"LF", "\n", false, 0}, ReadAheadCase{"CRLF", "\r\n", false, 0},
                                           ReadAheadCase{"CR", "\r", true, 0},
                                           ReadAheadCase{"RowsLongerThanABlock", "\n", true, 700}),
                         [](const ::testing::TestParamInfo<ReadAheadCase>& info) { return info.param.name; });

}  // namespace
