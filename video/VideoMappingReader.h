#pragma once
// Reading and writing a video mapping file in one pass over its bytes, without a JSON document
// in between: a mapping of a million entries is read straight into the resources the list
// keeps, with little more memory than they need, and a file or an entry that cannot be a
// mapping is refused before anything large is allocated. Writing streams the same layout Qt's
// indented JSON has, piece by piece.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "video/VideoResourceList.h"

namespace VideoMapping {

// A resource as read; its id is given when it enters a list.
using Entry = VideoResource;

struct Content {
  QString mpvBinary;
  std::vector<Entry> entries;  // resources with an empty path are already left out
};

enum class ReadResult {
  Loaded,
  Missing,       // the file could not be opened
  Incompatible,  // no JSON object, or "version" is not the number 1
  Refused,       // too large, or an entry that cannot be a path or a time
  Cancelled,     // the progress callback asked to stop
};

// Told the share of the bytes read so far (0 to 100) now and then; returning false stops the
// read, which then gives Cancelled and no entries.
using Progress = std::function<bool(int percent)>;

// Far above any real mapping: a million entries take about 100 MB.
constexpr int64_t kMaxFileBytes = 512ll * 1024 * 1024;
// Longer texts cannot be a path or a note typed by someone.
constexpr int kMaxPathChars = 32767;
constexpr int kMaxNotesBytes = 1 << 20;
// The times a start or a length may take: years 1 to 9999.
constexpr int64_t kMinStartMs = -62135596800000ll;
constexpr int64_t kMaxStartMs = 253402300799999ll;
constexpr int64_t kMaxLengthMs = kMaxStartMs - kMinStartMs;

// Parses the bytes of a mapping file; on Refused `reason` says why. A UTF-8 byte-order mark at
// the start is passed over; text that is not UTF-8 is no mapping.
ReadResult parse(const char* data, size_t size, Content& out, QString* reason = nullptr,
                 const Progress& progress = {});
// Opens (maps) the file and parses it.
ReadResult readFile(const QString& path, Content& out, QString* reason = nullptr, const Progress& progress = {});

// Writes the mapping of `count` resources, `at(i)` giving the i-th in ascending id, as Qt's
// indented JSON would have it, in pieces of about `pieceBytes`: each full piece goes to `sink`,
// which returns false to stop (then false is returned).
bool write(const QString& mpvBinary, size_t count, const std::function<const VideoResource*(size_t)>& at,
           const std::function<bool(const QByteArray&)>& sink, int pieceBytes = 1 << 20);

}  // namespace VideoMapping
