/*
 * Gives the bookmark values their text forms and keeps the set as a vector indexed by position.
 * Bookmark::toCsv builds its line from bookmarkTimeText for the three times and from the quoted
 * helper for the note and the "|"-joined group keys, and BookmarkSet::toCsv puts CSV_HEADER before
 * one such line per bookmark. An index past the end is reported by removeBookmark through its
 * result and by both getBookmark overloads and setBookmark through std::out_of_range.
 */
#include "timeviews/Bookmark.h"

#include <QDateTime>
#include <QLocale>

#include <iostream>
#include <stdexcept>

IBookmark::~IBookmark() = default;

namespace {
// Puts the separator only between parts, never at the ends: {"a","b"} with "|" gives "a|b", a
// single part comes back unchanged and no parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// A CSV field in double quotes, quotes inside doubled, so that notes with commas, quotes and
// line breaks read back as they were written.
std::string quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Each quote inside is written twice, so the note say "hi" becomes "say ""hi""" once the outer
  // quotes are added around it.
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
}  // namespace

std::string bookmarkTimeText(int64_t timestampMs) {
  // The C locale, so that the digits are the same whatever the user's locale.
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(timestampMs, Qt::UTC);
  return QLocale::c().toString(t, QStringLiteral("yyyy-MM-ddThh:mm:ss (t)")).toStdString();
}

Bookmark::Bookmark(int64_t currentTimestamp, int64_t startTimestamp, int64_t endTimestamp,
                   std::vector<std::string> selectedGroups, std::string note)
    : current_(currentTimestamp),
      start_(startTimestamp),
      end_(endTimestamp),
      groups_(std::move(selectedGroups)),
      note_(std::move(note)) {}

std::string Bookmark::toString() const {
  return "start: " + std::to_string(start_) + ", end: " + std::to_string(end_) +
         ", current: " + std::to_string(current_) + ", note: " + note_ + ", groups: " + joined(groups_, "|");
}

std::string Bookmark::toCsv() const {
  return bookmarkTimeText(current_) + "," + bookmarkTimeText(start_) + "," + bookmarkTimeText(end_) + "," +
         quoted(note_) + "," + quoted(joined(groups_, "|"));
}

bool Bookmark::operator==(const Bookmark& o) const {
  return current_ == o.current_ && start_ == o.start_ && end_ == o.end_ && groups_ == o.groups_ && note_ == o.note_;
}

void BookmarkSet::addBookmark(const Bookmark& bookmark) { bookmarks_.push_back(bookmark); }

// The index is unsigned, so there is no negative case; anything at or past size() is refused
// without touching the set.
bool BookmarkSet::removeBookmark(unsigned index) {
  if (index >= bookmarks_.size()) {
    std::cerr << "attempt to remove out of bounds bookmark: " << index << std::endl;
    return false;
  }
  // Erasing moves every later bookmark down by one, so any number held for a bookmark after this
  // one now names its successor.
  bookmarks_.erase(bookmarks_.begin() + index);
  return true;
}

IBookmark& BookmarkSet::getBookmark(unsigned index) {
  if (index >= bookmarks_.size()) throw std::out_of_range("no such bookmark");
  return bookmarks_[index];
}

const IBookmark& BookmarkSet::getBookmark(unsigned index) const {
  if (index >= bookmarks_.size()) throw std::out_of_range("no such bookmark");
  return bookmarks_[index];
}

void BookmarkSet::setBookmark(unsigned index, const Bookmark& bookmark) {
  if (index >= bookmarks_.size()) throw std::out_of_range("no such bookmark");
  // Replaces the whole value in place, so the bookmark keeps its number and its position in both
  // text forms.
  bookmarks_[index] = bookmark;
}

void BookmarkSet::clear() { bookmarks_.clear(); }

std::string BookmarkSet::toString() const {
  std::string out = "---\n";
  for (const Bookmark& b : bookmarks_) out += b.toString() + "\n";
  return out;
}

std::string BookmarkSet::toCsv() const {
  std::string out = std::string(CSV_HEADER) + "\n";
  for (const Bookmark& b : bookmarks_) out += b.toCsv() + "\n";
  return out;
}
