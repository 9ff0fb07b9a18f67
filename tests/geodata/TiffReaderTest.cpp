// The TIFF and GeoTIFF readers: GDAL-made fixtures against the ASCII grids and gdalinfo, the
// reader's cases, and malformed files from a writer of our own (cyclic chains, cut-off arrays,
// huge counts, missing tags, strips outside the file).
#include "geodata/GeoTiffMetadataReader.h"
#include "geodata/tinytiffreader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "GeodataTestSupport.h"
#include "TiffTestWriter.h"

namespace {

using tifftest::Entry;
using tifftest::Writer;

// Deleter for the handle, so each test closes its reader on every exit path, including an early
// ASSERT return; unique_ptr never calls it for a null handle left by a failed open.
struct Closer {
  void operator()(TinyTIFFReaderFile* t) const { TinyTIFFReader_close(t); }
};
using Tiff = std::unique_ptr<TinyTIFFReaderFile, Closer>;

// Each test gets its own temporary directory, and the files written with these helpers live there
// until the test ends.
class TiffFiles : public ::testing::Test {
 protected:
  // Returns the written file's path as a std::string, the form both readers take.
  std::string write(const std::vector<uint8_t>& bytes, const QString& name = "t.tif") {
    return geodatatest::writeFile(dir_, name, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
  }
  // Writes the bytes and opens them in one step; a refused file gives an empty Tiff, which the
  // tests use as false.
  Tiff open(const std::vector<uint8_t>& bytes) { return Tiff(TinyTIFFReader_open(write(bytes).c_str())); }
  QTemporaryDir dir_;
};

// Reads an ASCII grid fixture into its value tokens in file order, one string per cell. Parsing is
// left to the caller so each one can use the right type. An unreadable file gives an empty list,
// and the size check against 35 then fails.
std::vector<std::string> gridValues(const QString& name) {
  QFile f(geodatatest::fixture(name));
  std::vector<std::string> values;
  if (!f.open(QIODevice::ReadOnly)) return values;
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  for (int i = 5; i < lines.size(); ++i)
    for (const QString& v : lines[i].split(' ', Qt::SkipEmptyParts)) values.push_back(v.toStdString());
  return values;
}

// Loads the gdalinfo JSON kept beside the fixture. A missing or bad file gives an empty object, so
// later lookups yield 0 or empty strings and the expectations fail instead of crashing.
QJsonObject gdalinfo(const QString& tif) {
  QFile f(geodatatest::fixture(tif + ".gdalinfo.json"));
  return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// Expectations for one fixture: the grid it must match, its bit depth, and how its raw samples are
// read (float, signed or unsigned 16-bit).
struct Fixture {
  const char* file;
  const char* grid;
  int bits;
  bool isFloat;
  bool isSigned;
};

// Each fixture is checked twice: its pixels are compared with the grid through TinyTIFF, and its
// size, corners and GeoKeys are compared with gdalinfo through GeoTiffMetadataReader.
TEST_F(TiffFiles, GdalFixturesMatchTheGridsAndGdalinfo) {
  const Fixture fixtures[] = {
      {"int16-3857.tif", "grid-int.asc", 16, false, true},
      {"uint16-3857-big.tif", "grid-int.asc", 16, false, false},
      {"float32-4326.tif", "grid-float.asc", 32, true, false},
      {"float32-4326-big.tif", "grid-float.asc", 32, true, false},
      {"int16-3857-point.tif", "grid-int.asc", 16, false, true},
      {"float32-4326-southup.tif", "grid-float.asc", 32, true, false},
  };
  for (const Fixture& fx : fixtures) {
    SCOPED_TRACE(fx.file);
    const std::string path = geodatatest::fixture(fx.file).toStdString();
    Tiff tiff(TinyTIFFReader_open(path.c_str()));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(TinyTIFFReader_countFrames(tiff.get()), 1u);
    const std::vector<std::string> grid = gridValues(fx.grid);
    ASSERT_EQ(grid.size(), 35u);
    ASSERT_EQ(TinyTIFFReader_getWidth(tiff.get()), 7u);
    ASSERT_EQ(TinyTIFFReader_getHeight(tiff.get()), 5u);
    EXPECT_EQ(TinyTIFFReader_getBitsPerSample(tiff.get(), 0), fx.bits);
    // 35 words hold 35 floats or, in their first 70 bytes, 35 16-bit samples. The fill pattern
    // makes any sample the reader did not write show up as a mismatch.
    std::vector<uint32_t> buffer(35, 0xdeadbeef);
    ASSERT_EQ(TinyTIFFReader_getSampleData(tiff.get(), buffer.data(), 0), 1) << TinyTIFFReader_getLastError(tiff.get());
    for (size_t i = 0; i < grid.size(); ++i) {
      if (fx.isFloat) {
        float got;
        // Float i is at byte 4*i. memcpy reads it without breaking aliasing rules.
        std::memcpy(&got, reinterpret_cast<const char*>(buffer.data()) + 4 * i, 4);
        const float want = std::strtof(grid[i].c_str(), nullptr);
        // Bit patterns are compared, not values, so a float that differs only in its last bit or
        // in its sign is still caught.
        EXPECT_EQ(std::memcmp(&got, &want, 4), 0) << i << ": " << got << " vs " << grid[i];
      } else {
        uint16_t raw;
        // 16-bit samples are packed at byte 2*i. For signed files the raw word is read back as
        // int16, so 65535 becomes -1.
        std::memcpy(&raw, reinterpret_cast<const char*>(buffer.data()) + 2 * i, 2);
        const long want = std::strtol(grid[i].c_str(), nullptr, 10);
        EXPECT_EQ(fx.isSigned ? long(int16_t(raw)) : long(raw), want) << i;
      }
    }

    const QJsonObject info = gdalinfo(fx.file);
    const GeoTiffMetadataReader meta(path);
    // gdalinfo reports size as [width, height].
    EXPECT_EQ(meta.width, uint32_t(info["size"].toArray()[0].toInt()));
    EXPECT_EQ(meta.height, uint32_t(info["size"].toArray()[1].toInt()));
    const QJsonObject corners = info["cornerCoordinates"].toObject();
    const auto expectCorner = [&](const char* name, double x, double y) {
      EXPECT_NEAR(x, corners[name].toArray()[0].toDouble(), 1e-9) << name;
      EXPECT_NEAR(y, corners[name].toArray()[1].toDouble(), 1e-9) << name;
    };
    // The reader's origin is the upper-left corner.
    expectCorner("upperLeft", meta.originX, meta.originY);
    expectCorner("lowerLeft", meta.lowerLeftX, meta.lowerLeftY);
    expectCorner("upperRight", meta.upperRightX, meta.upperRightY);
    expectCorner("lowerRight", meta.lowerRightX, meta.lowerRightY);
    const QString wkt = info["coordinateSystem"].toObject()["wkt"].toString();
    // Takes the number from the trailing ID["EPSG",n]] that closes the WKT, which is the ID of the
    // outermost CRS.
    const auto ids = QRegularExpression("ID\\[\"EPSG\",(\\d+)\\]\\]$").match(wkt.trimmed());
    ASSERT_TRUE(ids.hasMatch());
    const int epsg = ids.captured(1).toInt();
    // A projected CRS must give model type 1 and the projected-CS key. Anything else is treated as
    // geographic: model type 2 and the geographic-type key.
    if (wkt.startsWith("PROJCRS")) {
      EXPECT_EQ(meta.getGtModelTypeGeoKey(), 1);
      EXPECT_EQ(meta.getProjectedCsTypeGeoKey(), epsg);
    } else {
      EXPECT_EQ(meta.getGtModelTypeGeoKey(), 2);
      EXPECT_EQ(meta.getGeographicTypeGeoKey(), epsg);
    }
    // AREA_OR_POINT sits in the default metadata domain, whose key is the empty string. Point maps
    // to raster type 2 and everything else to 1.
    const bool point = info["metadata"].toObject()[""].toObject()["AREA_OR_POINT"].toString() == "Point";
    EXPECT_EQ(meta.getGtRasterTypeGeoKey(), point ? 2 : 1);
  }
}

// A one-frame image with GeoTIFF tags: pixel scale (10, 10), tiepoint (1000, 3000), 100 x 200.
std::vector<uint8_t> geoImage(bool big, uint16_t rasterType) {
  // Only metadata is written, with no strips. The GeoKey directory has the header {1, 1, 0, 2},
  // which announces two keys: 1024 (GTModelType) = 1 and 1025 (GTRasterType) = rasterType.
  Writer w(big);
  std::vector<Entry> e = {w.longs(256, {100}), w.longs(257, {200}), w.shorts(258, {8}),
                          w.doubles(33550, {10, 10, 0}), w.doubles(33922, {0, 0, 0, 1000, 3000, 0}),
                          w.shorts(34735, {1, 1, 0, 2, 1024, 0, 1, 1, 1025, 0, 1, rasterType})};
  w.setFirst(w.directory(e));
  return w.bytes();
}

// Worked example for area pixels: the tiepoint (1000, 3000) is the upper-left corner, so right x =
// 1000 + 100 * 10 = 2000 and bottom y = 3000 - 200 * 10 = 1000.
TEST_F(TiffFiles, CornersOfTiepointFiles) {
  for (bool big : {false, true}) {
    const GeoTiffMetadataReader area(write(geoImage(big, 1)));
    EXPECT_EQ(area.upperRightX, 2000);
    EXPECT_EQ(area.upperRightY, 3000);
    EXPECT_EQ(area.lowerLeftX, 1000);
    EXPECT_EQ(area.lowerLeftY, 1000);
    EXPECT_EQ(area.lowerRightX, 2000);
    EXPECT_EQ(area.lowerRightY, 1000);
    EXPECT_EQ(area.getGtModelTypeGeoKey(), 1);
    // For point pixels the tiepoint is a pixel centre, so the corners move out by half a pixel:
    // 1000 - 5 = 995 and 3000 + 5 = 3005.
    const GeoTiffMetadataReader point(write(geoImage(big, 2)));
    EXPECT_EQ(point.originX, 995);
    EXPECT_EQ(point.originY, 3005);
    EXPECT_EQ(point.lowerRightX, 1995);
    EXPECT_EQ(point.lowerRightY, 1005);
  }
  // A missing file does not throw. It leaves width and model type at 0.
  const GeoTiffMetadataReader missing((dir_.path() + "/none.tif").toStdString());
  EXPECT_EQ(missing.width, 0u);
  EXPECT_EQ(missing.getGtModelTypeGeoKey(), 0);

  Tiff tiff = open(geoImage(false, 2));
  ASSERT_TRUE(tiff);
  EXPECT_EQ(TinyTIFFReader_getRasterTypeCode(tiff.get()), 2);
  // Selector 1 returns tiepoint values, 1000 being the fourth. Indices past the end, negative
  // indices and selector 4 all yield 0.0.
  EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 1, 3), 1000.0);
  EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 1, 6), 0.0);
  EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 1, -1), 0.0);
  EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 4, 0), 0.0);
}

