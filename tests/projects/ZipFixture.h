#pragma once
// Writes small zip archives for the tests, with any entry names (unsafe ones included).
#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

#include <zip.h>

namespace ziptest {

// Entries as (name, content); a name ending with "/" is a folder entry. Returns success.
inline bool writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries,
                     bool store = false) {
  int err = 0;
  zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  std::vector<QByteArray> keep;
  keep.reserve(entries.size());
  for (const auto& [name, data] : entries) {
    const QByteArray n = name.toUtf8();
    if (name.endsWith('/')) {
      if (zip_dir_add(z, n.left(n.size() - 1).constData(), ZIP_FL_ENC_UTF_8) < 0) return false;
      continue;
    }
    keep.push_back(data);
    zip_source_t* src = zip_source_buffer(z, keep.back().constData(), keep.back().size(), 0);
    const zip_int64_t idx = zip_file_add(z, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
    if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  return zip_close(z) == 0;
}

}  // namespace ziptest
