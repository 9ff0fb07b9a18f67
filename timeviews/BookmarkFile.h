#pragma once
// Bookmark files as the main window reads and writes them: the default file kept between runs,
// the export name rule, whole-file reading into a set and safe whole-file replacement.
#include <QByteArray>
#include <QString>

class BookmarkSet;

namespace BookmarkFile {
// "<writable application data folder>/bookmarks.json".
QString defaultPath();

// Names ending in ".csv" get the CSV form; any other name the JSON form.
bool isCsvName(const QString& fileName);
// The chosen export name with ".json" appended unless it ends in ".csv" or ".json"
// (case-sensitive, so "x.CSV" becomes "x.CSV.json").
QString exportFileName(const QString& chosen);

enum class ReadStatus { Read, OpenFailed, NotBookmarks };
struct ReadResult {
  ReadStatus status = ReadStatus::Read;
  QString reason;  // empty when read; the system's or the format's reason otherwise
};
// Reads the whole file and appends its bookmarks to the set. With NotBookmarks nothing was
// added; broken elements of a bookmarks document are read as far as they go (and logged).
ReadResult read(const QString& path, BookmarkSet& set);

// The set as an indented JSON document.
QByteArray jsonBytes(const BookmarkSet& set);

// Replaces the file by the bytes through a temporary file in the same folder and a rename, so
// a failed write leaves the old file whole. False with the system's reason.
bool write(const QString& path, const QByteArray& bytes, QString* error);
}  // namespace BookmarkFile
