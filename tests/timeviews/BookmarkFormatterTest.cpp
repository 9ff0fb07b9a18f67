// The JSON form of the bookmarks: round trips, the documents that add nothing, broken
// elements read as far as they go, and the time texts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

#include "BookmarkTestSupport.h"
#include "timeviews/Bookmark.h"
#include "timeviews/BookmarkFormatter.h"

namespace {
// Text that is not a JSON object gives an empty QJsonObject, so the empty, garbled and array cases
// reach fromJson as {}.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Copies each bookmark through the interface into Bookmark values so whole sets compare with ==.
std::vector<Bookmark> contents(const BookmarkSet& set) {
  std::vector<Bookmark> out;
  for (unsigned i = 0; i < set.size(); ++i) {
    const IBookmark& b = set.getBookmark(i);
    out.emplace_back(b.getCurrentTimestamp(), b.getStartTimestamp(), b.getEndTimestamp(), b.getSelectedGroups(),
                     b.getNote());
  }
  return out;
}
}  // namespace

TEST(BookmarkFormatter, RoundTripThroughTheFileBytesKeepsEveryField) {
  BookmarkSet set;
  set.addBookmark(Bookmark(1700000000123, 1699990000000, 1700010000000, {"F1", "M2"}, "first"));
  // A negative current time and the extreme int64 values check that string times keep all 64 bits.
  set.addBookmark(Bookmark(-86400001, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                           {}, ""));
  // An empty group name, and a note with quotes, a comma, a newline and non-ASCII bytes.
  set.addBookmark(Bookmark(0, 0, 0, {"\xc3\x9c" "ber", ""}, "said \"stop\",\nthen left \xe2\x9c\x93"));

  QJsonObject object;
  object.insert("other", 7);
  // toJson adds its keys to an existing object and leaves other keys, like 'other', in place.
  BookmarkFormatter::toJson(object, set);
  EXPECT_EQ(object.value("other").toInt(), 7);
  EXPECT_EQ(object.value("version").toString(), "1");
  // Times are strings in the file.
  const QJsonObject first = object.value("bookmarks").toArray().at(0).toObject();
  EXPECT_EQ(first.value("current"), QJsonValue("1700000000123"));
  // Groups are written under the key entities.
  EXPECT_EQ(first.value("entities"), QJsonValue(QJsonArray{"F1", "M2"}));

  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
  BookmarkSet back;
  bmtest::LogCapture log;
  EXPECT_TRUE(BookmarkFormatter::fromJson(back, QJsonDocument::fromJson(bytes).object()));
  EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join("; ").toStdString();
  EXPECT_EQ(contents(back), contents(set));

  // Reading appends: the same document twice lists everything twice.
  EXPECT_TRUE(BookmarkFormatter::fromJson(back, QJsonDocument::fromJson(bytes).object()));
  ASSERT_EQ(back.size(), 6u);
  // Index 4 is the second bookmark of the second copy (3 + 1).
  EXPECT_EQ(contents(back)[4], contents(set)[1]);
}

TEST(BookmarkFormatter, EmptySetIsVersionOneWithAnEmptyArray) {
  QJsonObject object;
  BookmarkFormatter::toJson(object, BookmarkSet());
  EXPECT_EQ(object, parse(R"({"version": "1", "bookmarks": []})"));
  BookmarkSet set;
  bmtest::LogCapture log;
  EXPECT_TRUE(BookmarkFormatter::fromJson(set, object));
  EXPECT_EQ(set.size(), 0u);
  EXPECT_TRUE(log.warnings().isEmpty());
}

