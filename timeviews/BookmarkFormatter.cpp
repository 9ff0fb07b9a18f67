/*
 * Converts a BookmarkSet to and from the version "1" JSON object: a "bookmarks" array of objects
 * holding the note, the three times as decimal strings and the group keys under "entities".
 * fromJson checks the version and the array first and fails through stopWith with the set
 * unchanged; past those checks it appends one bookmark per array element, filling anything missing
 * or malformed with 0, empty text or no keys, and only logs it.
 */
#include "timeviews/BookmarkFormatter.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <limits>
#include <string>
#include <vector>

#include "timeviews/Bookmark.h"

namespace {
bool isCSpace(QChar c) {
  const ushort u = c.unicode();
  // Tab, line feed, vertical tab, form feed and carriage return are the codes 9 to 13.
  return u == ' ' || (u >= '\t' && u <= '\r');
}

// Logs the warning, also hands it to the caller when a place for it was passed, and returns false
// so callers can return its result directly.
bool stopWith(const char* warning, QString* problem) {
  qWarning() << warning;
  if (problem) *problem = QString::fromLatin1(warning);
  return false;
}
}  // namespace

int64_t BookmarkFormatter::parseMillis(const QString& text) {
  int i = 0;
  const int n = text.size();
  while (i < n && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  // Accumulated as a negative number, whose range is one larger, so INT64_MIN fits.
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool overflow = false;
  // Reading stops at the first non-digit, so "  -42x" gives -42 and text without digits gives 0;
  // after an overflow the remaining digits are only skipped.
  for (; i < n; ++i) {
    const ushort u = text[i].unicode();
    if (u < '0' || u > '9') break;
    const int digit = u - '0';
    if (overflow) continue;
    // True exactly when value * 10 - digit would fall below the lowest int64_t: with digit 8 the
    // limit is -922337203685477580, which still reaches INT64_MIN itself.
    if (value < (lowest + digit) / 10) {
      overflow = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (overflow) return negative ? lowest : std::numeric_limits<int64_t>::max();
  if (negative) return value;
  // An unsigned "9223372036854775808" accumulates to INT64_MIN, which cannot be negated, so it is
  // clamped to the largest value.
  return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

void BookmarkFormatter::toJson(QJsonObject& object, const BookmarkSet& set) {
  QJsonArray bookmarks;
  for (unsigned i = 0; i < set.size(); ++i) {
    const IBookmark& b = set.getBookmark(i);
    QJsonArray entities;
    for (const std::string& key : b.getSelectedGroups()) entities.append(QString::fromStdString(key));
    QJsonObject o;
    o.insert(QStringLiteral("note"), QString::fromStdString(b.getNote()));
    o.insert(QStringLiteral("current"), QString::number(b.getCurrentTimestamp()));
    o.insert(QStringLiteral("start"), QString::number(b.getStartTimestamp()));
    o.insert(QStringLiteral("end"), QString::number(b.getEndTimestamp()));
    o.insert(QStringLiteral("entities"), entities);
    bookmarks.append(o);
  }
  object.insert(QStringLiteral("bookmarks"), bookmarks);
  object.insert(QStringLiteral("version"), QStringLiteral("1"));
}

bool BookmarkFormatter::fromJson(BookmarkSet& set, const QJsonObject& object, QString* problem) {
  qDebug() << "BookmarkFormatter::fromJson";
  if (!object.contains(QStringLiteral("version"))) return stopWith("unversioned json file", problem);
  const QJsonValue version = object.value(QStringLiteral("version"));
  if (!version.isString() || version.toString() != QStringLiteral("1"))
    return stopWith("no valid json content or unknown version", problem);
  const QJsonValue bookmarks = object.value(QStringLiteral("bookmarks"));
  if (!bookmarks.isArray()) return stopWith("could not find a valid json categories", problem);

  for (const QJsonValue& element : bookmarks.toArray()) {
    if (!element.isObject()) qWarning() << "no proper category definition";
    const QJsonObject o = element.toObject();
    // Only string values are parsed; a missing or non-string time reads as an empty string and so
    // as 0.
    const int64_t current = parseMillis(o.value(QStringLiteral("current")).toString());
    const int64_t start = parseMillis(o.value(QStringLiteral("start")).toString());
    const int64_t end = parseMillis(o.value(QStringLiteral("end")).toString());
    std::string note = o.value(QStringLiteral("note")).toString().toStdString();
    std::vector<std::string> keys;
    const QJsonValue entities = o.value(QStringLiteral("entities"));
    if (!entities.isArray()) {
      qWarning() << "no proper entity definition";
    } else {
      for (const QJsonValue& key : entities.toArray()) keys.push_back(key.toString().toStdString());
    }
    set.addBookmark(Bookmark(current, start, end, std::move(keys), std::move(note)));
  }
  return true;
}
