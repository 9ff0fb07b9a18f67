/*
 * Loads ASTER elevation GeoTIFFs into a sample grid, draws them as grey images and answers point
 * queries for one tile. AsterTileData reads the single-channel 16-bit frame through the TinyTIFF
 * reader and remembers whether samples are signed and which value marks no data.
 * EnvDataTileAsterDEM pairs that grid with the GeoTIFF metadata, whose origin and lower-right
 * corner give its longitude and latitude box. A query maps the position linearly from that box to
 * a column and row. unusableReason and cellProblem let a caller reject a tile before it trusts the
 * tile's answers.
 */
#include "geodata/EnvDataTileAsterDEM.h"

#include "geodata/tinytiffreader.h"

#include <QDebug>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <stdexcept>

IEnvDataTile::~IEnvDataTile() = default;

namespace {

constexpr int32_t kAsterSide = AsterTileData::kSide;

// std::to_chars without a format gives the shortest text that reads back as the same double, which
// keeps edge positions in messages short. A failed conversion gives "?".
std::string shortest(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

struct CloseReader {
  void operator()(TinyTIFFReaderFile* f) const { TinyTIFFReader_close(f); }
};

}  // namespace

// GDAL writes the no-data value as decimal text ("-9999", "-9999.0").
bool AsterTileData::noDataSample(const std::string& text, bool isSigned, int32_t& value) {
  // Blanks are trimmed first, so an empty or all-blank text names no value.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t\r\n");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  double number = 0;
  const auto [stop, ec] = std::from_chars(begin, end, number);
  // The whole trimmed text must parse as one finite whole number: "-9999.0" passes as -9999, while
  // "-9999.5", "12abc" and "nan" fail.
  if (ec != std::errc() || stop != end || !std::isfinite(number) || number != std::floor(number)) return false;
  // The value must fit the sample kind: -32768..32767 when signed, 0..65535 when unsigned. So
  // -9999 is refused for an unsigned tile.
  const double low = isSigned ? -32768.0 : 0.0, high = isSigned ? 32767.0 : 65535.0;
  if (number < low || number > high) return false;
  value = int32_t(number);
  return true;
}

// loaded is set even when the file could not be opened, because loadGeoTIFF then returns quietly
// with an empty tile. Only a throw leaves no object.
AsterTileData::AsterTileData(const std::string& p) : path(p) {
  loadGeoTIFF(p);
  loaded = true;
}

void AsterTileData::loadGeoTIFF(const std::string& file) {
  // Every way out, a throw included, closes the reader.
  std::unique_ptr<TinyTIFFReaderFile, CloseReader> tiff(TinyTIFFReader_open(file.c_str()));
  // An unopenable file leaves width, height and samples at their empty defaults instead of
  // throwing. The two error checks below do the same.
  if (!tiff) {
    std::cerr << "    ERROR reading (not existent, not accessible or no TIFF file)" << std::endl;
    qWarning().noquote() << "elevation tile not readable:" << QString::fromStdString(file);
    return;
  }
  if (TinyTIFFReader_wasError(tiff.get())) {
    std::cerr << "   ERROR:" << TinyTIFFReader_getLastError(tiff.get()) << std::endl;
    return;
  }
  std::cerr << "    ImageDescription: " << TinyTIFFReader_getImageDescription(tiff.get()) << std::endl;
  std::cerr << "    frames: " << TinyTIFFReader_countFrames(tiff.get()) << std::endl;
  if (TinyTIFFReader_wasError(tiff.get())) {
    std::cerr << "   ERROR:" << TinyTIFFReader_getLastError(tiff.get()) << std::endl;
    return;
  }
  uint32_t frame = 0;
  // The loop runs over frames, but the check on samples throws for any frame after the first, so
  // only single-frame files load.
  do {
    width = int32_t(TinyTIFFReader_getWidth(tiff.get()));
    height = int32_t(TinyTIFFReader_getHeight(tiff.get()));
    // Both sides must equal kSide, which is 3601 x 3601 in the normal build.
    if (width != kAsterSide || height != kAsterSide)
      throw std::invalid_argument("expected GeoTIFF with size " + std::to_string(kAsterSide) + " x " +
                                  std::to_string(kAsterSide));
    const uint16_t count = TinyTIFFReader_getSamplesPerPixel(tiff.get());
    const uint16_t bits = TinyTIFFReader_getBitsPerSample(tiff.get(), 0);
    const uint16_t format = TinyTIFFReader_getSampleFormat(tiff.get());
    std::cerr << "    size of frame " << frame << ": " << width << "x" << height << std::endl;
    std::cerr << "    each pixel has " << count << " samples with " << bits << " bits each" << std::endl;
    // Format 1 is unsigned, 2 signed integer; 16-bit floats are no elevations.
    if (count != 1 || bits != 16 || (format != 1 && format != 2))
      throw std::invalid_argument("expected 16-bit grayscale GeoTiff");
    if (!samples.empty()) throw std::logic_error("there is already loaded data");
    // Samples are read into a local buffer, so samples stays empty when the read fails.
    std::vector<uint16_t> read(size_t(width) * size_t(height), 0);
    if (!TinyTIFFReader_getSampleData(tiff.get(), read.data(), 0)) {
      // Zeroed samples would pass for sea level everywhere: refuse the tile instead.
      const std::string reason = TinyTIFFReader_getLastError(tiff.get());
      std::cerr << "   ERROR:" << reason << std::endl;
      throw std::runtime_error("unsupported GeoTIFF encoding: " + reason);
    }
    samples = std::move(read);
    signedSamples = format == 2;
    // The no-data text is checked against the sample kind, so signedSamples must be set first.
    hasNoData = noDataSample(TinyTIFFReader_getGdalNoData(tiff.get()), signedSamples, noData);
    ++frame;
  } while (TinyTIFFReader_readNext(tiff.get()) == 1);
  std::cerr << "    read " << frame << " frames" << std::endl;
}

int32_t AsterTileData::getSample(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height || samples.empty())
    throw std::invalid_argument("pixel coordinate out of range");
  // at() reads the stored 16 bits as int16 when the tile is signed. So 0xFFFF gives -1 in a signed
  // tile and 65535 in an unsigned one.
  return at(size_t(y) * size_t(width) + size_t(x));
}

