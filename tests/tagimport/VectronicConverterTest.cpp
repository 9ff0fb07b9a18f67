// Converting Vectronic motion data: number texts, Inventa folders (order, segmentation,
// identifiers, overlaps, the last burst, 32 Hz, duplicates), Motion Data Monitor day files
// (order, midnight, bursts across files), the runnable's outcomes and the study loader reading
// a converted file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EobsTestSupport.h"
#include "app/BackgroundProgressDialog.h"
#include "common/FullDisk.h"
#include "loading/LoaderMbstudy.h"
#include "loading/MbStudyRequest.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "tabular/SynonymManager.h"
#include "tagimport/FileConverterVectronicDialog.h"
#include "tagimport/InventaProcessor.h"
#include "tagimport/MDMProcessor.h"

using namespace eobstest;

namespace {

const int64_t T0 = 1577836800000LL;  // 2020-01-01 00:00:00 UTC

// Relies on the printed UTC text having its date/time separator at index 10; putting 'T' there and
// appending 'Z' gives the ISO form the export's time column carries.
std::string iso(int64_t ms) {
  std::string s = Timestamp::printMillisToTimestampUTCQt(ms);
  s[10] = 'T';
  return s + "Z";
}

// An Inventa export: the metadata line, the header and one line per time.
std::string inventa(const std::vector<int64_t>& times, const std::string& collar = "12345", char sep = ',') {
  const std::string s(1, sep);
  // With an empty collar the metadata line carries only the sensor range, so no identifier is
  // found and the tag and individual columns come out empty, as the overlap test checks.
  std::string out = (collar.empty() ? std::string("Sensor range: 8g") : "Collar: " + collar) + s + "Sensor range: 8g\n";
  out += "No" + s + "UTC Date ISO" + s + "ACC X [g]" + s + "ACC Y [g]" + s + "ACC Z [g]\n";
  int n = 0;
  for (int64_t t : times) {
    // Every sample has the same X, Y, Z values (0.5, -1, 0.25), so rows differ only in time and
    // count; the first column is a 1-based counter, which puts sample k on file line k + 2.
    out += std::to_string(++n) + s + iso(t) + s + "0.5" + s + "-1" + s + "0.25\n";
  }
  return out;
}

// Times start, start + interval, ...; burst(T0, 24, 125) covers T0 to T0 + 2875 ms, 24 samples at
// 8 Hz.
std::vector<int64_t> burst(int64_t start, int count, int64_t interval) {
  std::vector<int64_t> t;
  for (int i = 0; i < count; ++i) t.push_back(start + i * interval);
  return t;
}

// The left vector is taken by value, so the callers' lists stay untouched and the sum is a new
// vector with b appended.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : U_SplitString(text, '\n')) out.push_back(l);
  return out;
}

std::vector<std::string> fields(const std::string& row) { return U_SplitString(row, ','); }

// Field 5 is accelerations-raw, a blank-separated list of X Y Z triples, so 24 samples give 72
// numbers and a count of 24; this relies on that field holding no comma.
int sampleCount(const std::string& row) {
  return static_cast<int>(U_SplitString(fields(row).at(5), ' ').size()) / 3;
}

// Each test gets a fresh temporary folder: inputs under in/, the result at out/result.csv, both
// removed with the fixture.
class VectronicTest : public ::testing::Test {
 protected:
  QString folder() const { return tmp.path() + QStringLiteral("/in"); }
  QString out() const { return tmp.path() + QStringLiteral("/out/result.csv"); }
  void put(const char* name, const std::string& content) { writeText(folder() + "/" + name, content); }
  // Runs a converter into the result file and returns the file's rows after the header.
  std::vector<std::string> convert(VectronicConverter& c, BurstLimits limits = {}) {
    // QFile does not create folders, so out/ must exist before the open.
    QDir().mkpath(tmp.path() + "/out");
    QFile file(out());
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The limits go in the order tolerance, minimum samples, maximum samples, minimum frequency;
    // only files ending in .csv are read and no progress object is given. The outcome is kept for
    // tests that check it.
    outcome = c.process_all(file, limits.tolerance, limits.minSamples, limits.maxSamples, limits.minFrequency, ".csv",
                            nullptr);
    file.close();
    std::vector<std::string> rows = lines(readText(out()));
    // Every run writes this header first, whatever number of files and rows follow.
    EXPECT_EQ(rows.at(0),
              "tag-local-identifier,individual-local-identifier,timestamp,acceleration-axes,"
              "acceleration-sampling-frequency-per-axis,accelerations-raw");
    rows.erase(rows.begin());
    return rows;
  }
  // The two keys name the metadata entries; the value after 'Collar:' becomes both the tag and the
  // individual identifier (12345 in the default export).
  std::vector<std::string> inventaRows(BurstLimits limits = {}) {
    InventaProcessor p(folder().toStdString(), "Collar", "Sensor range");
    return convert(p, limits);
  }
  QTemporaryDir tmp;
  // Starts as NoInput so a test reading it without converting sees no success.
  ConversionOutcome outcome = ConversionOutcome::NoInput;
};