// The 4x4 ModelTransformation is row-major: m[0] and m[5] are the scales and m[3] and m[7] the
// translation. The X pixel scale is zero and the tiepoint is (1, 2), so the expected values can
// only come from the matrix.
TEST_F(TiffFiles, TransformationMatrixAndZeroScale) {
  Writer w;
  std::vector<double> m(16, 0.0);
  m[0] = 10;
  m[5] = -10;
  m[3] = 500;
  m[7] = 900;
  std::vector<Entry> e = {w.longs(256, {4}), w.longs(257, {3}), w.doubles(33550, {0, 10, 0}),
                          w.doubles(33922, {0, 0, 0, 1, 2, 0}), w.doubles(34264, m)};
  w.setFirst(w.directory(e));
  const GeoTiffMetadataReader meta(write(w.bytes()));
  // The pixel size is taken as a magnitude, so -10 gives 10. The raw matrix keeps the sign, which
  // the last check confirms.
  EXPECT_EQ(meta.pixelSizeX, 10);
  EXPECT_EQ(meta.pixelSizeY, 10);
  EXPECT_EQ(meta.originX, 500);
  EXPECT_EQ(meta.originY, 900);
  // Bottom y = 900 - 3 rows * 10 = 870.
  EXPECT_EQ(meta.lowerRightY, 870);
  EXPECT_EQ(meta.getTransformationTagMatrix()[5], -10);
}