// The tile is loaded and dropped here; only its image is kept.
std::unique_ptr<QImage> AsterLoaderQImage::load(const std::string& path) {
  const AsterTileData tile(path);
  return std::make_unique<QImage>(toImage(tile));
}

QImage AsterLoaderQImage::toImage(const AsterTileData& tile) {
  if (tile.samples.empty()) return QImage();
  QImage image(tile.width, tile.height, QImage::Format_Grayscale8);
  if (image.isNull()) throw std::runtime_error("not enough memory for the elevation image");
  // The first pass finds the scale and the second maps the samples onto it.
  int32_t largest = 0;
  for (size_t i = 0; i < tile.samples.size(); ++i) largest = std::max(largest, tile.at(i));
  for (int y = 0; y < tile.height; ++y) {
    uchar* line = image.scanLine(y);
    const size_t row = size_t(y) * size_t(tile.width);
    for (int x = 0; x < tile.width; ++x) {
      // For example, with a largest sample of 4000, a sample of 2000 gives floor(127.5) = 127 and
      // 4000 gives 255.
      const int32_t s = tile.at(row + size_t(x));
      // 255 * s / largest, in floating point so the largest sample gives exactly 255.
      line[x] = s > 0 && largest > 0 ? uchar(std::floor(double(s) * 255.0 / double(largest))) : 0;
    }
  }
  return image;
}

// The origin is taken as the north-west corner. When the metadata reports no size, the box keeps
// its inverted max/min defaults. hasData is then false everywhere, and the area check in
// unusableReason fails.
EnvDataTileAsterDEM::EnvDataTileAsterDEM(const std::string& p) : path(p) {
  metadata = std::make_unique<GeoTiffMetadataReader>(p);
  if (metadata->width > 0 && metadata->height > 0) {
    lonMin = metadata->originX;
    latMin = metadata->lowerRightY;
    lonMax = metadata->lowerRightX;
    latMax = metadata->originY;
  }
  tileData = std::make_unique<AsterTileData>(p);
}

