#pragma once
// The JSON form of a bookmark set, the only form bookmarks are read back from:
// {"version": "1", "bookmarks": [{"current", "start", "end" (decimal ms as strings), "note",
// "entities": [grouping keys]}, ...]}.
#include <QJsonObject>
#include <QString>

#include <cstdint>

class BookmarkSet;

class BookmarkFormatter {
 public:
  // Puts "version" and "bookmarks" into the object; other members stay.
  static void toJson(QJsonObject& object, const BookmarkSet& set);
  // Appends the document's bookmarks to the set; never removes any. Problems are logged as
  // warnings. False, with the warning's text in `problem`, when the document as a whole is no
  // bookmarks document (no or another version, no bookmarks array): nothing was added then.
  // A broken element is read as far as it goes and does not make the result false.
  static bool fromJson(BookmarkSet& set, const QJsonObject& object, QString* problem = nullptr);

  // A time text as the file holds it: leading white space skipped, an optional sign and the
  // decimal digits that follow; 0 without digits; saturated at the 64-bit limits.
  static int64_t parseMillis(const QString& text);
};
