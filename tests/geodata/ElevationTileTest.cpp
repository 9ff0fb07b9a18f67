// ASTER elevation tiles written at test time (3601 x 3601, samples a known function of column
// and row): point queries at pixel centres and on the edges, the grey image, and the files of
// the wrong shape or encoding.
#include "geodata/EnvDataTileAsterDEM.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "AsterTileWriter.h"

namespace {

using tifftest::AsterTileSpec;

// Samples range from -5 to 2994 and repeat every 3000, so each tile holds negative, zero and
// positive heights, and most cells can be checked against a value computed by hand.
int heightAt(uint32_t c, uint32_t r) { return int((c * 7 + r * 13) % 3000) - 5; }  // -5 at (0, 0)
// 857 * 7 = 5999, and 5999 % 3000 = 2999, so the sample is 2999 - 5 = 2994. No cell gives more,
// which makes this the divisor of the grey scale.
constexpr int kLargest = 2994;                                                      // at (857, 0)

class ElevationTile : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void.
  std::string write(const AsterTileSpec& spec, const char* name = "tile.tif") {
    const std::string path = (dir_.path() + "/" + name).toStdString();
    EXPECT_TRUE(tifftest::writeBytes(path, tifftest::asterTile(spec)));
    return path;
  }
  static AsterTileSpec known() {
    AsterTileSpec s;
    s.value = heightAt;
    return s;
  }
  // The centre of sample (c, r) in degrees.
  static double lonOf(const EnvDataTileAsterDEM& t, double c) { return t.lonMin + (c + 0.5) * (t.lonMax - t.lonMin) / 3601; }
  // Rows count down from the north edge. Row 0 lies half a step below latMax, and row 3600 lies
  // half a step above latMin.
  static double latOf(const EnvDataTileAsterDEM& t, double r) { return t.latMax - (r + 0.5) * (t.latMax - t.latMin) / 3601; }
  QTemporaryDir dir_;
};

TEST_F(ElevationTile, PointQueriesAtCentresAndEdges) {
  EnvDataTileAsterDEM tile(write(known()));
  const std::string v = "ASTER DEM elevation";
  ASSERT_EQ(tile.getVariables(), std::vector<std::string>{v});
  EXPECT_EQ(tile.getDataUnit(v), "m (amsl)");
  // One sample spans 1/3600 degree, but there are 3601 samples per side. The bounds therefore
  // reach half a step beyond the whole degrees 8..9 and 47..48.
  const double step = 1.0 / 3600;
  EXPECT_NEAR(tile.lonMin, 8 - step / 2, 1e-12);
  EXPECT_NEAR(tile.latMax, 48 + step / 2, 1e-12);
  EXPECT_NEAR(tile.lonMax, 9 + step / 2, 1e-9);
  EXPECT_NEAR(tile.latMin, 47 - step / 2, 1e-9);

  // The four corners, one interior cell, and the cell with the largest sample.
  const std::pair<uint32_t, uint32_t> cells[] = {{0, 0}, {3600, 3600}, {1234, 567}, {3600, 0}, {0, 3600}, {857, 0}};
  for (const auto& [c, r] : cells) {
    const double lon = lonOf(tile, c), lat = latOf(tile, r);
    EXPECT_TRUE(tile.hasData(v, lon, lat));
    EXPECT_EQ(tile.getData(v, lon, lat), heightAt(c, r)) << c << "," << r;
  }
  EXPECT_EQ(tile.getData(v, lonOf(tile, 0), latOf(tile, 0)), -5.0);  // signed: below sea level

  const double midLat = latOf(tile, 1800), midLon = lonOf(tile, 1800);
  // The east and south bounds are exclusive. A point exactly on lonMax counts as inside for
  // hasData but still reads -99999. A point exactly on latMax reads row 0.
  EXPECT_TRUE(tile.hasData(v, tile.lonMax, midLat));
  EXPECT_EQ(tile.getData(v, tile.lonMax, midLat), -99999);
  EXPECT_EQ(tile.getData(v, midLon, tile.latMax), heightAt(1800, 0));
  EXPECT_EQ(tile.getData(v, midLon, tile.latMin), -99999);
  // Less than one sample outside the west or north edge reads the edge sample.
  EXPECT_FALSE(tile.hasData(v, tile.lonMin - 0.3 * step, midLat));
  EXPECT_EQ(tile.getData(v, tile.lonMin - 0.3 * step, midLat), heightAt(0, 1800));
  EXPECT_EQ(tile.getData(v, midLon, tile.latMax + 0.3 * step), heightAt(1800, 0));
  // A whole degree outside the tile is far beyond the tolerance of one sample, so it reads the
  // no-data value -99999.
  EXPECT_EQ(tile.getData(v, tile.lonMin - 1, midLat), -99999);
  EXPECT_FALSE(tile.hasData(v, std::nan(""), midLat));
  EXPECT_EQ(tile.getData(v, std::nan(""), midLat), -99999);

  EXPECT_EQ(tile.data().getSample(1234, 567), heightAt(1234, 567));
  // Valid pixel indices run from 0 to 3600 in both axes. Either axis one step past that range, in
  // either direction, must throw.
  for (const auto& [x, y] : {std::pair<int, int>{3601, 0}, {0, 3601}, {-1, 0}, {0, -1}}) {
    try {
      tile.data().getSample(x, y);
      ADD_FAILURE() << x << "," << y;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "pixel coordinate out of range");
    }
  }
}