TEST_F(TiffFiles, OpenRefusesNonTiffs) {
  // In order, the inputs are a bad byte-order mark, BigTIFF magic 43, a header cut off before its
  // first offset, and an empty file.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0},
                                            std::vector<uint8_t>{'I', 'I', 43, 0, 8, 0, 0, 0},
                                            std::vector<uint8_t>{'M', 'M', 42, 0}, std::vector<uint8_t>{}}) {
    EXPECT_FALSE(open(bytes));
  }
  EXPECT_FALSE(TinyTIFFReader_open((dir_.path() + "/missing.tif").toUtf8().constData()));
  // A null handle counts as an error, has no message and has zero frames.
  EXPECT_EQ(TinyTIFFReader_wasError(nullptr), 1);
  EXPECT_EQ(TinyTIFFReader_getLastError(nullptr), nullptr);
  EXPECT_EQ(TinyTIFFReader_countFrames(nullptr), 0u);
}

TEST_F(TiffFiles, NoFirstDirectory) {
  // The header is valid but its first directory offset is 0. The file opens, but it reports the
  // error and has no frame.
  Tiff tiff = open({'I', 'I', 42, 0, 0, 0, 0, 0, 1, 2, 3});
  ASSERT_TRUE(tiff);
  EXPECT_EQ(TinyTIFFReader_wasError(tiff.get()), 1);
  EXPECT_STREQ(TinyTIFFReader_getLastError(tiff.get()), "no more images in TIF file");
  EXPECT_EQ(TinyTIFFReader_getWidth(tiff.get()), 0u);
  EXPECT_EQ(TinyTIFFReader_hasNext(tiff.get()), 0);
}

