// The overlay readers (KML with its network links, GeoJSON) on the same bytes, and what they read
// painted as the map paints it. A linked KML file lies beside the input, so links to it, to the
// input itself and to missing files all occur.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "OverlayPaint.h"
#include "geodata/GeoJsonReader.h"
#include "geodata/KmlReader.h"

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK

namespace {
void writeLinkedFile() {
  static const bool written = [] {
    const std::string path = fuzzsupport::tempDir() + "/linked.kml";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fputs("<kml><Document><Folder><Placemark><name>l</name><Point><coordinates>1,2,3</coordinates>"
               "</Point></Placemark><NetworkLink><Link><href>input.kml</href></Link></NetworkLink></Folder>"
               "</Document></kml>",
               f);
    if (std::fclose(f) != 0) std::abort();
    return true;
  }();
  (void)written;
}

void touch(const GeometryBuilder::GeometryFile& file) {
  volatile double sink = 0;
  for (const auto& folder : file.folders)
    for (const auto& placemark : folder->placemarks)
      for (const auto& geometry : placemark->geometries)
        if (const auto* p = dynamic_cast<const GeometryBuilder::Point*>(geometry.get())) sink = sink + p->x + p->y;
  (void)sink;
  fuzzsupport::paintOverlay(file);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeLinkedFile();
  const std::string path = fuzzsupport::writeInput(data, size, ".kml");
  try {
    touch(*KmlReader().read(path));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A refusal of the file is a correct answer.
  }
  try {
    touch(*GeoJsonReader().read(path));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  return 0;
}
