// A cloud scene's part list ("list.json") on any bytes: parsed as the download reads it, then
// every entry and the summed sizes read as the disk-space check and the part download use them.
// Long lists fit an input of a few bytes too: an input that begins with '#' is a count (two
// bytes, little-endian; at most 4,096 and about a megabyte of list) and one element whose every
// '@' becomes the element's number, the list being that element repeated.
#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <cstdint>

#include "FuzzSupport.h"
#include "projects/RemoteJsonListing.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

namespace {
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "fuzz_part_list";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

QByteArray listOf(const uint8_t* data, size_t size) {
  if (size < 3 || data[0] != '#') return QByteArray(reinterpret_cast<const char*>(data), int(size));
  const QByteArray element(reinterpret_cast<const char*>(data + 3), int(size - 3));
  // Lists of up to 4,096 elements and about a megabyte keep each run short.
  const int count = std::min({int(data[1]) | int(data[2]) << 8, 4096, (1 << 20) / (element.size() + 1)});
  QByteArray list = "[";
  for (int i = 0; i < count; ++i) {
    if (i) list += ',';
    list += QByteArray(element).replace('@', QByteArray::number(i));
  }
  return list + "]";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  application();
  static RemoteJsonListing listing(QUrl(QStringLiteral("http://127.0.0.1:9/list.json")));
  const QByteArray body = listOf(data, size);
  if (listing.parseJsonListing(body)) {
    // The disk-space check adds both sums: an accepted list never wraps them around.
    qint64 both = 0;
    if (__builtin_add_overflow(listing.combinedResourceSize(), listing.combinedResourceSizeExtracted(), &both) ||
        listing.combinedResourceSize() < 0 || listing.combinedResourceSizeExtracted() < 0)
      std::abort();
    volatile qint64 sink = both;
    for (int i = 0; i < listing.getNumberOfResources(); ++i) {
      const RemoteResource r = listing.getResource(i);
      // Accepted names become files in the scene folder.
      if (!RemoteJsonListing::isAcceptablePartName(r.fileName()) || r.getSize() < 0 || r.getSizeExtracted() < 0)
        std::abort();
      sink = sink + r.getSize();
    }
    (void)sink;
  }
  return 0;
}
