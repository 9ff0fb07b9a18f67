#pragma once
// Checked writing through QSaveFile. On a full disk a buffered QSaveFile accepts the bytes,
// fails to flush them, and its commit() would still rename the cut-off file over the old one:
// every write and the final flush are checked here, and a failure cancels the save, so the old
// file stays as it was and the caller gets the system's reason.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QSaveFile;

namespace SaveFile {

// Writes all `size` bytes. On failure the save is cancelled (the temporary file is removed),
// *error (when given) holds the reason, and false is returned.
bool writeAll(QSaveFile& file, const char* data, qint64 size, QString* error);
inline bool writeAll(QSaveFile& file, const QByteArray& bytes, QString* error) {
  return writeAll(file, bytes.constData(), bytes.size(), error);
}

// Flushes what is buffered and renames the file into place. On failure the save is cancelled
// as above; false with the reason.
bool commit(QSaveFile& file, QString* error);

// Replaces the file at `path` with `bytes` (open, write, flush, commit); false with the reason
// when any step fails, the old file being left as it was.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace SaveFile
