/*
 * Tests that turn text fields into typed columns, and a data source built on them. The column
 * handlers append one parsed value per field to a vector or a symbol table, and the arrays reorder
 * their values by a permutation. DataSource must load the primary columns first (timestamp,
 * individual, tag). That step codes the rows, sorts them and splits them into groups, and each
 * secondary column is then read into the same row order. Several tests check the debug trace that
 * loading writes to standard error.
 */
#include "tabular/ColumnDataSource.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "model/vocabulary.h"
#include "tabular/LoaderExceptions.h"
#include "tabular/TabularTestUtil.h"

namespace {

class ColumnDataSourceTest : public ::testing::Test {
 protected:
  // Writes the bytes to data.csv in the fixture's temporary directory and returns its path; gtest
  // builds a new fixture, and so a new directory, for each test.
  std::string write(const std::string& bytes) { return tabtest::writeFile(dir_, "data.csv", bytes); }
  QTemporaryDir dir_;
};

}  // namespace

TEST(ColumnHandlers, DoubleReadsLikeStodInTheCLocale) {
  std::vector<double> out;
  ColumnDoubleHandler h(&out);
  // Each text must append exactly one value. Leading whitespace is skipped and reading stops at
  // the first byte that is not part of the number, so "\t4,5" gives 4 and "12abc" gives 12. Hex
  // forms are read too ("0x10" is 16). An empty field gives 0 instead of failing.
  const std::pair<const char*, double> cases[] = {
      {"", 0.0},       {"12abc", 12.0}, {"  -3.5", -3.5}, {"+7", 7.0},      {"1e3", 1000.0},
      {".25x", 0.25},  {"0x10", 16.0},  {"-0x1p1", -2.0}, {"\t4,5", 4.0},   {"inf", INFINITY},
  };
  for (const auto& [text, expected] : cases) {
    out.clear();
    h.handle(text);
    ASSERT_EQ(out.size(), 1u) << text;
    EXPECT_EQ(out[0], expected) << text;
  }
  out.clear();
  // Texts with no leading number raise the exceptions std::stod would raise, with what() equal to
  // "stod".
  for (const char* bad : {"abc", " ", "-", "+-1", "--1", ",5"}) {
    try {
      h.handle(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "stod");
    }
  }
  // 1e999 is beyond the range of a double, so it is refused as out of range rather than read as
  // infinity.
  try {
    h.handle("1e999");
    ADD_FAILURE() << "accepted 1e999";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "stod");
  }
  // Refused texts append nothing, so the vector cleared before the loop is still empty.
  EXPECT_TRUE(out.empty());

  // A comma-decimal process locale must not change what is read.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied into a std::string because the pointer setlocale returns may be overwritten
  // by the next setlocale call.
  const std::string saved = previous ? previous : "C";
  // If the German locale is not installed, setlocale returns null and the check is skipped.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    h.handle("2.5");
    EXPECT_EQ(out.back(), 2.5);
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Timestamps are read as milliseconds since the epoch in UTC: 2020-01-01 00:00:00 is
// 1577836800000, plus 1500 for the fraction. An empty field gives 0 and unreadable text gives -1.
// String codes are handed out in order of first appearance, and the empty text gets a code of its
// own.
TEST(ColumnHandlers, TimestampAndStringCodes) {
  std::vector<int64_t> times;
  ColumnTimestampHandler t(&times);
  t.handle("");
  t.handle("2020-01-01 00:00:01.500");
  t.handle("garbage");
  EXPECT_EQ(times, (std::vector<int64_t>{0, 1577836801500, -1}));

  SymbolColumn column;
  ColumnStringHandler s(&column);
  for (const char* text : {"A", "B", "A", ""}) s.handle(text);
  EXPECT_EQ(column.codes_, (std::vector<int16_t>{0, 1, 0, 2}));
  EXPECT_EQ(column.symbols_.size(), 3u);
}

// The codes are int16_t, so 32767 distinct texts use up codes 0 to 32766. One more known text
// still appends its code, which makes 32768 codes. A new text throws and appends nothing, so the
// count stays at 32768.
TEST(ColumnHandlers, SymbolTableStopsAt32767Texts) {
  SymbolColumn column;
  ColumnStringHandler s(&column);
  for (int i = 0; i < 32767; ++i) s.handle(std::to_string(i));
  EXPECT_EQ(column.codes_.back(), 32766);
  s.handle("0");  // known texts still code
  try {
    s.handle("new");
    FAIL() << "no overflow";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "reached max size of symbol table");
  }
  EXPECT_EQ(column.codes_.size(), 32768u);
}