TEST(VectronicTextTest, NumbersAreReadWithEitherMarkAndWrittenLikePercentG) {
  // Either decimal mark is accepted, surrounding blanks and a plus sign are skipped, exponents are
  // read, and text that is no number, or empty text, reads as 0.
  const std::vector<std::pair<const char*, double>> reads = {
      {"0,5", 0.5}, {"0.5", 0.5}, {" -2 ", -2.0}, {"+3", 3.0}, {"1e3", 1000.0}, {"abc", 0.0}, {"", 0.0}};
  for (const auto& [text, value] : reads) EXPECT_DOUBLE_EQ(VectronicText::parseNumber(text), value) << text;
  // Output follows %g: six significant digits, so 1000 / 31 = 32.258064... prints as 32.2581 and
  // 123456789 as 1.23457e+08, with trailing zeros dropped (8, not 8.000000).
  const std::vector<std::pair<double, const char*>> writes = {
      {8.0, "8"}, {31.25, "31.25"}, {1000.0 / 31, "32.2581"}, {-0.015625, "-0.015625"}, {1e-7, "1e-07"},
      {123456789.0, "1.23457e+08"}, {0.0, "0"}};
  for (const auto& [value, text] : writes) EXPECT_EQ(VectronicText::number(value), text) << text;
}

TEST_F(VectronicTest, An8HzBurstIsOneRowAndTheLastBurstIsClosedToo) {
  // Two 24-sample bursts at 125 ms steps, one minute apart; the second ends the file and must
  // still be written.
  put("a.csv", inventa(burst(T0, 24, 125) + burst(T0 + 60000, 24, 125)));
  const auto rows = inventaRows();
  EXPECT_EQ(outcome, ConversionOutcome::Completed);
  ASSERT_EQ(rows.size(), 2u);
  // The rate 8 is 1000 / 125 ms; the timestamp is the burst's first sample, written with a blank
  // between date and time.
  std::string expected = "12345,12345,2020-01-01 00:00:00.000,XYZ,8,";
  for (int i = 0; i < 24; ++i) expected += std::string(i ? " " : "") + "0.5 -1 0.25";
  EXPECT_EQ(rows[0], expected);
  EXPECT_EQ(fields(rows[1])[2], "2020-01-01 00:01:00.000");
  EXPECT_EQ(sampleCount(rows[1]), 24);
}

TEST_F(VectronicTest, AnIntervalBeyondTheToleranceStartsANewBurst) {
  // 5 % tolerance, 3 to 100 samples per burst, at least 1 Hz.
  const BurstLimits loose{0.05, 3, 100, 1.0};
  // Steps 125, 125, 130, 125: 130 ms is 4 % over 125, inside the tolerance, so all 5 samples stay
  // one burst.
  put("a.csv", inventa({T0, T0 + 125, T0 + 250, T0 + 380, T0 + 505}));
  auto rows = inventaRows(loose);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(sampleCount(rows[0]), 5);
  // Steps 125, 125, 132, 125, 125: 132 ms is 5.6 % over 125, so the burst closes after 3 samples
  // and a new one starts at .382 with the other 3.
  put("a.csv", inventa({T0, T0 + 125, T0 + 250, T0 + 382, T0 + 507, T0 + 632}));
  rows = inventaRows(loose);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(sampleCount(rows[0]), 3);
  EXPECT_EQ(fields(rows[1])[2], "2020-01-01 00:00:00.382");
}