EnvDataTileAsterDEM::~EnvDataTileAsterDEM() = default;

// The unit is fixed, and the variable name is ignored here as in hasData and getData.
std::string EnvDataTileAsterDEM::getDataUnit(const std::string&) { return "m (amsl)"; }

// The edges are inclusive, so a position on the border shared by two tiles lies in both.
bool EnvDataTileAsterDEM::hasData(const std::string&, double lon, double lat) {
  return lonMin <= lon && lon <= lonMax && latMin <= lat && lat <= latMax;
}

double EnvDataTileAsterDEM::getData(const std::string&, double lon, double lat) {
  const AsterTileData& t = *tileData;
  // Truncated toward zero, so positions less than a sample outside the west or north edge
  // read the edge sample; a NaN or a degenerate box fails the range test.
  const double column = std::trunc((lon - lonMin) / (lonMax - lonMin) * t.width);
  // Rows count from the north edge, so latMax gives row 0. latMin gives row height, which the
  // range test rejects.
  const double row = std::trunc((1.0 - (lat - latMin) / (latMax - latMin)) * t.height);
  // -99999 covers a position outside the grid and an empty tile. It stays distinct from the NaN
  // returned for the no-data sample.
  if (!(column >= 0 && column < t.width && row >= 0 && row < t.height) || t.samples.empty()) return -99999;
  const int32_t sample = t.at(size_t(row) * size_t(t.width) + size_t(column));
  // The tile's own marker of a missing sample is no height.
  if (t.hasNoData && sample == t.noData) return std::numeric_limits<double>::quiet_NaN();
  return double(sample);
}

// The checks run in order: metadata read failure, no samples, georeference problem, then an empty
// or inverted box. The first one found is the reason.
std::string EnvDataTileAsterDEM::unusableReason() const {
  if (!metadata->readProblem.empty()) return "the file cannot be read as a GeoTIFF: " + metadata->readProblem;
  if (tileData->samples.empty()) return "the file holds no elevation samples";
  const std::string problem = metadata->georeferenceProblem();
  if (!problem.empty()) return "the tile's georeference cannot be used: " + problem;
  if (!(lonMax > lonMin && latMax > latMin)) return "the tile's georeference covers no area";
  return std::string();
}

std::string EnvDataTileAsterDEM::cellProblem(double west, double south) const {
  // GTModelTypeGeoKey 1 is projected and 2 is geographic. A value of 0 is accepted and left to the
  // edge test alone.
  const uint16_t model = metadata->getGtModelTypeGeoKey();
  if (model == 1)
    return "it is in a projected coordinate system (ProjectedCSTypeGeoKey " +
           std::to_string(metadata->getProjectedCsTypeGeoKey()) + "), not in geographic degrees";
  if (model != 0 && model != 2)
    return "its coordinate system (GTModelTypeGeoKey " + std::to_string(model) + ") is not geographic degrees";
  // A tile's samples name whole 1/3600 degrees, so its edges lie half a pixel outside the cell.
  const double pixel = 1.0 / double(kAsterSide - 1);
  const struct {
    const char* edge;
    double at, expected;
  } edges[] = {{"west", lonMin, west}, {"east", lonMax, west + 1}, {"south", latMin, south}, {"north", latMax, south + 1}};
  for (const auto& e : edges)
    if (!(std::fabs(e.at - e.expected) <= pixel))  // false for NaN
      return std::string("its ") + e.edge + " edge lies at " + shortest(e.at) + ", not within a pixel of " +
             shortest(e.expected) + " degrees";
  return std::string();
}

// Only the sample buffer counts, at 2 bytes per sample: 3601 x 3601 samples make 25,934,402 bytes.
size_t EnvDataTileAsterDEM::memoryBytes() const { return tileData->samples.size() * sizeof(uint16_t); }
