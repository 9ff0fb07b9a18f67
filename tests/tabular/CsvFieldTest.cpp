/*
 * Tests for the header-bound field helpers. CsvField2 binds one or more header names to their
 * columns and yields the first non-empty value among them on each line. CsvField binds a single
 * name and keeps -1 with a warning when the name is absent. OptionalString and U_RangeString are
 * checked as small value helpers.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <stdexcept>
#include <string>

#include "TabularTestUtil.h"
#include "tabular/CsvField.h"
#include "tabular/CsvReader.h"

namespace {

using tabtest::writeFile;

// Names added with add() that the header lacks are dropped silently, so getNames lists only the
// two bound columns. getOfs is only defined when exactly one column is bound.
TEST(CsvField2, FirstNonEmptyBoundColumnWins) {
  QTemporaryDir dir;
  // location-long at column 3, location.long at column 9.
  const std::string path =
      writeFile(dir, "f.csv",
                "a,b,c,location_long,e,f,g,h,i,location.long\n"
                "0,0,0,,0,0,0,0,0,8.5\n"
                "0,0,0,7.25,0,0,0,0,0,8.5\n"
                "0,0,0,\"\",0,0,0,0,0,\"\"\n"
                "0,0,0, ,0,0,0,0,0,9\n");
  CsvReader r(path);
  CsvField2 f(r, "location-long");
  f.add(r, "location.long");
  f.add(r, "not-there");
  EXPECT_EQ(f.getNames(), "location-long:3, location.long:9");
  try {
    f.getOfs();
    ADD_FAILURE() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "more than one column!");
  }
  // Row by row: the empty first column falls through to 8.5, and 7.25 wins over 8.5. Two quoted
  // empties give "", and a blank is a value that stops the search.
  const char* expected[] = {"8.5", "7.25", "", " "};  // a blank is a value
  std::string scratch;
  for (const char* want : expected) {
    ASSERT_TRUE(r.nextLine());
    EXPECT_EQ(f.get(*r.getCurrentSplitter(), r.getCurrentLine()), want);
    EXPECT_EQ(f.getView(*r.getCurrentSplitter(), r.getCurrentLine(), scratch), want);
  }

  CsvField2 single(r, "location.long");
  EXPECT_EQ(single.getOfs(), 9);
  CsvField2 none(r, "nothing");
  // With no bound column, get returns an empty string and getOfs throws.
  EXPECT_FALSE(none.isBound());
  EXPECT_EQ(none.getNames(), "");
  EXPECT_EQ(none.get(*r.getCurrentSplitter(), r.getCurrentLine()), "");
  EXPECT_THROW(none.getOfs(), std::logic_error);
}

TEST(CsvField, MissingColumnKeepsMinusOne) {
  QTemporaryDir dir;
  CsvReader r(writeFile(dir, "f.csv", "layer,category\n"));
  CsvField cat(r, "category");
  EXPECT_EQ(cat.ofs, 1);
  EXPECT_EQ(cat.name, "category");
  testing::internal::CaptureStderr();
  CsvField missing(r, "start");
  EXPECT_EQ(missing.ofs, -1);
  // The warning goes to standard error, and the field stays usable with ofs -1.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: can not find header field 'start'\n");
}

TEST(OptionalString, AbsentTextFails) {
  OptionalString s;
  try {
    s.get();
    ADD_FAILURE() << "no throw";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "not present");
  }
  s.text = "out.csv";
  s.present = true;
  EXPECT_EQ(s.get(), "out.csv");
}

// Positions are clamped to the string, and negative ones count from the end. The second position
// is an exclusive end. On "abcdef", (1,-1) means [1,5), giving "bcde"; (-10,3) clamps to [0,3); a
// start at or past the end, or after the end position, gives "".
TEST(U_RangeString, Positions) {
  struct Case {
    int64_t first, last;
    const char* expected;
  };
  const Case cases[] = {{0, -4, "ab"}, {1, -1, "bcde"}, {-2, 100, "ef"}, {-10, 3, "abc"},
                        {4, 2, ""},    {6, 7, ""},      {0, 6, "abcdef"}, {0, 5, "abcde"}};
  for (const Case& c : cases)
    EXPECT_EQ(U_RangeString("abcdef", c.first, c.last), c.expected) << c.first << "," << c.last;
  for (int64_t a : {-3, 0, 2})
    for (int64_t b : {-1, 0, 5}) EXPECT_EQ(U_RangeString("", a, b), "");
}

}  // namespace
