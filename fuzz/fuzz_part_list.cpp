// A cloud scene's part list ("list.json") on any bytes: parsed as the download reads it, then
// every entry and the summed sizes read as the disk-space check and the part download use them.
#include <QCoreApplication>
#include <QUrl>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  application();
  static RemoteJsonListing listing(QUrl(QStringLiteral("http://127.0.0.1:9/list.json")));
  const QByteArray body(reinterpret_cast<const char*>(data), int(size));
  if (listing.parseJsonListing(body)) {
    volatile qint64 sink = listing.combinedResourceSize() + listing.combinedResourceSizeExtracted();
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