// An 8-bit image of w x h with the given strips (rows per strip) and extra entries.
std::vector<uint8_t> stripImage(Writer& w, uint32_t width, uint32_t height, uint32_t rows, std::vector<Entry> extra,
                                bool withRowsPerStrip = true) {
  // Pixel values run 1, 2, 3… and wrap at 256. Each strip holds `rows` rows, and the last strip
  // can be shorter: a 5 x 4 image with rows = 3 gives strips of 15 and 5 bytes.
  std::vector<uint8_t> pixels(width * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i + 1);
  std::vector<uint32_t> offsets, counts;
  for (uint32_t r = 0; r < height; r += rows) {
    const uint32_t n = std::min(rows, height - r) * width;
    offsets.push_back(w.samples(std::vector<uint8_t>(pixels.begin() + r * width, pixels.begin() + r * width + n)));
    counts.push_back(n);
  }
  std::vector<Entry> e = {w.longs(256, {width}), w.longs(257, {height}), w.shorts(258, {8}), w.longs(273, offsets),
                          w.longs(279, counts)};
  if (withRowsPerStrip) e.push_back(w.longs(278, {rows}));
  e.insert(e.end(), extra.begin(), extra.end());
  w.setFirst(w.directory(e));
  return pixels;
}

// Without RowsPerStrip, the single strip covering all four rows must be read as one whole strip.
TEST_F(TiffFiles, StripsAndMissingRowsPerStrip) {
  for (bool withRows : {true, false}) {
    Writer w;
    const std::vector<uint8_t> pixels = stripImage(w, 5, 4, withRows ? 1 : 4, {}, withRows);
    Tiff tiff = open(w.bytes());
    ASSERT_TRUE(tiff);
    std::vector<uint8_t> buffer(20, 0);
    ASSERT_EQ(TinyTIFFReader_getSampleData(tiff.get(), buffer.data(), 0), 1) << TinyTIFFReader_getLastError(tiff.get());
    EXPECT_EQ(buffer, pixels);
  }
}

