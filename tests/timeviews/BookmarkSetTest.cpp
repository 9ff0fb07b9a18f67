// The bookmark values and their set: positions, removal and replacement at the edges, and the
// text and CSV forms.
#include <gtest/gtest.h>

#include <stdexcept>

#include "BookmarkTestSupport.h"
#include "timeviews/Bookmark.h"

namespace {
// Start and end lie 10 ms either side of the current time.
Bookmark mark(int64_t t, std::string note = {}, std::vector<std::string> groups = {}) {
  return Bookmark(t, t - 10, t + 10, std::move(groups), std::move(note));
}
}  // namespace

TEST(BookmarkSet, KeepsInsertionOrderAndDuplicatesAndRemovesByPosition) {
  BookmarkSet set;
  // The duplicate 100 is kept; positions follow insertion order.
  for (int64_t t : {100, 200, 100, 300, 400}) set.addBookmark(mark(t));
  ASSERT_EQ(set.size(), 5u);
  EXPECT_EQ(set.getBookmark(2).getCurrentTimestamp(), 100);

  EXPECT_TRUE(set.removeBookmark(2));
  ASSERT_EQ(set.size(), 4u);
  // The later ones move down by one.
  EXPECT_EQ(set.getBookmark(2).getCurrentTimestamp(), 300);
  EXPECT_EQ(set.getBookmark(3).getCurrentTimestamp(), 400);

  // Removing at size changes nothing.
  testing::internal::CaptureStderr();
  // Index 4 equals the size after the removal: out of range, so false is returned and a message
  // goes to standard error.
  EXPECT_FALSE(set.removeBookmark(4));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "attempt to remove out of bounds bookmark: 4\n");
  EXPECT_EQ(set.size(), 4u);

  // Removing the only bookmark leaves an empty set.
  BookmarkSet one;
  one.addBookmark(mark(1));
  EXPECT_TRUE(one.removeBookmark(0));
  EXPECT_EQ(one.size(), 0u);
  set.clear();
  EXPECT_EQ(set.size(), 0u);
}

TEST(BookmarkSet, ReadingOrReplacingPastTheEndThrows) {
  BookmarkSet set;
  set.addBookmark(mark(5, "a", {"g1"}));
  const BookmarkSet& constSet = set;
  // At the size (1) and beyond, const and non-const getBookmark and setBookmark all throw
  // out_of_range.
  for (unsigned bad : {1u, 7u}) {
    try {
      set.getBookmark(bad);
      ADD_FAILURE() << "no throw at " << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "no such bookmark");
    }
    EXPECT_THROW(constSet.getBookmark(bad), std::out_of_range);
    EXPECT_THROW(set.setBookmark(bad, mark(1)), std::out_of_range);
  }
  // The note is changed through the interface the set hands out; replacing takes all fields.
  set.getBookmark(0).setNote("changed");
  EXPECT_EQ(set.getBookmark(0).getNote(), "changed");
  // End before start is stored as given; nothing is reordered.
  set.setBookmark(0, Bookmark(-1, -2, -3, {"x", "y"}, "z"));
  const IBookmark& b = set.getBookmark(0);
  EXPECT_EQ(b.getCurrentTimestamp(), -1);
  EXPECT_EQ(b.getStartTimestamp(), -2);
  EXPECT_EQ(b.getEndTimestamp(), -3);
  EXPECT_EQ(b.getSelectedGroups(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(b.getNote(), "z");
}

TEST(BookmarkSet, TextForm) {
  BookmarkSet set;
  // An empty set prints only the separator line; each bookmark adds start, end, current, note and
  // groups joined by |.
  EXPECT_EQ(set.toString(), "---\n");
  set.addBookmark(Bookmark(1500, 1000, 2000, {"a", "b c"}, "note"));
  set.addBookmark(Bookmark(-5, -6, -4, {}, ""));
  EXPECT_EQ(set.toString(),
            "---\n"
            "start: 1000, end: 2000, current: 1500, note: note, groups: a|b c\n"
            "start: -6, end: -4, current: -5, note: , groups: \n");
}

TEST(BookmarkSet, CsvTimesAreUtcSecondsWithMillisecondsDropped) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  // Seconds are rounded down, also before 1970: 999 ms gives 00:00:00 and -1 ms gives 23:59:59 of
  // the day before.
  for (const Case& c : {Case{0, "1970-01-01T00:00:00 (UTC)"}, Case{1500, "1970-01-01T00:00:01 (UTC)"},
                        Case{999, "1970-01-01T00:00:00 (UTC)"},
                        Case{1700000000123, "2023-11-14T22:13:20 (UTC)"},
                        Case{-1, "1969-12-31T23:59:59 (UTC)"}})
    EXPECT_EQ(bookmarkTimeText(c.ms), c.text) << c.ms;
}

TEST(BookmarkSet, CsvFormReadsBackThroughAStrictReader) {
  BookmarkSet empty;
  EXPECT_EQ(empty.toCsv(), "current timestamp,interval start,interval end,note,entities\n");

  BookmarkSet set;
  // The note holds quotes, a comma, a newline, a semicolon and a percent sign, all of which must
  // survive quoting.
  const std::string awkward = "said \"stop\", then\nleft; 100 % sure, \"\"";
  // Groups are joined with |, and the group M2, north brings a comma into that field.
  set.addBookmark(Bookmark(1500, 0, 3000, {"F1", "M2, north"}, awkward));
  set.addBookmark(Bookmark(0, 0, 0, {}, ""));
  set.addBookmark(Bookmark(60000, 0, 120000, {"\xc3\x9c" "ber \"Fuchs\""}, "caf\xc3\xa9"));
  const std::string csv = set.toCsv();
  EXPECT_EQ(csv.back(), '\n');
  // The empty bookmark's line as the reader's neighbours expect it.
  EXPECT_NE(csv.find("\n1970-01-01T00:00:00 (UTC),1970-01-01T00:00:00 (UTC),1970-01-01T00:00:00 (UTC),\"\",\"\"\n"),
            std::string::npos);

  // The strict reader returns nothing for malformed CSV; the four records are the header and three
  // bookmarks.
  const auto records = bmtest::readCsv(csv);
  ASSERT_TRUE(records.has_value()) << csv;
  ASSERT_EQ(records->size(), 4u);
  EXPECT_EQ((*records)[0], (std::vector<std::string>{"current timestamp", "interval start", "interval end", "note",
                                                     "entities"}));
  EXPECT_EQ((*records)[1], (std::vector<std::string>{"1970-01-01T00:00:01 (UTC)", "1970-01-01T00:00:00 (UTC)",
                                                     "1970-01-01T00:00:03 (UTC)", awkward, "F1|M2, north"}));
  EXPECT_EQ((*records)[2][3], "");
  EXPECT_EQ((*records)[2][4], "");
  EXPECT_EQ((*records)[3][3], "caf\xc3\xa9");
  EXPECT_EQ((*records)[3][4], "\xc3\x9c" "ber \"Fuchs\"");
}