TEST_F(VectronicTest, FilesRunInTheOrderOfTheirFirstRecordAndATieGoesToTheFirstWalked) {
  // x.csv's folder sorts first but its records start a day later, so its burst comes last.
  put("a/x.csv", inventa(burst(T0 + 86400000, 24, 125), "1"));
  put("b/y.csv", inventa(burst(T0, 24, 125), "2"));
  // z.csv starts at the same millisecond as y.csv; y is walked first and kept, and all of z's
  // samples fall on or before y's last one, so z adds no row.
  put("c/z.csv", inventa(burst(T0, 24, 125), "3"));
  // Not a .csv file, so it is skipped and adds no row.
  put("c/ignored.txt", "not an export");
  const auto rows = inventaRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fields(rows[0])[0], "2");
  EXPECT_EQ(fields(rows[0])[1], "2");
  EXPECT_EQ(fields(rows[1])[0], "1");
}

TEST_F(VectronicTest, AnOverlappingExportIsDroppedNotMovedADayAhead) {
  put("a.csv", inventa(burst(T0, 48, 125)));
  // a's last sample is at T0 + 5875 and b's run from T0 + 3000 to T0 + 8875, so 24 of b's samples
  // overlap and 24 remain.
  put("b.csv", inventa(burst(T0 + 3000, 48, 125), ""));
  const auto rows = inventaRows();
  // a gives two bursts; b's samples up to a's last are overlaps, the rest one more burst.
  ASSERT_EQ(rows.size(), 3u);
  // No row moves to 2020-01-02: overlapping samples are removed, not shifted by a day.
  for (const std::string& r : rows) EXPECT_EQ(fields(r)[2].substr(0, 10), "2020-01-01");
  EXPECT_EQ(fields(rows[2])[0], "");
}

TEST_F(VectronicTest, Bursts32HzAreKeptWhicheverWholeMillisecondTheyStartWith) {
  std::vector<int64_t> t;
  // Rounding up gives steps 32, 31, 31, 32, ... ms with a first step of 32 ms; the second list
  // rounds down and its first step is 31 ms.
  for (int i = 0; i < 32; ++i) t.push_back(T0 + (i * 1000 + 31) / 32);  // 0, 32, 63, 94, ...
  std::vector<int64_t> u;
  for (int i = 0; i < 32; ++i) u.push_back(T0 + 10000 + (i * 1000) / 32);  // 0, 31, 62, 93, ...
  put("a.csv", inventa(t + u));
  // Exactly 32 samples per burst and a 32 Hz minimum; the first burst's rate of 31.25 Hz is below
  // that minimum and the burst is still kept.
  const auto rows = inventaRows({0.05, 32, 32, 32.0});
  ASSERT_EQ(rows.size(), 2u);
  // The reported rates equal 1000 / 32 = 31.25 and 1000 / 31 = 32.2581, the inverse of each
  // burst's first step.
  EXPECT_EQ(fields(rows[0])[4], "31.25");
  EXPECT_EQ(fields(rows[1])[4], "32.2581");
}

TEST_F(VectronicTest, ASampleAtTheSameMillisecondIsDropped) {
  std::vector<int64_t> dup = burst(T0, 24, 125);
  // Inserting at position 5 before position 1 keeps the first insert next to T0 + 500; afterwards
  // 26 lines hold 24 distinct times.
  dup.insert(dup.begin() + 5, T0 + 4 * 125);
  dup.insert(dup.begin() + 1, T0);
  put("a.csv", inventa(dup));
  const auto rows = inventaRows();
  ASSERT_EQ(rows.size(), 1u);
  // Both zero steps are dropped, so the rate stays 1000 / 125 = 8 and the count 24.
  EXPECT_EQ(fields(rows[0])[4], "8");
  EXPECT_EQ(sampleCount(rows[0]), 24);
}

