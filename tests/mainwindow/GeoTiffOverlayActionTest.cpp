// "Add GeoTiff" in a real window offscreen: a web-Mercator GeoTIFF becomes a raster overlay with
// its "Raster Layer" row; other projections, elevation tiles that cannot be read and rasters
// that cannot be drawn are refused with a warning and add nothing.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>

#include "OverlayActionTestSupport.h"
#include "app/AppState.h"
#include "geodata/AsterTileWriter.h"
#include "geodata/OverlayLayerGeoRefImageImpl.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/map_widget.h"

namespace {

using tifftest::Entry;
using tifftest::Writer;

enum Strips { NoStrips, WithSamples, SamplesMissing };

// An 8-bit GeoTIFF with the given GeoKeys (key, value pairs), pixel size and raster size.
std::vector<uint8_t> geoTiff(std::vector<uint16_t> keys, double scaleX, uint32_t w = 8, uint32_t h = 8,
                             Strips strips = WithSamples) {
  Writer b;
  const uint32_t data = uint32_t(b.size());
  if (strips == WithSamples) b.bytes().resize(b.size() + w * h, 90);
  std::vector<uint16_t> directory = {1, 1, 0, uint16_t(keys.size() / 2)};
  for (size_t i = 0; i + 1 < keys.size(); i += 2) directory.insert(directory.end(), {keys[i], 0, 1, keys[i + 1]});
  std::vector<Entry> e = {b.longs(256, {w}), b.longs(257, {h}), b.shorts(258, {8}), b.shorts(259, {1}),
                          b.shorts(262, {1})};
  if (strips != NoStrips) e.insert(e.end(), {b.longs(273, {data}), b.shorts(277, {1}), b.longs(278, {h}), b.longs(279, {w * h})});
  e.insert(e.end(), {b.doubles(33550, {scaleX, 1000, 0}), b.doubles(33922, {0, 0, 0, 1000000, 6000000, 0}),
                     b.shorts(34735, directory)});
  b.setFirst(b.directory(e));
  return b.bytes();
}

// The first `size` bytes.
std::vector<uint8_t> cutAt(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(std::min(size, bytes.size()));
  return bytes;
}

// The bytes with another 4-byte header (byte order mark and magic number).
std::vector<uint8_t> withMark(std::vector<uint8_t> bytes, const char* mark) {
  std::copy(mark, mark + 4, bytes.begin());
  return bytes;
}

class GeoTiffOverlayAction : public OverlayActionTest {
 protected:
  void add(const QString& file) { trigger(window->form()->action_add_GeoTiff_overlay_layer, file); }
  QString write(const QString& name, const std::vector<uint8_t>& bytes) {
    const QString path = tmp.path() + "/" + name;
    EXPECT_TRUE(tifftest::writeBytes(path.toStdString(), bytes));
    return path;
  }
};

QString fixture(const char* name) { return QStringLiteral(PENDROVA_TEST_DATA_DIR "/geodata/") + name; }

TEST_F(GeoTiffOverlayAction, WebMercatorFileBecomesARasterLayer) {
  makeWindow();
  add(fixture("tile-3857-z3.tif"));
  EXPECT_EQ(asker().caption, "Add GeoTIFF");
  EXPECT_EQ(asker().filter, "GeoTIFF (*.tif *.tiff)");
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  EXPECT_EQ(window->getMapWidget()->baseLayerOverlays().size(), 1u);
  ASSERT_FALSE(topRows().isEmpty());
  EXPECT_EQ(topRows().back(), "Raster Layer");

  add(fixture("tile-3857-z3.tif"));  // the same file twice: two entries
  EXPECT_EQ(appState.layerEntries.size(), 2u);
  EXPECT_EQ(topRows().count("Raster Layer"), 2);
  add(QString());  // cancelled
  EXPECT_EQ(appState.layerEntries.size(), 2u);
  window->form()->action_remove_all_GeoTiff_overlay_layers->trigger();
  EXPECT_TRUE(appState.layerEntries.empty());
  EXPECT_TRUE(window->getMapWidget()->baseLayerOverlays().empty());
  EXPECT_FALSE(topRows().contains("Raster Layer"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(GeoTiffOverlayAction, OtherProjectionsAreRefused) {
  makeWindow();
  tifftest::AsterTileSpec aster;
  aster.value = [](uint32_t c, uint32_t) { return int(c % 500); };
  tifftest::AsterTileSpec etrs = aster;
  etrs.geographicType = 4258;
  const QString files[] = {
      write("utm.tif", geoTiff({1024, 1, 3072, 32632}, 1000)),
      write("etrs.tif", tifftest::asterTile(etrs)),
  };
  for (const QString& f : files) add(f);
  EXPECT_TRUE(appState.layerEntries.empty());
  ASSERT_EQ(messages.size(), 2u);
  for (const AskedMessage& m : messages) {
    EXPECT_EQ(m.title, "Projection not supported");
    EXPECT_EQ(m.text, "The selected GeoTIFF uses an unsupported projection type. Please contact Pendrova support.");
  }
}

TEST_F(GeoTiffOverlayAction, ElevationTilesAreReprojectedAndTellTheirHeight) {
  makeWindow();
  tifftest::AsterTileSpec aster;  // 8..9 E, 47..48 N; the height grows by one metre a column
  aster.value = [](uint32_t c, uint32_t) { return int(c); };
  add(write("aster.tif", tifftest::asterTile(aster)));
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  ASSERT_EQ(window->getMapWidget()->baseLayerOverlays().size(), 1u);
  auto* layer = dynamic_cast<OverlayLayerGeoRefImageImpl*>(window->getMapWidget()->baseLayerOverlays()[0]);
  ASSERT_NE(layer, nullptr);
  // The tile's samples name pixel centres: its edges lie half a pixel (1/7200 degree) outside.
  EXPECT_NEAR(layer->getBounds().xmin, 20037508.34 * (8.0 - 0.5 / 3600) / 180, 1e-3);
  EXPECT_NEAR(layer->getBounds().ymax,
              std::log(std::tan((90 + 48.0 + 0.5 / 3600) * M_PI / 360)) / (M_PI / 180) * 20037508.34 / 180, 1e-3);
  // Half way across the degree: column 1800.
  const std::string info = layer->getInfoForLonLat(8.5, 47.5);
  EXPECT_NE(info.find("1800"), std::string::npos) << info;
}

// The height under the cursor ("ASTER DEM elevation: ... m") stayed over the empty map after
// Layer › Clear until the mouse moved over the map again.
TEST_F(GeoTiffOverlayAction, ClearingTheOverlaysEmptiesTheHeightReadOut) {
  makeWindow();
  tifftest::AsterTileSpec aster;
  aster.value = [](uint32_t, uint32_t) { return 317; };
  add(write("aster.tif", tifftest::asterTile(aster)));
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  map_widget* map = window->getMapWidget();
  QLabel* readOut = map->getInfoLabel();
  ASSERT_NE(readOut, nullptr);
  map->resize(400, 300);
  map->center_to(12, 8.5, 47.5);
  map->move_handler_moving(200, 150);
  ASSERT_TRUE(readOut->text().startsWith("ASTER DEM elevation: 317")) << readOut->text().toStdString();

  window->form()->action_remove_all_GeoTiff_overlay_layers->trigger();
  EXPECT_EQ(readOut->text(), "");
}

TEST_F(GeoTiffOverlayAction, FilesThatCannotBeShownAddNothing) {
  makeWindow();
  tifftest::AsterTileSpec cut;
  cut.withSamples = false;
  // Georeferences that are no place on the world: a NaN scale, a huge scale, a tie point past
  // the pole (the elevation tile aborted the sanitizer build and became a 0 x 0 layer).
  tifftest::AsterTileSpec pole;
  pole.lat = 95;
  tifftest::AsterTileSpec nanTile;
  nanTile.lon = std::nan("");
  // Wholly north of the map's last latitude: it would be squeezed to no height at all.
  tifftest::AsterTileSpec north;
  north.lat = 87;
  // 0..90 E, 85.05..89 N: the part inside the map is thinner than one row of the image.
  tifftest::AsterTileSpec sliver;
  sliver.tieX = 0;
  sliver.tieY = 89;
  sliver.stepX = 90.0 / 3601;
  sliver.stepY = (89 - 85.05) / 3601;
  const std::pair<QString, QString> cases[] = {
      {fixture("float32-4326.tif"), "expected GeoTIFF with size 3601 x 3601"},
      {write("cut.tif", tifftest::asterTile(cut)), "unsupported GeoTIFF encoding: "},
      {write("flat.tif", geoTiff({1024, 1, 3072, 3857}, 0)), "no width or height"},
      {write("nostrips.tif", geoTiff({1024, 1, 3072, 3857}, 1000, 8, 8, NoStrips)), "cannot be read"},
      {write("huge.tif", geoTiff({1024, 1, 3072, 3857}, 100, 30000, 20000, SamplesMissing)),
       "too large to show (30000 x 20000 pixels)"},
      // No TIFF, a cut-off one and one with the wrong byte order mark: not a projection question.
      {write("notes.tif", {'n', 'o', 't', 'e'}), "The file cannot be read as a GeoTIFF: it cannot be opened, or it is no TIFF"},
      {write("cut-directory.tif", cutAt(geoTiff({1024, 1, 3072, 3857}, 1000), 8 + 64 + 4)),
       "The file cannot be read as a GeoTIFF: its first image directory lies beyond the end of the file"},
      {write("big-endian-mark.tif", withMark(geoTiff({1024, 1, 3072, 3857}, 1000), "MM\0*")),
       "The file cannot be read as a GeoTIFF: its first image directory"},
      {write("nan.tif", geoTiff({1024, 1, 3072, 3857}, std::nan(""))),
       "The GeoTIFF's georeference cannot be used: the pixel size nan, 1000 given by the ModelPixelScaleTag is not a "
       "number"},
      {write("far.tif", geoTiff({1024, 1, 3072, 3857}, 1e300)), "not on the world (in web-Mercator metres)"},
      {write("pole.tif", tifftest::asterTile(pole)), "not on the world (in degrees)"},
      {write("nan-aster.tif", tifftest::asterTile(nanTile)),
       "the corner nan, 48.000138"},
      {write("north.tif", tifftest::asterTile(north)), "lies outside the map's latitudes (\u00b185.05\u00b0)"},
      {write("sliver.tif", tifftest::asterTile(sliver)),
       "the raster's part inside the map's latitudes (\u00b185.05\u00b0) is thinner than one pixel"},
  };
  for (const auto& [file, reason] : cases) add(file);
  EXPECT_TRUE(appState.layerEntries.empty());
  EXPECT_TRUE(window->getMapWidget()->baseLayerOverlays().empty());
  ASSERT_EQ(messages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(messages[i].title, "Add GeoTiff") << i;
    EXPECT_TRUE(messages[i].text.startsWith("File: " + cases[i].first + "\n")) << messages[i].text.toStdString();
    EXPECT_TRUE(messages[i].text.contains(cases[i].second)) << messages[i].text.toStdString();
  }
}

}  // namespace
