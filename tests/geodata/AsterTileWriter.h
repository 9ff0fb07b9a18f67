#pragma once
// ASTER-shaped elevation tiles for tests and benchmarks: a 1-degree GeoTIFF in EPSG:4326 whose
// samples are a given function of column and row, in one strip, optionally cut off, compressed
// or repeated as a second frame.
#include "TiffTestWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tifftest {

struct AsterTileSpec {
  uint32_t width = 3601;
  uint32_t height = 3601;
  uint16_t bits = 16;
  uint16_t sampleFormat = 2;  // 1 unsigned, 2 signed, 3 float
  uint16_t compression = 1;
  int frames = 1;
  bool withSamples = true;  // false: the strip lies beyond the end of the file
  double lon = 8, lat = 47;  // the south-west corner of the tile's degree
  uint16_t geographicType = 4326;
  // Not 0: the tile is in this projected system (GTModelTypeGeoKey 1), its tie point and pixel
  // size (tieX, tieY, stepX, stepY) in metres.
  uint16_t projectedType = 0;
  // Pixel size; 0 gives 1/3600 degree.
  double stepX = 0, stepY = 0;
  // The upper-left corner; NaN gives half a pixel outside the degree's north-west corner.
  double tieX = std::nan(""), tieY = std::nan("");
  std::string gdalNoData;  // the GDAL_NODATA tag's text; empty: no tag
  std::function<int(uint32_t, uint32_t)> value = [](uint32_t, uint32_t) { return 0; };
};

inline std::vector<uint8_t> asterTile(const AsterTileSpec& s) {
  Writer w;
  const uint32_t bytesPerSample = s.bits / 8;
  const uint32_t stripBytes = s.width * s.height * bytesPerSample;
  const uint32_t stripAt = 8;
  if (s.withSamples) {
    std::vector<uint8_t>& b = w.bytes();
    b.resize(size_t(stripAt) + stripBytes);
    uint8_t* out = b.data() + stripAt;
    for (uint32_t r = 0; r < s.height; ++r)
      for (uint32_t c = 0; c < s.width; ++c, out += bytesPerSample) {
        const int v = s.value(c, r);
        if (s.bits == 32) {
          const float f = float(v);
          std::memcpy(out, &f, 4);
        } else {
          const uint16_t u = uint16_t(v);  // two's complement for signed samples
          std::memcpy(out, &u, 2);
        }
      }
  }
  // Area pixels of 1/3600 degree, centred on whole 1/3600 degrees as ASTER's are.
  const double stepX = s.stepX != 0 ? s.stepX : 1.0 / 3600, stepY = s.stepY != 0 ? s.stepY : 1.0 / 3600;
  const double tieX = std::isnan(s.tieX) ? s.lon - stepX / 2 : s.tieX;
  const double tieY = std::isnan(s.tieY) ? s.lat + 1 + stepY / 2 : s.tieY;
  const std::vector<uint16_t> keys =
      s.projectedType != 0
          ? std::vector<uint16_t>{1, 1, 0, 3, 1024, 0, 1, 1, 1025, 0, 1, 1, 3072, 0, 1, s.projectedType}
          : std::vector<uint16_t>{1, 1, 0, 3, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, s.geographicType};
  std::vector<Entry> e = {w.longs(256, {s.width}),
                          w.longs(257, {s.height}),
                          w.shorts(258, {s.bits}),
                          w.shorts(259, {s.compression}),
                          w.shorts(262, {1}),
                          w.longs(273, {stripAt}),
                          w.shorts(277, {1}),
                          w.longs(278, {s.height}),
                          w.longs(279, {stripBytes}),
                          w.shorts(339, {s.sampleFormat}),
                          w.doubles(33550, {stepX, stepY, 0}),
                          w.doubles(33922, {0, 0, 0, tieX, tieY, 0}),
                          w.shorts(34735, keys)};
  if (!s.gdalNoData.empty()) e.push_back(w.ascii(42113, s.gdalNoData));
  std::vector<uint32_t> nextFields;
  uint32_t first = 0;
  for (int f = 0; f < s.frames; ++f) {
    const uint32_t at = w.directory(e);
    if (f == 0)
      first = at;
    else
      w.patch32(nextFields.back(), at);
    nextFields.push_back(uint32_t(Writer::nextField(at, e.size())));
  }
  w.setFirst(first);
  return w.bytes();
}

inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace tifftest
