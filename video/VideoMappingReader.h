#pragma once
// Reading a video mapping file in one pass over its bytes, without a JSON document in between:
// a mapping of a million entries is read with little more memory than its entries need, and a
// file or an entry that cannot be a mapping is refused before anything large is allocated.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VideoMapping {

struct Entry {
  QString path;
  QString notes;
  int64_t startUtcMs = 0;
  int64_t lengthMs = 0;
};

struct Content {
  QString mpvBinary;
  std::vector<Entry> entries;  // resources with an empty path are already left out
};

enum class ReadResult {
  Loaded,
  Missing,       // the file could not be opened
  Incompatible,  // no JSON object, or "version" is not the number 1
  Refused,       // too large, or an entry that cannot be a path or a time
};

// Far above any real mapping: a million entries take about 100 MB.
constexpr int64_t kMaxFileBytes = 512ll * 1024 * 1024;
// Longer texts cannot be a path or a note typed by someone.
constexpr int kMaxPathChars = 32767;
constexpr int kMaxNotesBytes = 1 << 20;
// The times a start or a length may take: years 1 to 9999.
constexpr int64_t kMinStartMs = -62135596800000ll;
constexpr int64_t kMaxStartMs = 253402300799999ll;
constexpr int64_t kMaxLengthMs = kMaxStartMs - kMinStartMs;

// Parses the bytes of a mapping file; on Refused `reason` says why.
ReadResult parse(const char* data, size_t size, Content& out, QString* reason = nullptr);
// Opens (maps) the file and parses it.
ReadResult readFile(const QString& path, Content& out, QString* reason = nullptr);

}  // namespace VideoMapping