// The permutation gathers, so new[i] = old[p[i]]: {10,20,30} with {2,0,1} gives {30,10,20}. A
// permutation of the wrong length, or with an index past the end, throws and leaves the values
// unchanged.
TEST(ColumnArrays, PermutationGathersAndRejectsWrongLength) {
  DoubleArray d;
  d.values_ = {10, 20, 30};
  d.applyPermutation({2, 0, 1});
  EXPECT_EQ(d.values_, (std::vector<double>{30, 10, 20}));
  IntegerArray i;
  i.values_ = {1, 2};
  EXPECT_THROW(i.applyPermutation({0}), std::invalid_argument);
  EXPECT_THROW(i.applyPermutation({0, 2}), std::invalid_argument);
  EXPECT_EQ(i.values_, (std::vector<int32_t>{1, 2}));
}

TEST_F(ColumnDataSourceTest, PrimaryColumnsCodeSortAndGroup) {
  // Tag Z appears before tag A, so all rows of Z sort first; tag Z has two individuals.
  const std::string path = write(
      "timestamp,individual_local_identifier,tag_local_identifier,battery\n"
      "2020-01-01 00:00:03.000,A,Z,3\n"
      "2020-01-01 00:00:01.000,B,Z,1\n"
      "2020-01-01 00:00:02.000,A,Z,2\n"
      "2020-01-01 00:00:00.000,A,Q,0\n"
      ",A,Q,\n");
  // The header spells the names with underscores; the trace below shows they are looked up in
  // hyphenated form.
  DataSource source(path);
  testing::internal::CaptureStderr();
  source.loadPrimaryColumns();
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("ColumnNameSet: size=3\n 0: timestamp\n 1: individual-local-identifier\n"
                       " 2: tag-local-identifier\n"),
            std::string::npos);
  EXPECT_NE(trace.find("indivdualArray: 5, symbols=2\n"), std::string::npos);
  EXPECT_NE(trace.find("tagArray: 5, symbols=2\n"), std::string::npos);
  EXPECT_NE(trace.find("not ordered 1\n"), std::string::npos);
  EXPECT_EQ(trace.find("not ordered 2"), std::string::npos);
  EXPECT_NE(trace.find("grouping: tag=0, individual=1, start=2, end=3\n"), std::string::npos);

  const int64_t t0 = 1577836800000;
  // Rows are sorted by tag code (Z=0, Q=1), then individual code (A=0, B=1), then timestamp. Z/A
  // holds rows 2 (t0+2000) and 0 (t0+3000), and Z/B holds row 1. Q/A holds row 4, whose empty time
  // reads 0, and then row 3 (t0). That gives {2,0,1,4,3}.
  EXPECT_EQ(source.permutation(), (std::vector<size_t>{2, 0, 1, 4, 3}));
  EXPECT_EQ(source.tags().codes_, (std::vector<int16_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(source.individuals().codes_, (std::vector<int16_t>{0, 0, 1, 0, 0}));
  EXPECT_EQ(source.timestamps(), (std::vector<int64_t>{t0 + 2000, t0 + 3000, t0 + 1000, 0, t0}));
  EXPECT_EQ(source.groupTags(), (std::vector<int16_t>{0, 0, 1}));
  EXPECT_EQ(source.groupIndividuals(), (std::vector<int16_t>{0, 1, 0}));
  // Group ends are exclusive: the three groups cover rows [0,2), [2,3) and [3,5) of the sorted
  // order.
  EXPECT_EQ(source.groupStarts(), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(source.groupEnds(), (std::vector<int32_t>{2, 3, 5}));

  // A secondary column follows the same order; the empty field reads 0.
  source.loadSecondaryColumn(vocabulary::batteryVoltage, "battery");
  const auto* array = dynamic_cast<const DoubleArray*>(source.array(vocabulary::batteryVoltage));
  ASSERT_NE(array, nullptr);
  // The raw values {3,1,2,0,0} are gathered by {2,0,1,4,3} into {2,3,1,0,0}.
  EXPECT_EQ(array->values_, (std::vector<double>{2, 3, 1, 0, 0}));
  // Reading it again replaces the values instead of appending.
  source.loadSecondaryColumn(vocabulary::batteryVoltage, "battery");
  // The array pointer taken before the second load is still read here, so the reload fills the
  // same registered array.
  EXPECT_EQ(array->values_.size(), 5u);
}

// Because the sort puts the tag first, one individual with two tags makes two groups: T1 holds
// rows 0 and 2, and T2 holds row 1.
TEST_F(ColumnDataSourceTest, TwoTagsOnOneIndividualAreTwoGroups) {
  DataSource source(write("timestamp,individual-local-identifier,tag-local-identifier\n"
                          "2020-01-01 00:00:00,I,T1\n2020-01-01 00:00:01,I,T2\n"
                          "2020-01-01 00:00:02,I,T1\n"));
  testing::internal::CaptureStderr();
  source.loadPrimaryColumns();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(source.groupStarts(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(source.groupEnds(), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(source.groupTags(), (std::vector<int16_t>{0, 1}));
}

TEST_F(ColumnDataSourceTest, SecondaryColumnErrors) {
  DataSource source(write("timestamp,individual-local-identifier,tag-local-identifier,v,w\n"
                          "2020-01-01 00:00:00,I,T,1.5,x\n"));
  testing::internal::CaptureStderr();
  // A secondary column cannot be loaded before loadPrimaryColumns has set the row order.
  EXPECT_THROW(source.loadSecondaryColumn(vocabulary::hdop, "v"), std::logic_error);  // before primary
  source.loadPrimaryColumns();
  EXPECT_THROW(source.loadSecondaryColumn(vocabulary::dop, "missing"), LoaderWrongHeaderException);
  // The column "w" holds "x", which cannot be read as a number.
  EXPECT_THROW(source.loadSecondaryColumn(vocabulary::satelliteCount, "w"), std::invalid_argument);
  try {
    source.loadSecondaryColumn(vocabulary::timestamp, "v");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unknown attribute type");
  }
  // An attribute kind that has no handler is refused before any array is registered for it.
  EXPECT_EQ(source.array(vocabulary::timestamp), nullptr);
  testing::internal::GetCapturedStderr();
}

// Unlike the timestamp case, the 64-bit integer kind registers an empty IntegerArray before it is
// refused, and that array stays behind.
TEST_F(ColumnDataSourceTest, IntegerAttributeFailsButStaysRegistered) {
  DataSource source(write("timestamp,individual-local-identifier,tag-local-identifier,n\n"
                          "2020-01-01 00:00:00,I,T,4\n"));
  testing::internal::CaptureStderr();
  source.loadPrimaryColumns();
  const Attribute* integer = &vocabulary::color;  // 64-bit integer kind, type tag 0
  try {
    source.loadSecondaryColumn(*integer, "n");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "unknown attribute type");
  }
  testing::internal::GetCapturedStderr();
  const Array* array = source.array(*integer);
  ASSERT_NE(dynamic_cast<const IntegerArray*>(array), nullptr);
  EXPECT_EQ(array->size(), 0u);
}

TEST_F(ColumnDataSourceTest, MissingPrimaryColumnRejectsTheFile) {
  DataSource source(write("timestamp,tag-local-identifier\n2020-01-01 00:00:00,T\n"));
  testing::internal::CaptureStderr();
  EXPECT_THROW(source.loadPrimaryColumns(), LoaderWrongHeaderException);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("column missing in header: individual-local-identifier"),
            std::string::npos);
  // A missing primary column stops loading before any timestamps are stored.
  EXPECT_TRUE(source.timestamps().empty());
}

TEST_F(ColumnDataSourceTest, LoadSkipsColumnsTheHeaderLacks) {
  DataSource source(write("a,b\n1,x\n2,y\n"));
  std::vector<double> a;
  SymbolColumn c;
  ColumnDoubleHandler ha(&a);
  ColumnStringHandler hc(&c);
  testing::internal::CaptureStderr();
  // Each requested name prints its column offset, with -1 for a name the header lacks. That name's
  // handler is skipped, which is why listing ha twice does not double the values in a.
  source.load({"a", "zz", "b"}, {&ha, &ha, &hc});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ofs: 0\nofs: -1\nofs: 1\n");
  EXPECT_EQ(a, (std::vector<double>{1, 2}));
  EXPECT_EQ(c.codes_, (std::vector<int16_t>{0, 1}));
  // The name and handler lists must be the same length.
  EXPECT_THROW(source.load({"a", "b"}, {&ha}), std::invalid_argument);
}