TEST_F(VectronicTest, EveryFileKeepsItsFirstSample) {
  put("a.csv", inventa(burst(T0, 24, 125)));
  // b starts a fresh burst a minute after a ends; its first sample must not be lost at the change
  // of file.
  put("b.csv", inventa(burst(T0 + 60000, 24, 125)));
  const auto rows = inventaRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fields(rows[1])[2], "2020-01-01 00:01:00.000");
  EXPECT_EQ(sampleCount(rows[1]), 24);
}

TEST_F(VectronicTest, DecimalCommasAndSemicolonsAndShortLines) {
  // Semicolon-separated with decimal commas, no counter column, metadata 'Collar: 7;x' and a
  // two-field line that is skipped; the three samples 125 ms apart make one burst of exactly 3,
  // written with dots.
  put("a.csv", "Collar: 7;x\nUTC Date ISO;ACC X;ACC Y;ACC Z\n" + iso(T0) + ";0,5;1;2\nshort;line\n" + iso(T0 + 125) +
                   ";1,5;1;2\n" + iso(T0 + 250) + ";2;1;2\n");
  const auto rows = inventaRows({0.05, 3, 3, 1.0});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "7,7,2020-01-01 00:00:00.000,XYZ,8,0.5 1 2 1.5 1 2 2 1 2");
}

// The day comes only from the metadata line's 'Date:' entry; data lines hold time of day and
// milliseconds. The collar value is not used: the identifiers come from the processor's arguments.
std::string mdmDay(const std::string& day, const std::vector<std::string>& dataLines) {
  std::string out = "Collar: 55,Date: " + day + "\nTime,ms,X,Y,Z\n";
  for (const std::string& l : dataLines) out += l + "\n";
  return out;
}

// Lines of n samples 125 ms apart from hh:mm:ss.000.
std::vector<std::string> mdmLines(const std::string& hhmmss, int seconds, int perSecond = 8) {
  std::vector<std::string> out;
  // Reads the fixed hh:mm:ss positions 0, 3 and 6.
  const int h = std::stoi(hhmmss.substr(0, 2)), m = std::stoi(hhmmss.substr(3, 2)), s = std::stoi(hhmmss.substr(6, 2));
  for (int k = 0; k < seconds; ++k) {
    // Wraps past midnight without any date change: starting at 23:59:58 for 3 seconds gives
    // 23:59:58, 23:59:59, 00:00:00.
    const int total = (h * 3600 + m * 60 + s + k) % 86400;
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
    // The ms column is i * 1000 / perSecond: 0, 125, ..., 875 for 8 per second.
    for (int i = 0; i < perSecond; ++i) out.push_back(std::string(t) + "," + std::to_string(i * 1000 / perSecond) + ",1,2,3");
  }
  return out;
}

TEST_F(VectronicTest, MdmDaysRunInDateOrderAndABurstCrossesMidnightAndFilesOnce) {
  // The earlier day's file is walked second; its last two seconds and the next day's first one
  // make one burst.
  put("a.csv", mdmDay("2019-05-04", mdmLines("00:00:00", 1) + std::vector<std::string>{"short,line"} +
                                        mdmLines("10:00:00", 3)));
  // b.csv, dated 2019-05-03: 16 samples ending at 23:59:59.875; with a's first 8 they make the
  // 24-sample burst from 23:59:58.
  put("b.csv", mdmDay("2019-05-03", mdmLines("23:59:58", 2)));
  // No date in the metadata: the file is skipped without failing the run.
  put("c.csv", "no date here\nTime,ms\n");
  // Arguments: folder, tag identifier, individual identifier.
  MDMProcessor p(folder().toStdString(), "tag-1", "bird-1");
  const auto rows = convert(p);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fields(rows[0])[0], "tag-1");
  EXPECT_EQ(fields(rows[0])[1], "bird-1");
  EXPECT_EQ(fields(rows[0])[2], "2019-05-03 23:59:58.000");
  EXPECT_EQ(sampleCount(rows[0]), 24);
  EXPECT_EQ(fields(rows[0])[4], "8");
  EXPECT_EQ(fields(rows[1])[2], "2019-05-04 10:00:00.000");
}

