#pragma once
// Writes small zip archives for the tests, with any entry names (unsafe ones included).
#include <QByteArray>
#include <QFile>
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

// Changes header fields of every entry, alike in its local and its central header (so that the
// archive still passes libzip's consistency check): flag bits added, the compression method,
// the stated unpacked size. A negative value leaves a field as it is.
struct HeaderPatch {
  int flagsOr = 0;
  int method = -1;
  qint64 unpackedSize = -1;
  QByteArray onlyEntry;  // empty: every entry
};

inline bool patchHeaders(const QString& path, const HeaderPatch& patch) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  QByteArray z = f.readAll();
  const auto put16 = [&z](int at, int v) {
    z[at] = char(v & 0xff);
    z[at + 1] = char((v >> 8) & 0xff);
  };
  const auto get16 = [&z](int at) { return int(uchar(z[at])) | int(uchar(z[at + 1])) << 8; };
  const auto apply = [&](int flagsAt, int methodAt, int sizeAt, int nameLengthAt, int nameAt) {
    if (!patch.onlyEntry.isEmpty() && z.mid(nameAt, get16(nameLengthAt)) != patch.onlyEntry) return;
    put16(flagsAt, get16(flagsAt) | patch.flagsOr);
    if (patch.method >= 0) put16(methodAt, patch.method);
    if (patch.unpackedSize >= 0) {
      put16(sizeAt, int(patch.unpackedSize & 0xffff));
      put16(sizeAt + 2, int((patch.unpackedSize >> 16) & 0xffff));
    }
  };
  int patched = 0;
  for (int at = 0; (at = z.indexOf(QByteArray("PK\x03\x04", 4), at)) >= 0; at += 4, ++patched) apply(at + 6, at + 8, at + 22, at + 26, at + 30);
  for (int at = 0; (at = z.indexOf(QByteArray("PK\x01\x02", 4), at)) >= 0; at += 4, ++patched) apply(at + 8, at + 10, at + 24, at + 28, at + 46);
  f.seek(0);
  return patched > 0 && f.write(z) == z.size();
}

}  // namespace ziptest