// Each case breaks exactly one requirement, so the message shows which check refused the read.
TEST_F(TiffFiles, SampleReadRefusals) {
  struct Case {
    const char* name;
    std::vector<uint16_t> bits;  // empty: no BitsPerSample tag
    uint16_t compression, samples, planar;
    const char* error;
  };
  const Case cases[] = {
      {"compressed", {8}, 5, 1, 2, "the compression of the file is not supported by this library"},
      {"chunky rgb", {8, 8, 8}, 1, 3, 1, "only planar TIFF files are supported by this library"},
      {"no bit depth", {}, 1, 1, 2, "this library only support 8,16 and 32 bits per sample"},
      {"12 bits", {12}, 1, 1, 2, "this library only support 8,16 and 32 bits per sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writer w;
    // Every case has one 4-byte strip at offset 8 (tags 273 and 279), so the refusal comes from
    // tags 259, 277, 284 or 258, never from a missing strip.
    std::vector<Entry> e = {w.longs(256, {2}), w.longs(257, {2}), w.shorts(259, {c.compression}),
                            w.shorts(277, {c.samples}), w.shorts(284, {c.planar}), w.longs(273, {8}), w.longs(279, {4})};
    if (!c.bits.empty()) e.push_back(w.shorts(258, c.bits));
    w.setFirst(w.directory(e));
    Tiff tiff = open(w.bytes());
    ASSERT_TRUE(tiff);
    std::vector<uint8_t> buffer(64, 0);
    EXPECT_EQ(TinyTIFFReader_getSampleData(tiff.get(), buffer.data(), 0), 0);
    EXPECT_STREQ(TinyTIFFReader_getLastError(tiff.get()), c.error);
  }
  // Three planes without PlanarConfiguration pass the planar test (separate planes by default).
  Writer w;
  // Tags 324 and 325 give tile offsets and counts instead of strips. Three 16-bit samples with no
  // PlanarConfiguration get past the planar check and reach the tile path, which refuses 16-bit
  // tiles with the message below.
  w.setFirst(w.directory({w.longs(256, {2}), w.longs(257, {1}), w.shorts(277, {3}), w.shorts(258, {16, 16, 16}),
                          w.longs(324, {8}), w.longs(325, {4})}));
  Tiff tiled = open(w.bytes());
  std::vector<uint8_t> buffer(64, 0);
  EXPECT_EQ(TinyTIFFReader_getSampleData(tiled.get(), buffer.data(), 2), 0);
  EXPECT_STREQ(TinyTIFFReader_getLastError(tiled.get()), "TODO: 16-bit tiles");
  EXPECT_EQ(TinyTIFFReader_getBitsPerSample(tiled.get(), 3), 0);  // beyond the samples

  Writer none;
  // With neither strips nor tiles, the reader does not recognise the layout.
  none.setFirst(none.directory({none.longs(256, {2}), none.longs(257, {1}), none.shorts(258, {8})}));
  Tiff bare = open(none.bytes());
  EXPECT_EQ(TinyTIFFReader_getSampleData(bare.get(), buffer.data(), 0), 0);
  EXPECT_STREQ(TinyTIFFReader_getLastError(bare.get()), "TIFF format not recognized");

  Writer empty;
  // A width of 0 is refused before any strip is looked at.
  empty.setFirst(empty.directory({empty.longs(256, {0}), empty.longs(257, {1}), empty.shorts(258, {8})}));
  Tiff zero = open(empty.bytes());
  EXPECT_EQ(TinyTIFFReader_getSampleData(zero.get(), buffer.data(), 0), 0);
  EXPECT_STREQ(TinyTIFFReader_getLastError(zero.get()), "the current frame does not contain images");
}

TEST_F(TiffFiles, StripsOutsideTheFileFail) {
  // Offsets far beyond the end (the second would wrap a 32-bit sum) and a count one byte too long.
  struct Case {
    uint32_t offset;
    uint32_t count;
  };
  // The second case sums to 0x10 in 32 bits. The third uses the real data offset with a count set
  // below.
  for (const Case c : {Case{1u << 31, 8}, Case{0xfffffff0u, 0x20}, Case{8, 0}}) {
    Writer w;
    const uint32_t at = w.samples(std::vector<uint8_t>(8, 1));
    const uint32_t offset = c.count ? c.offset : at;
    // The directory has to be written before the file's size is known, so the count is patched
    // afterwards.
    const uint32_t count = c.count ? c.count : 0;  // patched below
    const std::vector<Entry> entries = {w.longs(256, {4}), w.longs(257, {2}), w.shorts(258, {8}), w.longs(273, {offset}),
                                        w.longs(279, {count})};
    const uint32_t dir = w.directory(entries);
    w.setFirst(dir);
    // The directory has a 2-byte entry count and then 12-byte entries in the given order. Entry 4
    // (279) keeps its value at +8. The count is set to the bytes left from `at` plus one.
    if (!c.count) w.patch32(dir + 2 + 12 * 4 + 8, uint32_t(w.size()) - at + 1);
    Tiff tiff = open(w.bytes());
    ASSERT_TRUE(tiff);
    std::vector<uint8_t> buffer(8, 0);
    EXPECT_EQ(TinyTIFFReader_getSampleData(tiff.get(), buffer.data(), 0), 0);
    EXPECT_STREQ(TinyTIFFReader_getLastError(tiff.get()), "strip 0 lies outside the TIFF file");
  }
}

// The image is 3 x 2 with one row per strip but has four 6-byte strips. Only the 6 image bytes may
// be filled, and the 10 guard bytes must stay 0xee.
TEST_F(TiffFiles, StripsOvershootingTheImageWriteNothingBeyondIt) {
  Writer w;
  const uint32_t a = w.samples(std::vector<uint8_t>(6, 7));
  const uint32_t b = w.samples(std::vector<uint8_t>(6, 9));
  w.setFirst(w.directory({w.longs(256, {3}), w.longs(257, {2}), w.shorts(258, {8}), w.longs(278, {1}),
                          w.longs(273, {a, b, a, b}), w.longs(279, {6, 6, 6, 6})}));
  Tiff tiff = open(w.bytes());
  std::vector<uint8_t> buffer(6 + 10, 0xee);
  ASSERT_EQ(TinyTIFFReader_getSampleData(tiff.get(), buffer.data(), 0), 1);
  EXPECT_EQ(buffer, (std::vector<uint8_t>{7, 7, 7, 9, 9, 9, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee}));
}

// Three strips of one 8-bit row each; the StripOffsets array is written last, cut by `cut` bytes.
std::vector<uint8_t> imageWithOffsetsAtTheEnd(size_t cut) {
  // The strip counts (three 1s) follow the pixels. StripOffsets starts at 0 and is pointed at the
  // file's tail once the directory exists. The zero-count ASCII entry comes before
  // SamplesPerPixel.
  Writer w;
  const uint32_t pixels = w.samples(std::vector<uint8_t>{5, 6, 7});
  const uint32_t counts = uint32_t(w.size());
  for (int i = 0; i < 3; ++i) w.append32(1);
  const std::vector<Entry> entries = {w.longs(256, {1}), w.longs(257, {3}), w.shorts(258, {8}), w.longs(278, {1}),
                                      Entry{279, tifftest::LONG, 3, counts, {}}, Entry{273, tifftest::LONG, 3, 0, {}},
                                      Entry{270, tifftest::ASCII, 0, 0, {}}, w.shorts(277, {1})};
  const uint32_t dir = w.directory(entries);
  w.setFirst(dir);
  // Entry 5 in the given order is 273. Its value is pointed at the current end, where the three
  // offsets are appended next.
  w.patch32(dir + 2 + 12 * 5 + 8, uint32_t(w.size()));
  for (uint32_t i = 0; i < 3; ++i) w.append32(pixels + i);
  // Trimming the tail cuts into the StripOffsets array, which is written last.
  w.bytes().resize(w.size() - cut);
  return w.bytes();
}

TEST_F(TiffFiles, ValueArraysAreReadOnlyInsideTheFile) {
  // A LONG array whose last byte is the file's last byte is read.
  Tiff whole = open(imageWithOffsetsAtTheEnd(0));
  ASSERT_TRUE(whole);
  std::vector<uint8_t> buffer(3, 0);
  ASSERT_EQ(TinyTIFFReader_getSampleData(whole.get(), buffer.data(), 0), 1) << TinyTIFFReader_getLastError(whole.get());
  EXPECT_EQ(buffer, (std::vector<uint8_t>{5, 6, 7}));
  // The entries after an ASCII entry with count 0 are read.
  EXPECT_EQ(TinyTIFFReader_getSamplesPerPixel(whole.get()), 1);

  // One byte short: the array is not read, so the frame has no strips.
  Tiff cut = open(imageWithOffsetsAtTheEnd(1));
  ASSERT_TRUE(cut);
  EXPECT_EQ(TinyTIFFReader_getSampleData(cut.get(), buffer.data(), 0), 0);
  EXPECT_STREQ(TinyTIFFReader_getLastError(cut.get()), "TIFF format not recognized");

  // DOUBLE arrays need 8 bytes a value; huge counts read nothing and allocate nothing.
  Writer w;
  // Entry 1 (33550) is pointed below at 20 bytes, fewer than the 24 its three doubles need. The
  // LONG and DOUBLE counts reach 2^32 bytes, which is 0 in 32-bit arithmetic, and the others are
  // near 2^32 values.
  const std::vector<Entry> entries = {w.longs(256, {7}), Entry{33550, tifftest::DOUBLE, 3, 0, {}},
                                      Entry{270, tifftest::ASCII, 0xffffffffu, 8, {}},
                                      Entry{279, tifftest::LONG, 0x40000000u, 8, {}},
                                      Entry{258, tifftest::SHORT, 0xffffffffu, 8, {}},
                                      Entry{33922, tifftest::DOUBLE, 0x20000000u, 8, {}}};
  const uint32_t dir = w.directory(entries);
  w.setFirst(dir);
  w.patch32(dir + 2 + 12 + 8, uint32_t(w.size()));
  w.appendDouble(10);
  w.appendDouble(20);
  w.append32(0);  // 20 of the 24 bytes
  Tiff tiff = open(w.bytes());
  ASSERT_TRUE(tiff);
  EXPECT_EQ(TinyTIFFReader_getWidth(tiff.get()), 7u);
  // The pixel scale needs 24 bytes and only 20 exist, so no value is read and the result is 0.0.
  EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 2, 0), 0.0);
  EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 1, 0), 0.0);
  EXPECT_EQ(TinyTIFFReader_getImageDescription(tiff.get()), "");
  EXPECT_EQ(TinyTIFFReader_getBitsPerSample(tiff.get(), 0), 0);
}

