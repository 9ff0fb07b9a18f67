/*
 * Tests a CSV field splitter that is set up once with a field count, separator and strip, unescape
 * and too-many options, then fed a line through update() before its fields are read by index with
 * get() or getView(). The helpers split() and errorOf() build a fresh splitter for each line, so
 * each case starts from clean state. One test instead reuses a splitter across lines to check that
 * quote positions from the previous line are dropped. Case tables pin the quoting rules, how empty
 * fields are judged, the exact error texts, and that the quote-free and general splitting paths
 * agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tabular/StringSplitter.h"

namespace {

// Reads all n fields twice, once as a new string and once through getView with a shared scratch
// buffer, and fails the test if the two differ; a line with fewer than n fields makes update
// throw, so callers must pass a count the line can fill.
std::vector<std::string> split(const std::string& line, int n, bool strip = true,
                               bool unescape = true, bool throwTooMany = false, char sep = ',') {
  StringSplitter s(n, sep, strip, unescape, throwTooMany);
  s.update(line);
  std::vector<std::string> out;
  std::string scratch;
  for (int i = 0; i < n; ++i) {
    out.push_back(s.get(line, i));
    // The allocation-free path must give the same text.
    EXPECT_EQ(out.back(), std::string(s.getView(line, i, scratch))) << line << " field " << i;
  }
  return out;
}

// Returns the message of the logic_error thrown by update, or an empty string when the line is
// accepted; strip and unescape are always on and the separator is always a comma.
std::string errorOf(const std::string& line, int n, bool throwTooMany = false) {
  StringSplitter s(n, ',', true, true, throwTooMany);
  try {
    s.update(line);
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

using V = std::vector<std::string>;

TEST(StringSplitter, QuotingRules) {
  struct Case {
    std::string line;
    int n;
    bool strip, unescape;
    V expected;
  };
  // Trace of the strip cases: for "x\"y\"z" with strip on, only the text between the quotes
  // survives, giving "y"; with strip off the raw bytes stay, quotes and outer letters included.
  // Fields beyond n are ignored unless the throwing option is set, so "a,b,c,d" with n 3 yields
  // only the first three.
  const std::vector<Case> cases = {
      {"a,\"b,c\",d", 3, true, true, {"a", "b,c", "d"}},
      {"\"say \"\"hi\"\"\"", 1, true, true, {"say \"hi\""}},
      {"\"say \"\"hi\"\"\"", 1, true, false, {"say \"\"hi\"\""}},
      {"\"a\"\"b\"", 1, false, true, {"\"a\"b\""}},
      {"x\"y\"z", 1, true, true, {"y"}},
      {"x\"y\"z", 1, false, true, {"x\"y\"z"}},
      {"\"a\"\",b\"", 1, true, true, {"a\",b"}},
      {" \"a\" ", 1, true, true, {"a"}},
      {" \"a\" ", 1, false, true, {" \"a\" "}},
      {"\"\"\"\"\"\"", 1, true, true, {"\"\""}},  // four inner quotes become two
      {"", 1, true, true, {""}},
      {",x", 1, true, true, {""}},
      {"a,b", 1, true, true, {"a"}},
      {"a,b,c,d", 3, true, true, {"a", "b", "c"}},
      {"a,b,", 2, true, true, {"a", "b"}},
      {"\xC3\xA4,\xB0\xFF", 2, true, true, {"\xC3\xA4", "\xB0\xFF"}},  // bytes pass through
  };
  for (const Case& c : cases)
    EXPECT_EQ(split(c.line, c.n, c.strip, c.unescape), c.expected) << c.line;
}

// isEmpty follows the strip setting: with strip on, the empty quoted part of "x\"\"z" counts as
// empty, while with strip off the same field holds four raw bytes and is not empty.
TEST(StringSplitter, IsEmptyJudgesPositions) {
  StringSplitter strip(1, ',', true, true, false);
  strip.update("x\"\"z");
  EXPECT_TRUE(strip.isEmpty(0));
  StringSplitter raw(1, ',', false, true, false);
  raw.update("x\"\"z");
  EXPECT_FALSE(raw.isEmpty(0));

  StringSplitter s(3, ',', true, true, false);
  s.update(",\"\", ");
  EXPECT_TRUE(s.isEmpty(0));
  EXPECT_TRUE(s.isEmpty(1));
  EXPECT_FALSE(s.isEmpty(2));  // a blank is text
}

TEST(StringSplitter, ErrorsCarryTheirTexts) {
  // Too few fields names the count found first and the count expected second; an empty line still
  // holds one field, so the text reads "1, expected 2".
  EXPECT_EQ(errorOf("", 2), "wrong number of fields 1, expected 2");
  EXPECT_EQ(errorOf("a,b", 3), "wrong number of fields 2, expected 3");
  EXPECT_EQ(errorOf("\"abc", 1), "unclosed quotes");
  EXPECT_EQ(errorOf("a,b,c,d", 3, true),
            "Error while parsing line: a,b,c,d - too many fields encountered (Expected fields :3)");
  EXPECT_EQ(errorOf("a,b,", 2, true),
            "Error while parsing line: a,b, - too many fields encountered (Expected fields :2)");

  StringSplitter s(2, ',', true, true, false);
  s.update("a,b");
  // A negative index and an index equal to the field count are both out of range, for get and for
  // isEmpty alike.
  for (int bad : {-1, 2}) {
    try {
      s.get("a,b", bad);
      ADD_FAILURE() << "no throw for " << bad;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), "invalid field index " + std::to_string(bad));
    }
    EXPECT_THROW(s.isEmpty(bad), std::logic_error);
  }
}

TEST(StringSplitter, ReusedAcrossLinesForgetsOldQuotes) {
  StringSplitter s(2, ';', true, true, false);
  s.update("\"a;1\";\"b\"\"\"");
  EXPECT_EQ(s.get("\"a;1\";\"b\"\"\"", 0), "a;1");
  EXPECT_EQ(s.get("\"a;1\";\"b\"\"\"", 1), "b\"");
  const std::string plain = "x;y";
  s.update(plain);
  EXPECT_EQ(s.get(plain, 0), "x");
  EXPECT_EQ(s.get(plain, 1), "y");
  EXPECT_EQ(s.getFoundFields(), 2);
}

// Lines without quotes take a shorter road; a quoted field added at the end sends the same
// fields down the general one, which must cut them alike.
TEST(StringSplitter, LinesWithoutQuotesSplitAsTheGeneralRoad) {
  // n is one more than the comma count, so every field of each line is read; for ",x," that is
  // three fields, "", "x" and "".
  for (const std::string line : {"", "a", ",", "a,,b", ",x,", "1,2,3,4", "a b,\tc,"}) {
    const int n = int(std::count(line.begin(), line.end(), ',')) + 1;
    V withQuoted = split(line + ",\"q\"", n + 1);
    EXPECT_EQ(withQuoted.back(), "q");
    withQuoted.pop_back();
    EXPECT_EQ(split(line, n), withQuoted) << line;
  }
  // Extra fields without the throwing option: the last one ends at the next separator.
  EXPECT_EQ(split("a,b,c", 2), (V{"a", "b"}));
  EXPECT_EQ(split("\"a\",b,c", 2), (V{"a", "b"}));
}

}  // namespace