TEST_F(VectronicTest, MdmMidnightInOneFileGoesToTheNextDayAndShortMillisecondsArePadded) {
  std::vector<std::string> data = mdmLines("23:59:59", 1);
  // All in one file dated 2019-05-03: times drop from 23:59:59 back to 00:00:00, which is read as
  // the next day, so the 24 samples form one burst across midnight.
  for (const std::string& l : mdmLines("00:00:00", 2)) data.push_back(l);
  // Millisecond text '5' means 5 ms (.005), not half a second, giving a 125 ms step to 130.
  data.push_back("00:00:05,5,1,2,3");
  data.push_back("00:00:05,130,1,2,3");
  put("a.csv", mdmDay("2019-05-03", data));
  MDMProcessor p(folder().toStdString(), "t", "i");
  // Bursts of 1 to 24 samples are allowed, so the closing pair counts.
  const auto rows = convert(p, {0.05, 1, 24, 1.0});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fields(rows[0])[2], "2019-05-03 23:59:59.000");
  EXPECT_EQ(sampleCount(rows[0]), 24);
  // The pair 3 s later is the last burst: its time keeps the 5 ms as .005.
  EXPECT_EQ(fields(rows[1])[2], "2019-05-04 00:00:05.005");
}

TEST_F(VectronicTest, AConvertedFileOpensWithTheStudyLoader) {
  put("a.csv", inventa(burst(T0, 24, 125) + burst(T0 + 60000, 24, 125)));
  inventaRows();
  // The parameters hold only a raw pointer, so the manager is static and outlives the request.
  static std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters parameters;
  parameters.synonymManager_ = synonyms.get();
  // Reads the converted result as an acceleration file.
  MbStudyRequest request(parameters, {LoaderFile{LoaderFileType::Acc, out().toStdString()}});
  LoaderProgressDefaultImpl quiet;
  // get_result hands back a base-class pointer; it is cast to the study result and owned here.
  std::unique_ptr<MbStudyResult> result(static_cast<MbStudyResult*>(request.get_result(quiet)));
  ASSERT_EQ(result->resultCode, ELS_SUCCESS) << result->failureReason;
  // The one tag in the file gives one burst space.
  ASSERT_EQ(result->loader->maps.acc_burst_spaces.size(), 1u);
  BurstSpace& acc = *result->loader->maps.acc_burst_spaces.begin()->second;
  ASSERT_EQ(acc.getNumBursts(), 2);
  const BurstData* b = acc.getBurstData(0);
  // The first burst keeps its first sample's millisecond, its 8 Hz rate, its 24 samples and the Y
  // value -1 from the test export.
  EXPECT_EQ(b->timestamp_, T0);
  EXPECT_DOUBLE_EQ(b->frequency_, 8.0);
  EXPECT_EQ(b->x_.size(), 24u);
  EXPECT_FLOAT_EQ(b->y_[3], -1.0f);
}

// The runnable: the result file replaced only by a completed run.
class VectronicRunnableTest : public VectronicTest {
 protected:
  std::unique_ptr<FileConverterVectronicRunnable> job(bool inventa = true) {
    // Passing false for inventa selects day-file reading, as the no-day-file message in the next
    // test shows.
    return std::make_unique<FileConverterVectronicRunnable>(folder().toStdString(), "ind", "tag", out().toStdString(),
                                                            24, 24, 8.0, ".csv", inventa);
  }
  // The result file holds 'old' before each run, so a test can tell whether the run replaced it.
  void SetUp() override { writeText(out(), "old"); }
};

TEST_F(VectronicRunnableTest, ACompletedRunReplacesTheFile) {
  put("a.csv", inventa(burst(T0, 24, 125)));
  auto j = job();
  // With no parent window, the checks below read the outcome right after start returns.
  BackgroundProgressDialog::start(nullptr, j.get());
  EXPECT_TRUE(j->succeeded());
  EXPECT_EQ(j->message(), "Converted: " + out());
  // Header plus the one burst row.
  EXPECT_EQ(lines(readText(out())).size(), 2u);
}

