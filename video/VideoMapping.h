#pragma once
// The video mapping file: the player program and every resource with its path, start,
// length and notes, as one JSON object ("version" 1).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

#include "video/VideoMappingReader.h"
#include "video/VideoResourceList.h"

// Default name of the video mapping file in the writable application data location.
static const QString VIDEO_MAP_FILE = QStringLiteral("videomap.json");

namespace VideoMapping {

// Indented JSON of the list in ascending id. Numbers are decimal strings; "duration_s" holds
// the length in milliseconds.
QByteArray toJson(const QString& mpvBinary, const VideoResourceList& resources);

// Writes the mapping to `path` through a temporary file that replaces it only when every piece
// and the final flush were written; false with the system's reason otherwise, the old file
// being left as it was.
// `progress`, when given, is told the share written (0 to 100) now and then; returning false
// stops the save as a failure.
bool writeFile(const QString& path, const QString& mpvBinary, const VideoResourceList& resources, QString* error,
               const Progress& progress = {});

// False for text that is no JSON object, whose "version" is not the number 1, or that is refused
// (see parse).
bool fromJson(const QByteArray& json, Content& out);

// "<writable application data location>/videomap.json".
QString defaultFile();

}  // namespace VideoMapping