TEST_F(TiffFiles, CyclicAndLongChainsEnd) {
  Writer w;
  const std::vector<Entry> one = {w.longs(256, {1}), w.longs(257, {1})};
  // `a` and `b` point at each other and form a two-frame cycle.
  const uint32_t a = w.directory(one);
  const uint32_t b = w.directory(one, a);  // b -> a
  w.patch32(Writer::nextField(a, one.size()), b);  // a -> b
  w.setFirst(a);
  Tiff tiff = open(w.bytes());
  ASSERT_TRUE(tiff);
  // The frame count stops at the first directory it has already seen, so the cycle counts as two.
  EXPECT_EQ(TinyTIFFReader_countFrames(tiff.get()), 2u);
  int frames = 1;
  while (TinyTIFFReader_readNext(tiff.get())) ++frames;
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(TinyTIFFReader_getWidth(tiff.get()), 1u);  // the last frame stays current

  // A next offset inside the file but too close to its end for a directory ends the walk.
  Writer shortNext;
  const uint32_t first = shortNext.directory({shortNext.longs(256, {2})});
  shortNext.setFirst(first);
  // The next offset points 2 bytes before the end, too close for even an entry count and a next
  // offset.
  shortNext.patch32(Writer::nextField(first, 1), uint32_t(shortNext.size()) - 2);
  Tiff shortTiff = open(shortNext.bytes());
  ASSERT_TRUE(shortTiff);
  // The first readNext still returns 1 while it records the error. Only the following call returns
  // 0.
  EXPECT_EQ(TinyTIFFReader_readNext(shortTiff.get()), 1);
  EXPECT_STREQ(TinyTIFFReader_getLastError(shortTiff.get()), "no more images in TIF file");
  EXPECT_EQ(TinyTIFFReader_readNext(shortTiff.get()), 0);

  Writer self;
  // An empty directory whose next offset points to itself counts as one frame and gives no further
  // frame.
  const uint32_t s = self.directory({});
  self.patch32(Writer::nextField(s, 0), s);
  self.setFirst(s);
  Tiff selfTiff = open(self.bytes());
  EXPECT_EQ(TinyTIFFReader_countFrames(selfTiff.get()), 1u);
  EXPECT_EQ(TinyTIFFReader_readNext(selfTiff.get()), 0);
}

