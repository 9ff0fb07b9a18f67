// An elevation tile's road past the TIFF reader, on any bytes: the tile built from the file
// (its size and sample checks, the GDAL no-data text, the georeference), the reasons a tile is
// refused, point queries at the input's positions, and a whole annotation run of a small track
// over the file as tile N47E008 (grouping by tile, the tile cache, unreadable tiles, the height
// above ground with the geoid).
//
// Input: one mode byte, then
//   mode other than 1: the rest is the tile file as it stands (its no-data reading is also
//   tried on the same bytes as text);
//   mode 1: the rest drives an ASTER-shaped tile (16-bit, one strip) written here: sample
//   format, frames, compression, the degree it lies in, the GDAL_NODATA text; the samples are
//   the file's own bytes (the file is sparse beyond them).
// The fuzz build reads tiles of AsterTileData::kSide (61) samples a side instead of 3601, so a
// run reads kilobytes rather than 26 MB and reaches thousands of inputs a minute.
// The remaining bytes give up to eight fix positions and heights (three doubles each).
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "geodata/EnvDataAnnotation.h"
#include "geodata/EnvDataTileAsterDEM.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/vocabulary.h"
#include "../tests/geodata/AsterTileWriter.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <class T>
  T take(T fallback) {
    if (size_ - at_ < sizeof(T)) return fallback;
    T v;
    std::memcpy(&v, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  std::string text(size_t most) {
    const size_t n = std::min<size_t>(take<uint8_t>(0) % (most + 1), size_ - at_);
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  size_t left() const { return size_ - at_; }
  const uint8_t* here() const { return data_ + at_; }
  void skip(size_t n) { at_ += std::min(n, left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t sparseSize) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
  if (sparseSize > bytes.size() && truncate(path.c_str(), off_t(sparseSize)) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reader in(data + 1, size - 1);
  const std::string folder = fuzzsupport::tempDir();
  const std::string path = folder + "/ASTGTMV003_N47E008_dem.tif";

  const bool structured = data[0] == 1;
  if (!structured) {
    const size_t fileBytes = std::min<size_t>(in.left(), 1 << 16);
    int32_t value = 0;
    const std::string text(reinterpret_cast<const char*>(in.here()), std::min<size_t>(fileBytes, 64));
    for (bool isSigned : {false, true})
      if (AsterTileData::noDataSample(text, isSigned, value) && (value < -32768 || value > 65535)) std::abort();
    writeFile(path, std::vector<uint8_t>(in.here(), in.here() + fileBytes), 0);
    in.skip(fileBytes);
  } else {
    tifftest::AsterTileSpec spec;
    spec.width = spec.height = uint32_t(AsterTileData::kSide);
    spec.stepX = spec.stepY = 1.0 / (AsterTileData::kSide - 1);
    spec.withSamples = false;  // the strip starts at byte 8 and runs over the sparse end
    spec.sampleFormat = uint16_t(in.take<uint8_t>(2) % 4);
    spec.frames = 1 + in.take<uint8_t>(0) % 2;
    spec.compression = in.take<uint8_t>(0) % 8 == 7 ? 5 : 1;
    spec.lon = in.take<double>(8);
    spec.lat = in.take<double>(47);
    spec.gdalNoData = in.text(24);
    const uint64_t stripEnd = 8 + uint64_t(spec.width) * spec.height * 2;
    const uint64_t cut = in.take<uint8_t>(0) % 16 == 15 ? stripEnd / 2 : stripEnd;  // sometimes cut off
    writeFile(path, tifftest::asterTile(spec), cut);
  }

  try {
    EnvDataTileAsterDEM tile(path);
    (void)tile.unusableReason();
    (void)tile.cellProblem(8, 47);
    Reader positions = in;
    for (int i = 0; i < 8 && positions.left() >= 16; ++i) {
      const double lon = positions.take<double>(0), lat = positions.take<double>(0);
      (void)tile.hasData("", lon, lat);
      (void)tile.getData("", lon, lat);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A refused tile is a correct answer.
  }

  std::vector<std::unique_ptr<GpsData>> fixes;
  std::vector<double> heights;
  for (int i = 0; i < 8 && in.left() >= 24; ++i) {
    const double lon = in.take<double>(0), lat = in.take<double>(0);
    heights.push_back(in.take<double>(0));
    fixes.push_back(std::make_unique<GpsData>(GpsData{int64_t(i) * 1000, lon, lat}));
  }
  // Always some fixes inside the tile, so the tile itself is read.
  for (int i = 0; i < 3; ++i) {
    fixes.push_back(std::make_unique<GpsData>(GpsData{int64_t(100 + i) * 1000, 8.25 + i * 0.25, 47.5}));
    heights.push_back(500);
  }
  EventSpace space(fixes, "A", "a.csv");
  space.addAuxiliaryData(vocabulary::height, std::vector<char>(heights.size(), 1), heights);
  EnvDataParameter parameter;
  parameter.variables_.push_back("ASTER DEM: Elevation (m amsl)");
  parameter.heightAboveEllipsoid_ = data[0] % 4 < 2 || heights.size() % 2 == 0;
  const auto result = EnvDataAnnotation(folder).annotate(&space, parameter);
  if (!result || result->attributeValues_.at(&vocabulary::envdataElevation2).size() != heights.size()) std::abort();
  return 0;
}
