/*
 * Whole-file helpers over the reader's streaming writer and parser. toJson gathers every piece in
 * memory, writeFile streams the pieces into a QSaveFile with progress and cancelling, and fromJson
 * counts only a fully loaded result as success.
 */
#include "video/VideoMapping.h"

#include "model/SaveFile.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <QStandardPaths>

namespace VideoMapping {

QByteArray toJson(const QString& mpvBinary, const VideoResourceList& resources) {
  QByteArray all;
  write(
      mpvBinary, resources.size(), [&](size_t i) { return resources.at(i); },
      [&](const QByteArray& piece) {
        all += piece;
        return true;
      });
  return all;
}

bool writeFile(const QString& path, const QString& mpvBinary, const VideoResourceList& resources, QString* error,
               const Progress& progress) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  size_t done = 0;
  // At least 1 so an empty list does not divide by zero. done is the index last fetched, so with
  // 200 resources and index 50 the share is 25.
  const size_t count = std::max<size_t>(1, resources.size());
  const bool written = write(
      mpvBinary, resources.size(),
      [&](size_t i) {
        done = i;
        return resources.at(i);
      },
      [&](const QByteArray& piece) {
        // Progress is asked only when a piece is handed over, not for every resource.
        if (progress && !progress(int(done * 100 / count))) {
          if (error) *error = QStringLiteral("the save was cancelled");
          file.cancelWriting();
          file.commit();  // removes the temporary file; the old one stays
          return false;
        }
        return SaveFile::writeAll(file, piece, error);
      });
  return written && SaveFile::commit(file, error);
}

bool fromJson(const QByteArray& json, Content& out) {
  // No reason is asked for here; any result other than Loaded is false.
  return parse(json.constData(), size_t(json.size()), out) == ReadResult::Loaded;
}

QString defaultFile() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator() + VIDEO_MAP_FILE;
}

}  // namespace VideoMapping