TEST_F(TiffFiles, BigEndianEqualsLittleEndian) {
  // Most of these values have two different bytes, 258 for example, so reading them in the wrong
  // byte order would change them.
  std::vector<uint16_t> values = {1, 258, 65535, 4660, 0, 22136};
  std::vector<std::vector<uint16_t>> results;
  for (bool big : {false, true}) {
    Writer w(big);
    const uint32_t at = w.samples(values);
    // The strip is 12 bytes, six 16-bit values. The double and ASCII tags also check byte order
    // outside the pixel data.
    w.setFirst(w.directory({w.longs(256, {3}), w.longs(257, {2}), w.shorts(258, {16}), w.longs(273, {at}), w.longs(279, {12}),
                            w.doubles(33550, {0.5, 0.25, 0}), w.ascii(270, "a description")}));
    Tiff tiff = open(w.bytes());
    ASSERT_TRUE(tiff);
    std::vector<uint16_t> buffer(6, 0);
    ASSERT_EQ(TinyTIFFReader_getSampleData(tiff.get(), buffer.data(), 0), 1);
    results.push_back(buffer);
    EXPECT_EQ(TinyTIFFReader_getDouble(tiff.get(), 2, 1), 0.25);
    EXPECT_EQ(TinyTIFFReader_getImageDescription(tiff.get()), "a description");
  }
  // Both byte orders must give the values back in host order.
  EXPECT_EQ(results[0], values);
  EXPECT_EQ(results[1], values);
}

}  // namespace
