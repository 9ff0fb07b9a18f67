// The shapefile side of the overlays on any bytes: the first byte picks the input (a ".prj" text,
// a location CSV, or ".shp" / ".dbf" bytes beside fixed companions), the rest is its content.
// Loaded shapefiles are converted, so the ring classification runs on whatever was read, and
// painted as the map paints them.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "OverlayPaint.h"
#include "geodata/CsvLocationLoader.h"
#include "geodata/ShapeFileLoader.h"
#include "geodata/ShapeFileUtils.h"

namespace {

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// A valid companion (index, table or geometry) so each fuzzed file meets a well-formed partner:
// copies of fuzz/companions, read once.
const std::string& companion(const char* extension) {
  static std::string shp, shx, dbf;
  std::string& bytes = extension[1] == 's' ? (extension[2] == 'h' && extension[3] == 'p' ? shp : shx) : dbf;
  if (bytes.empty()) {
    const std::string path = std::string(PENDROVA_FUZZ_SEED_DIR) + "/polygons" + extension;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      std::fclose(f);
    }
  }
  return bytes;
}

void convert(const std::string& shp) {
  try {
    auto file = ShapeFileLoader::load(shp);
    fuzzsupport::paintOverlay(*ShapeFileUtils::CreateGeometryFile(file.get()));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  const std::string dir = fuzzsupport::tempDir();
  const std::string base = dir + "/input";
  switch (kind) {
    case 0: {  // projection file
      const std::string prj = fuzzsupport::writeInput(data, size, ".prj");
      try {
        ShapeFileLoader::loadPRJ(prj);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
      }
      break;
    }
    case 1: {  // location CSV
      const std::string csv = fuzzsupport::writeInput(data, size, ".csv");
      try {
        auto file = CsvLocationLoader().load(csv);
        fuzzsupport::paintOverlay(*ShapeFileUtils::CreateGeometryFile(file.get()));
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
      }
      break;
    }
    default: {  // .shp or .dbf bytes with the other files valid
      const bool shpBytes = kind == 2;
      for (const char* ext : {".shp", ".shx", ".dbf"}) {
        const std::string& c = companion(ext);
        writeFile(base + ext, reinterpret_cast<const uint8_t*>(c.data()), c.size());
      }
      writeFile(base + (shpBytes ? ".shp" : ".dbf"), data, size);
      convert(base + ".shp");
      for (const char* ext : {".shp", ".shx", ".dbf"}) std::remove((base + ext).c_str());
      break;
    }
  }
  return 0;
}
