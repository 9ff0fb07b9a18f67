// The k-way merge of decoded files: rank order and union header, duplicates and conflicts,
// quoting, rows without a usable time, and inputs that cannot be used.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EobsTestSupport.h"
#include "tagimport/EobsCsvMerger.h"

using namespace eobstest;

namespace {

// Each test gets its own temporary directory. Inputs go below "in", and every merge writes the
// same out/merged.csv, which the tests then read back.
class EobsCsvMergerTest : public ::testing::Test {
 protected:
  // The file name sets the path, and the path breaks rank ties at equal column counts, so tests
  // pick names such as a.csv and z.csv on purpose.
  QString input(const char* name, const std::string& content) {
    const QString path = tmp.path() + QStringLiteral("/in/") + QString::fromLatin1(name);
    writeText(path, content);
    return path;
  }
  // A new merger is built for each call, and all of them target out(), so a second merge in one
  // test replaces the first output.
  EobsCsvMerger::Result merge(const QStringList& inputs) {
    EobsCsvMerger m(inputs, out());
    return m.merge();
  }
  QString out() const { return tmp.path() + QStringLiteral("/out/merged.csv"); }
  QTemporaryDir tmp;
};

// T1 and T2 are one second apart in the merger's text form; T2 is 1577836802000 ms since the
// epoch, the value the conflict test expects.
const char* T1 = "2020-01-01 00:00:01.000";
const char* T2 = "2020-01-01 00:00:02.000";

// Rank decides which copy of a time is kept: with equal column counts the lowest path wins, so a
// outranks b and c although they are passed as c, b, a. At T1, b matches a apart from
// data-decoding-software and is counted as one duplicate. At T2, b has 9 and c has 8 against a's
// 2, giving two conflicts. Only a's two rows are written.
TEST_F(EobsCsvMergerTest, DuplicatesApartFromTheDecoderColumnAreDroppedAndConflictsListed) {
  const QString a = input("a.csv", std::string("start-timestamp,v,data-decoding-software\n") + T1 + ",1,x\n" + T2 + ",2,x\n");
  const QString b = input("b.csv", std::string("start-timestamp,v,data-decoding-software\n") + T1 + ",1,y\n" + T2 + ",9,y\n");
  const QString c = input("c.csv", std::string("start-timestamp,v,data-decoding-software\n") + T2 + ",8,y\n");
  const auto r = merge({c, b, a});
  EXPECT_EQ(r.inputsUsed, 3);
  EXPECT_EQ(r.rowsWritten, 2);
  EXPECT_EQ(r.duplicatesRemoved, 1);
  // The lowest path wins at equal column counts; each differing row is one conflict against it.
  ASSERT_EQ(r.conflicts.size(), 2u);
  EXPECT_EQ(r.conflicts[0].files, (QStringList{a, b}));
  EXPECT_EQ(r.conflicts[1].files, (QStringList{a, c}));
  EXPECT_EQ(r.conflicts[0].timestamp, 1577836802000LL);
  EXPECT_EQ(readText(out()), std::string("start-timestamp,v,data-decoding-software\n") + T1 + ",1,x\n" + T2 + ",2,x\n");
}

// narrow has two columns and wide has three, so wide ranks first despite its later path z.csv. The
// union header takes wide's columns and then appends v. Rows come out in time order, T1 then T2,
// with empty fields for columns their file lacks.
TEST_F(EobsCsvMergerTest, UnionHeaderFollowsRankAndMissingColumnsStayEmpty) {
  const QString narrow = input("a.csv", std::string("v,start-timestamp\n") + "1," + T1 + "\n");
  const QString wide = input("z.csv", std::string("start-timestamp,w,u\n") + T2 + ",2,3\n");
  const auto r = merge({narrow, wide});
  // The input with more columns comes first whatever its path.
  EXPECT_EQ(r.unionHeader, (QStringList{"start-timestamp", "w", "u", "v"}));
  EXPECT_EQ(readText(out()), std::string("start-timestamp,w,u,v\n") + T1 + ",,,1\n" + T2 + ",2,3,\n");
}

// a has w but leaves it empty, while b has no w at all. The merger treats the two rows as equal,
// so b's row is a duplicate, not a conflict.
TEST_F(EobsCsvMergerTest, AnAbsentColumnEqualsAnEmptyValue) {
  const QString a = input("a.csv", std::string("start-timestamp,v,w\n") + T1 + ",1,\n");
  const QString b = input("b.csv", std::string("start-timestamp,v\n") + T1 + ",1\n");
  const auto r = merge({a, b});
  EXPECT_EQ(r.duplicatesRemoved, 1);
  EXPECT_TRUE(r.conflicts.empty());
}

TEST_F(EobsCsvMergerTest, ValuesAreQuotedOnlyWhenTheyNeedIt) {
  const QString a = input("a.csv", std::string("start-timestamp,v\n") + T1 + ",\"a,b\"\n" + T2 + ",\"say \"\"hi\"\"\"\n" +
                                       "2020-01-01 00:00:03.000,plain\n");
  merge({a});
  EXPECT_EQ(readText(out()), std::string("start-timestamp,v\n") + T1 + ",\"a,b\"\n" + T2 + ",\"say \"\"hi\"\"\"\n" +
                                 "2020-01-01 00:00:03.000,plain\n");
  std::string encoded;
  // A value is quoted when it holds a line feed or a carriage return, as the merged file above
  // shows for a comma or a quote. An empty value stays empty, and a plain one is copied as is.
  for (const char* v : {"l\nf", "c\rr", "", "x"}) {
    EobsCsvMerger::appendEncoded(encoded, v, ',');
    encoded += '|';
  }
  EXPECT_EQ(encoded, "\"l\nf\"|\"c\rr\"||x|");
}

// Six rows are skipped: an empty time, an unparseable time, the epoch itself, a time before the
// epoch, a row with too few fields and an unclosed quote. Only a time after 1970-01-01
// 00:00:00.000 counts.
TEST_F(EobsCsvMergerTest, RowsWithoutAUsableTimeAreCountedNotWritten) {
  const QString a = input("a.csv", std::string("start-timestamp,v\n") + ",empty\n" + "garbage,bad\n" +
                                       "1970-01-01 00:00:00.000,zero\n" + "1969-12-31 23:59:59.000,before\n" +
                                       "too-few-fields\n" + "\"unclosed,q\n" + T1 + ",ok\n");
  const auto r = merge({a});
  EXPECT_EQ(r.rowsWritten, 1);
  EXPECT_EQ(r.skippedNoTimestamp, 6);
}

// Rows within one input keep their file order even when the times run backwards; the merge does
// not sort an input.
TEST_F(EobsCsvMergerTest, InputsOutOfOrderAreNotSorted) {
  const QString a = input("a.csv", std::string("start-timestamp,v\n") + T2 + ",2\n" + T1 + ",1\n");
  merge({a});
  EXPECT_EQ(readText(out()), std::string("start-timestamp,v\n") + T2 + ",2\n" + T1 + ",1\n");
}

// A file without start-timestamp, an empty file, a folder and a missing path are all unusable.
// With no usable input the merge throws, and the existing output must still read "old".
TEST_F(EobsCsvMergerTest, UnusableInputsAreListedAndNoneAtAllLeavesTheOutput) {
  const QString noTime = input("a.csv", "v,w\n1,2\n");
  const QString empty = input("b.csv", "");
  const QString folder = tmp.path() + QStringLiteral("/in/folder.csv");
  QDir().mkpath(folder);
  const QString missing = tmp.path() + QStringLiteral("/in/missing.csv");
  writeText(out(), "old");
  try {
    merge({noTime, empty, folder, missing});
    FAIL() << "no usable input must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "EobsCsvMerger: no input file with a 'start-timestamp' column");
  }
  EXPECT_EQ(readText(out()), "old");
  const QString good = input("c.csv", std::string("start-timestamp,v\n") + T1 + ",1\n");
  const auto r = merge({noTime, good, missing});
  // Unusable inputs are reported in the order given; the usable file in between is not listed.
  EXPECT_EQ(r.skippedInputs, (QStringList{noTime, missing}));
  EXPECT_EQ(r.inputsUsed, 1);
}

}  // namespace