TEST_F(ElevationTile, GreyImageScalesByTheLargestSample) {
  const std::unique_ptr<QImage> image = AsterLoaderQImage::load(write(known()));
  ASSERT_EQ(image->size(), QSize(3601, 3601));
  EXPECT_EQ(image->format(), QImage::Format_Grayscale8);
  const auto grey = [&](int c, int r) { return int(image->constScanLine(r)[c]); };
  EXPECT_EQ(grey(0, 0), 0);  // -5 m is black, not the largest value
  EXPECT_EQ(grey(857, 0), 255);
  for (const auto& [c, r] : {std::pair<uint32_t, uint32_t>{1, 0}, {1234, 567}, {3600, 3600}, {100, 2000}}) {
    const int s = heightAt(c, r);
    // Grey is floor(255 * s / 2994) for positive samples and 0 otherwise. For example, at (1234,
    // 567): 8638 + 7371 = 16009, 16009 % 3000 = 1009, so s = 1004 and floor(255 * 1004 / 2994) =
    // 85.
    EXPECT_EQ(grey(int(c), int(r)), s > 0 ? int(std::floor(255.0 * s / kLargest)) : 0) << c << "," << r;
  }
}

// The signed reading applies only to files that declare their samples signed.
TEST_F(ElevationTile, SampleFormatDecidesTheSign) {
  // The same 16-bit pattern 65531 reads as 65531 when the samples are unsigned (format 1) and as
  // 65531 - 65536 = -5 when they are signed (format 2).
  for (const auto& [format, expected] : {std::pair<uint16_t, double>{1, 65531}, {2, -5}}) {
    AsterTileSpec s;
    s.sampleFormat = format;
    s.value = [](uint32_t c, uint32_t r) { return c == 0 && r == 0 ? 65531 : 100; };
    const std::string path = write(s);
    EnvDataTileAsterDEM tile(path);
    EXPECT_EQ(tile.getData("", lonOf(tile, 0), latOf(tile, 0)), expected);
    EXPECT_EQ(tile.data().isSigned(), format == 2);
    const std::unique_ptr<QImage> image = AsterLoaderQImage::load(path);
    // When unsigned, 65531 is the largest sample and shows as 255, while 100 scales to floor(25500
    // / 65531) = 0. When signed, -5 is black and 100 becomes the largest sample, so it shows as
    // white.
    EXPECT_EQ(image->constScanLine(0)[0], format == 1 ? 255 : 0);
    EXPECT_EQ(image->constScanLine(5)[5], format == 1 ? 0 : 255);
  }
}

TEST_F(ElevationTile, TilesWithoutPositiveSamplesAreBlack) {
  // With no positive sample there is no largest value to scale by, so every pixel of the image
  // must stay 0.
  for (int value : {0, -3}) {
    AsterTileSpec s;
    s.value = [value](uint32_t, uint32_t) { return value; };
    const std::unique_ptr<QImage> image = AsterLoaderQImage::load(write(s));
    ASSERT_EQ(image->size(), QSize(3601, 3601));
    int lit = 0;
    for (int r = 0; r < image->height(); ++r) {
      const uchar* line = image->constScanLine(r);
      for (int c = 0; c < image->width(); ++c) lit += line[c] != 0;
    }
    EXPECT_EQ(lit, 0) << value;
  }
}

// Both the tile constructor and the grey-image loader must reject the same file with the same
// message.
TEST_F(ElevationTile, FilesOfTheWrongShapeOrEncodingThrow) {
  struct Case {
    const char* name;
    std::function<void(AsterTileSpec&)> change;
    const char* message;
    bool prefix;
  };
  const Case cases[] = {
      {"narrow", [](AsterTileSpec& s) { s.width = 3600, s.withSamples = false; },
       "expected GeoTIFF with size 3601 x 3601", false},
      {"float", [](AsterTileSpec& s) { s.bits = 32, s.sampleFormat = 3, s.withSamples = false; },
       "expected 16-bit grayscale GeoTiff", false},
      {"two frames", [](AsterTileSpec& s) { s.frames = 2; }, "there is already loaded data", false},
      {"compressed", [](AsterTileSpec& s) { s.compression = 5; },
       "unsupported GeoTIFF encoding: the compression of the file is not supported by this library", false},
      {"truncated", [](AsterTileSpec& s) { s.withSamples = false; }, "unsupported GeoTIFF encoding: ", true},
  };
  for (const Case& c : cases) {
    AsterTileSpec s;
    c.change(s);
    const std::string path = write(s, "bad.tif");
    // Pass 0 builds a tile from the file and pass 1 loads it as an image, so every case exercises
    // both readers.
    for (int road = 0; road < 2; ++road) {
      try {
        if (road == 0)
          EnvDataTileAsterDEM tile(path);
        else
          AsterLoaderQImage::load(path);
        ADD_FAILURE() << c.name;
      } catch (const std::exception& e) {
        // Compared with rfind(message, 0) == 0, the message only has to start with the expected
        // text. This lets the truncated file's reason end in library-specific words.
        if (c.prefix)
          EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
        else
          EXPECT_STREQ(e.what(), c.message) << c.name;
      }
    }
  }
}

// Unlike a malformed file, a missing one does not throw. It yields a tile marked loaded with width
// 0, every query answers -99999, and the loader returns a null image.
TEST_F(ElevationTile, MissingFileGivesAnEmptyTile) {
  const std::string path = (dir_.path() + "/none.tif").toStdString();
  EnvDataTileAsterDEM tile(path);
  EXPECT_EQ(tile.data().width, 0);
  EXPECT_TRUE(tile.data().loaded);
  EXPECT_FALSE(tile.hasData("", 0, 0));
  EXPECT_EQ(tile.getData("", 0, 0), -99999);
  EXPECT_TRUE(AsterLoaderQImage::load(path)->isNull());
}

}  // namespace
