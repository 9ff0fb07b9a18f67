#pragma once
// Bookmarks: a remembered place on the time line (current time, the interval shown around it,
// the groupings that were ticked) with a free-text note, and the ordered set of them that the
// main window owns. Values only; no widgets, no files.
#include <cstdint>
#include <string>
#include <vector>

class IBookmark {
 public:
  virtual ~IBookmark();
  // Times in ms since 1970-01-01 UTC.
  virtual int64_t getCurrentTimestamp() const = 0;
  virtual int64_t getStartTimestamp() const = 0;
  virtual int64_t getEndTimestamp() const = 0;
  // Keys of the groupings that were ticked (UTF-8).
  virtual std::vector<std::string> getSelectedGroups() const = 0;
  virtual void setNote(const std::string& note) = 0;
  virtual std::string getNote() const = 0;
  // "start: <ms>, end: <ms>, current: <ms>, note: <note>, groups: <key>|<key>"; diagnostics only.
  virtual std::string toString() const = 0;
  // One CSV line without line end: current, start and end as UTC date-times, the note and the
  // keys joined by "|", the last two quoted.
  virtual std::string toCsv() const = 0;
};

class Bookmark : public IBookmark {
 public:
  Bookmark(int64_t currentTimestamp, int64_t startTimestamp, int64_t endTimestamp,
           std::vector<std::string> selectedGroups, std::string note);

  int64_t getCurrentTimestamp() const override { return current_; }
  int64_t getStartTimestamp() const override { return start_; }
  int64_t getEndTimestamp() const override { return end_; }
  std::vector<std::string> getSelectedGroups() const override { return groups_; }
  void setNote(const std::string& note) override { note_ = note; }
  std::string getNote() const override { return note_; }
  std::string toString() const override;
  std::string toCsv() const override;

  bool operator==(const Bookmark& o) const;
  bool operator!=(const Bookmark& o) const { return !(*this == o); }

 private:
  int64_t current_;
  int64_t start_;
  int64_t end_;
  std::vector<std::string> groups_;
  std::string note_;
};

// The bookmarks in insertion order; a bookmark's number is its position. Duplicates allowed.
class BookmarkSet {
 public:
  // The file name of the set kept between runs.
  static constexpr const char* DEFAULT_BOOKMARKS = "bookmarks.json";
  // The header line of the CSV form, without line end.
  static constexpr const char* CSV_HEADER = "current timestamp,interval start,interval end,note,entities";

  void addBookmark(const Bookmark& bookmark);
  // False, with a line on standard error, when there is no such bookmark.
  bool removeBookmark(unsigned index);
  // Throw std::out_of_range "no such bookmark" past the end.
  IBookmark& getBookmark(unsigned index);
  const IBookmark& getBookmark(unsigned index) const;
  void setBookmark(unsigned index, const Bookmark& bookmark);
  void clear();
  size_t size() const { return bookmarks_.size(); }

  // "---\n" and one toString line per bookmark, each ending in "\n".
  std::string toString() const;
  // The header line and one line per bookmark, each ending in "\n".
  std::string toCsv() const;

 private:
  std::vector<Bookmark> bookmarks_;
};

// A time as the bookmarks show it: the UTC date-time "yyyy-MM-ddThh:mm:ss (UTC)", milliseconds
// dropped (times before 1970 go to the second before).
std::string bookmarkTimeText(int64_t timestampMs);