TEST(BookmarkFormatter, DocumentsThatAreNoBookmarksAddNothing) {
  struct Case {
    const char* json;
    const char* warning;
  };
  // A number or null version is refused like an unknown one; only a missing version counts as
  // unversioned. A version without an array under bookmarks gives the categories warning.
  const Case cases[] = {
      {"", "unversioned json file"},
      {"not json at all", "unversioned json file"},
      {"[1, 2]", "unversioned json file"},
      {R"({"bookmarks": []})", "unversioned json file"},
      {R"({"version": 1, "bookmarks": []})", "no valid json content or unknown version"},
      {R"({"version": "2", "bookmarks": []})", "no valid json content or unknown version"},
      {R"({"version": null, "bookmarks": []})", "no valid json content or unknown version"},
      {R"({"version": "1"})", "could not find a valid json categories"},
      {R"({"version": "1", "bookmarks": {"current": "5"}})", "could not find a valid json categories"},
      {R"({"version": "1", "bookmarks": "[]"})", "could not find a valid json categories"},
  };
  for (const Case& c : cases) {
    BookmarkSet set;
    set.addBookmark(Bookmark(1, 2, 3, {"kept"}, "kept"));
    bmtest::LogCapture log;
    QString problem;
    // The problem text, when asked for, equals the one warning logged.
    EXPECT_FALSE(BookmarkFormatter::fromJson(set, parse(c.json), &problem)) << c.json;
    EXPECT_EQ(problem, c.warning) << c.json;
    EXPECT_EQ(log.warnings(), QStringList{c.warning}) << c.json;
    // Nothing added, nothing taken away.
    ASSERT_EQ(set.size(), 1u) << c.json;
    EXPECT_EQ(set.getBookmark(0).getNote(), "kept");
  }
}

TEST(BookmarkFormatter, BrokenElementsAreReadAsFarAsTheyGo) {
  BookmarkSet set;
  bmtest::LogCapture log;
  // An element that is not an object logs the category warning and still adds an all-zero
  // bookmark; each non-string entity logs the entity warning and becomes an empty string.
  EXPECT_TRUE(BookmarkFormatter::fromJson(set, parse(R"({"version": "1", "bookmarks": [
      {"current": "10", "start": "5", "end": "20", "note": "good", "entities": ["a"]},
      42,
      {"current": 10, "start": "  -77xyz", "end": "12abc", "note": 5, "entities": ["b", 3, null]},
      {"current": "7", "start": "", "end": "x1"}
  ]})")));
  ASSERT_EQ(set.size(), 4u);
  const std::vector<Bookmark> b = contents(set);
  EXPECT_EQ(b[0], Bookmark(10, 5, 20, {"a"}, "good"));
  // A number where an object belongs: a bookmark of zeros without keys.
  EXPECT_EQ(b[1], Bookmark(0, 0, 0, {}, ""));
  // JSON numbers are no time texts; leading blanks and a sign are read, trailing letters end the number.
  EXPECT_EQ(b[2], Bookmark(0, -77, 12, {"b", "", ""}, ""));
  // Missing note and entities keys log nothing; empty or letter-led time texts read as 0.
  EXPECT_EQ(b[3], Bookmark(7, 0, 0, {}, ""));
  EXPECT_EQ(log.warnings(), (QStringList{"no proper category definition", "no proper entity definition",
                                         "no proper entity definition"}));
}

TEST(BookmarkFormatter, TimeTextsReadLikeStrtoll) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Leading white space and a sign are read, reading stops at the first non-digit, a blank after
  // the sign gives 0, and values past the int64 range clamp to its maximum or minimum.
  const std::pair<const char*, int64_t> cases[] = {
      {"0", 0},
      {"1700000000123", 1700000000123},
      {"+12", 12},
      {" \t\n-42", -42},
      {"12abc", 12},
      {"1 2", 1},
      {"", 0},
      {"-", 0},
      {"abc", 0},
      {"- 5", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"99999999999999999999999", kMax},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {"-99999999999999999999999", kMin},
      {"\xd9\xa3", 0},  // an Arabic-Indic digit is no decimal digit here
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(BookmarkFormatter::parseMillis(QString::fromUtf8(text)), value) << text;
}
