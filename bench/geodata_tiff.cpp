// Reading the samples of a 10,000 x 10,000 Float32 GeoTIFF (400 MB, written here in strips of
// 16 rows, little- and big-endian) from the page cache; loading a 3601 x 3601 elevation tile
// and making its grey image; resampling such a tile to web Mercator.
#include "geodata/EnvDataTileAsterDEM.h"
#include "geodata/Reprojection.h"
#include "geodata/tinytiffreader.h"

#include "../tests/geodata/AsterTileWriter.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The image is 10,000 samples square, written in strips of 16 rows.
constexpr uint32_t kSide = 10000;
constexpr uint32_t kRows = 16;

// Writes the n low bytes of v, most significant first when big and least significant first
// otherwise. For example, put(42, 2, big) writes 0x00 0x2A.
void put(std::vector<unsigned char>& out, uint64_t v, int n, bool big) {
  for (int i = 0; i < n; ++i) out.push_back((unsigned char)(v >> (big ? 8 * (n - 1 - i) : 8 * i)));
}

std::string writeTiff(const QString& dir, bool big) {
  const std::string path = (dir + (big ? "/big.tif" : "/little.tif")).toStdString();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  // (10,000 + 15) / 16 = 625 strips. The last one starts at row 9,984 and holds a full 16 rows.
  const uint32_t strips = (kSide + kRows - 1) / kRows;
  const uint64_t dataStart = 8;
  const uint64_t dataBytes = uint64_t(kSide) * kSide * 4;
  std::vector<unsigned char> header;
  header.push_back(big ? 'M' : 'I');
  header.push_back(big ? 'M' : 'I');
  put(header, 42, 2, big);
  // The directory offset is 8 + 400,000,000 = 400,000,008, which still fits the four bytes given
  // to it.
  put(header, dataStart + dataBytes, 4, big);  // the directory follows the samples
  std::fwrite(header.data(), 1, header.size(), f);
  std::vector<unsigned char> row;
  row.reserve(kSide * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    row.clear();
    for (uint32_t x = 0; x < kSide; ++x) {
      // Sample (x, y) holds x * 0.5 - y; for example, (4, 1) gives 1.0. Its bytes are written in
      // the chosen order.
      const float v = float(x) * 0.5f - float(y);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      put(row, bits, 4, big);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  const uint64_t dirAt = dataStart + dataBytes;
  const uint16_t n = 7;
  // The offset array starts after the directory: its 2-byte count, 7 entries of 12 bytes and the
  // 4-byte next-directory offset, 90 bytes in all.
  const uint64_t arrays = dirAt + 2 + 12 * n + 4;
  std::vector<unsigned char> d;
  put(d, n, 2, big);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put(d, tag, 2, big);
    put(d, type, 2, big);
    put(d, count, 4, big);
    // Values of type 3 with a count of 1 take 2 bytes plus 2 zero bytes; every other value is
    // written in 4 bytes.
    if (type == 3 && count == 1) {
      put(d, value, 2, big);
      put(d, 0, 2, big);
    } else {
      put(d, value, 4, big);
    }
  };
  entry(256, 4, 1, kSide);
  entry(257, 4, 1, kSide);
  entry(258, 3, 1, 32);
  // The two entries with count strips point at the arrays written after the directory: offsets at
  // arrays and byte counts 4 * strips bytes later.
  entry(273, 4, strips, uint32_t(arrays));
  entry(278, 4, 1, kRows);
  entry(279, 4, strips, uint32_t(arrays + 4 * strips));
  entry(339, 3, 1, 3);
  put(d, 0, 4, big);
  // Strip s starts at 8 + s * 640,000, because each strip is 16 rows of 10,000 four-byte samples.
  for (uint32_t s = 0; s < strips; ++s) put(d, dataStart + uint64_t(s) * kRows * kSide * 4, 4, big);
  for (uint32_t s = 0; s < strips; ++s) put(d, uint64_t(std::min(kRows, kSide - s * kRows)) * kSide * 4, 4, big);
  std::fwrite(d.data(), 1, d.size(), f);
  std::fclose(f);
  return path;
}

void BM_ReadFloat32GeoTiff(benchmark::State& state) {
  const bool big = state.range(0) != 0;
  QTemporaryDir dir;
  const std::string path = writeTiff(dir.path(), big);
  // The 400 MB buffer is allocated once and filled again by every read.
  std::vector<float> buffer(size_t(kSide) * kSide);
  for (auto _ : state) {
    TinyTIFFReaderFile* tiff = TinyTIFFReader_open(path.c_str());
    if (!tiff || !TinyTIFFReader_getSampleData(tiff, buffer.data(), 0)) state.SkipWithError("read failed");
    TinyTIFFReader_close(tiff);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Each iteration counts 100,000,000 samples of 4 bytes.
  state.SetBytesProcessed(state.iterations() * int64_t(buffer.size() * 4));
  state.SetLabel(big ? "big-endian" : "little-endian");
}
BENCHMARK(BM_ReadFloat32GeoTiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadAsterTileGreyImage(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + "/aster.tif").toStdString();
  tifftest::AsterTileSpec spec;
  // Elevations cycle from -5 to 2,994.
  spec.value = [](uint32_t c, uint32_t r) { return int((c * 7 + r * 13) % 3000) - 5; };
  if (!tifftest::writeBytes(path, tifftest::asterTile(spec))) state.SkipWithError("write failed");
  for (auto _ : state) {
    const std::unique_ptr<QImage> image = AsterLoaderQImage::load(path);
    // The run is marked failed unless the image comes back 3,601 pixels wide.
    if (image->width() != 3601) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image->constBits());
  }
}
BENCHMARK(BM_LoadAsterTileGreyImage)->Unit(benchmark::kMillisecond);

// "Add GeoTiff" on an elevation tile: its grey image resampled to web Mercator.
void BM_ReprojectAsterTile(benchmark::State& state) {
  QImage grey(3601, 3601, QImage::Format_Grayscale8);
  // Each scan line is filled with y % 256, so the image is a stack of grey bands.
  for (int y = 0; y < grey.height(); ++y) std::memset(grey.scanLine(y), y % 256, size_t(grey.width()));
  Corners corners;
  // The corners span one degree, from longitude 8 to 9 and latitude 47 to 48.
  corners.ul = {8, 48};
  corners.ll = {8, 47};
  corners.ur = {9, 48};
  corners.lr = {9, 47};
  for (auto _ : state) {
    const auto result = Reprojection::reproject(4326, corners, &grey, 3857);
    if (result->image->height() != 3601) state.SkipWithError("reprojection failed");
    benchmark::DoNotOptimize(result->image->constBits());
  }
}
BENCHMARK(BM_ReprojectAsterTile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
