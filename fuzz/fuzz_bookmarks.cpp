// The bookmarks file reader on any bytes (JSON and the CSV form), then the set written back as
// JSON, as the main window does when it saves the default bookmarks.
#include <QString>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "timeviews/Bookmark.h"
#include "timeviews/BookmarkFile.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool csv = data[0] & 1;
  const std::string path = fuzzsupport::writeInput(data + 1, size - 1, csv ? ".csv" : ".json");
  BookmarkSet set;
  BookmarkFile::read(QString::fromStdString(path), set);
  (void)BookmarkFile::jsonBytes(set);
  return 0;
}