TEST_F(VectronicRunnableTest, CancelNoInputAndAFullDiskKeepTheOldFile) {
  // The job is made before the export exists; cancelling before start stops the run and leaves the
  // file.
  auto cancelled = job();
  put("a.csv", inventa(burst(T0, 24, 125)));
  cancelled->conversion_canceled();
  BackgroundProgressDialog::start(nullptr, cancelled.get());
  EXPECT_FALSE(cancelled->succeeded());
  EXPECT_TRUE(cancelled->wasCancelled());
  EXPECT_TRUE(cancelled->message().startsWith("Conversion cancelled"));
  EXPECT_EQ(readText(out()), "old");

  // Day-file mode on a folder holding only an export finds no day file.
  auto mdmOnInventa = job(false);
  BackgroundProgressDialog::start(nullptr, mdmOnInventa.get());
  EXPECT_FALSE(mdmOnInventa->succeeded());
  EXPECT_TRUE(mdmOnInventa->message().contains("No Motion Data Monitor day file")) << mdmOnInventa->message().toStdString();
  EXPECT_EQ(readText(out()), "old");

  // An empty folder gives the no-records message with its hint.
  QFile::remove(folder() + "/a.csv");
  auto empty = job();
  BackgroundProgressDialog::start(nullptr, empty.get());
  EXPECT_FALSE(empty->succeeded());
  EXPECT_EQ(empty->message(), "Conversion failed: " + out() +
                                  "\nError: No records found.\nIf the folder is a Motion Data Monitor export, please "
                                  "check MDM.");
  EXPECT_EQ(readText(out()), "old");

  std::vector<int64_t> many;
  // 200 bursts a minute apart give a large result, so the run meets the FullDisk limit while
  // writing.
  for (int b = 0; b < 200; ++b) many = many + burst(T0 + b * 60000, 24, 125);
  put("a.csv", inventa(many));
  auto full = job();
  {
    testenv::FullDisk disk(4000);
    // Never cancels and drops progress; run is called directly so it happens while the disk limit
    // is in force.
    struct Quiet : BackgroundProgress {
      bool backgroundProgressCancelled() override { return false; }
      void backgroundProgressSetProgress(int) override {}
      void backgroundProgressSetText(const std::string&) override {}
    } quiet;
    full->run(quiet);
  }
  EXPECT_FALSE(full->succeeded());
  EXPECT_TRUE(full->message().startsWith("Conversion failed: " + out() + "\nError: ")) << full->message().toStdString();
  // A write failure keeps the old file too.
  EXPECT_EQ(readText(out()), "old");
}

}  // namespace

// A sample that reads as NaN, infinity or beyond the double range is a conversion error naming
// the file and line ("nan" and "inf" were written into the burst file, 1e999 became 0); the
// old result file stays.
TEST_F(VectronicRunnableTest, NonFiniteSamplesFailTheConversionNamingFileAndLine) {
  for (const char* bad : {"nan", "inf", "-inf", "1e999"}) {
    SCOPED_TRACE(bad);
    std::string text = inventa(burst(T0, 24, 125));
    // The fourth sample (line 6) gets the bad Y value.
    const size_t line6 = text.find("\n4,") + 1;
    const size_t y = text.find(",-1,", line6);
    // Replaces the two characters of -1, leaving the commas on either side.
    text.replace(y + 1, 2, bad);
    put("a.csv", text);
    auto j = job();
    BackgroundProgressDialog::start(nullptr, j.get());
    EXPECT_FALSE(j->succeeded());
    EXPECT_EQ(j->message(), "Conversion failed: " + out() + "\nError: " + folder() + "/a.csv line 6: Y value '" +
                                bad + "' is not a finite number");
    EXPECT_EQ(readText(out()), "old");
  }
  QFile::remove(folder() + "/a.csv");
  std::vector<std::string> day = mdmLines("10:00:00", 3);
  day[1] = "10:00:00,125,1,2,NaN";
  put("d1.csv", mdmDay("2020-01-01", day));
  auto mdm = job(false);
  BackgroundProgressDialog::start(nullptr, mdm.get());
  EXPECT_FALSE(mdm->succeeded());
  EXPECT_TRUE(mdm->message().endsWith("/d1.csv line 4: Z value 'NaN' is not a finite number")) << mdm->message().toStdString();
  EXPECT_EQ(readText(out()), "old");
}
