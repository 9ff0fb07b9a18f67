/*
 * Reads and writes bookmark files on top of BookmarkFormatter: read turns a file's bytes into a
 * JSON object and hands it to the formatter, jsonBytes goes the other way, and write stores any
 * bytes through QSaveFile. The result of read tells a file that could not be read apart from one
 * whose content is not a bookmarks document.
 */
#include "timeviews/BookmarkFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include "timeviews/Bookmark.h"
#include "timeviews/BookmarkFormatter.h"

QString BookmarkFile::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QDir::separator() +
         QString::fromLatin1(BookmarkSet::DEFAULT_BOOKMARKS);
}

bool BookmarkFile::isCsvName(const QString& fileName) { return fileName.endsWith(QStringLiteral(".csv")); }

QString BookmarkFile::exportFileName(const QString& chosen) {
  if (isCsvName(chosen) || chosen.endsWith(QStringLiteral(".json"))) return chosen;
  return chosen + QStringLiteral(".json");
}

BookmarkFile::ReadResult BookmarkFile::read(const QString& path, BookmarkSet& set) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {ReadStatus::OpenFailed, file.errorString()};
  const QByteArray bytes = file.readAll();
  // A read error after a successful open is reported like a failed open, before any parsing.
  if (file.error() != QFileDevice::NoError) return {ReadStatus::OpenFailed, file.errorString()};

  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  // Anything that is not a JSON object reaches the formatter as an empty object, which it
  // rejects as unversioned; the user is told the parser's reason.
  QString problem;
  // The formatter fails only before it adds anything, so NotBookmarks leaves the set as it was.
  if (BookmarkFormatter::fromJson(set, doc.object(), &problem)) return {};
  // The parser's reason replaces the formatter's only when the bytes were not valid JSON; a valid
  // document with a wrong version or no bookmarks array keeps the formatter's reason.
  if (parseError.error != QJsonParseError::NoError)
    problem = QStringLiteral("not a JSON document (%1 at offset %2)")
                  .arg(parseError.errorString())
                  .arg(parseError.offset);
  return {ReadStatus::NotBookmarks, problem};
}

QByteArray BookmarkFile::jsonBytes(const BookmarkSet& set) {
  QJsonObject object;
  BookmarkFormatter::toJson(object, set);
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool BookmarkFile::write(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // A buffered save file would otherwise commit a cut-off file after a failed write.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    if (error) *error = file.errorString();
    // cancelWriting followed by commit discards the temporary file without touching the target;
    // that commit returns false, and the reason was already taken.
    file.cancelWriting();
    file.commit();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
