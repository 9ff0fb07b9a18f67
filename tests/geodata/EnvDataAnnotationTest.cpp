// Terrain elevation for the fixes of a track from ASTER tiles written into a temporary folder:
// tile identifiers, the folder's presence answers, the columns and the report of a run, and
// the two dialogs around it.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "AsterTileWriter.h"
#include "model/log.h"
#include "geodata/AsterSourceDataRepository.h"
#include "geodata/EnvDataAnnotation.h"
#include "geodata/EnvDataAnnotationResultDialog.h"
#include "geodata/EnvDataParameterDialog.h"
#include "geodata/EnvDataVariableContextAsterDEM.h"
#include "geodata/EnvDataVariables.h"
#include "loading/GeoidEgm96.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/vocabulary.h"

namespace {

const std::string kKey = "ASTER DEM: Elevation (m amsl)";

// Standard error collected at the debug level, both restored at the end of the scope.
class DebugTrace {
 public:
  DebugTrace() : level_(AppLog::logLevel_), old_(std::cerr.rdbuf(out_.rdbuf())) {
    AppLog::logLevel_ = AppLog::LevelDebug;
  }
  ~DebugTrace() {
    std::cerr.rdbuf(old_);
    AppLog::logLevel_ = level_;
  }
  std::string text() const { return out_.str(); }
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = text().find(what); at != std::string::npos; at = text().find(what, at + 1)) ++n;
    return n;
  }

 private:
  int level_;
  std::ostringstream out_;
  std::streambuf* old_;
};

int sample(uint32_t c, uint32_t r) { return int((c + 7 * r) % 65536); }

// The centre of pixel (c, r) of the tile whose south-west degree corner is (lon, lat).
std::pair<double, double> pixel(int lon, int lat, int c, int r) { return {lon + c / 3600.0, lat + 1 - r / 3600.0}; }

struct Fix {
  double lon, lat;
  double height = NAN;  // NAN: the fix has no height of its own
};

std::unique_ptr<EventSpace> track(const std::vector<Fix>& fixes, bool withHeight) {
  std::vector<std::unique_ptr<GpsData>> events;
  int64_t t = 1000;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{t += 1000, f.lon, f.lat}));
  auto space = std::make_unique<EventSpace>(events, "A", "a.csv");
  if (withHeight) {
    std::vector<char> valid;
    std::vector<double> heights;
    for (const Fix& f : fixes) {
      valid.push_back(std::isnan(f.height) ? 0 : 1);
      heights.push_back(std::isnan(f.height) ? 0 : f.height);  // as the loader stores a missing height
    }
    space->addAuxiliaryData(vocabulary::height, valid, heights);
  }
  return space;
}

class EnvDataTiles : public ::testing::Test {
 protected:
  std::string folder() const { return dir.path().toStdString(); }
  std::string fileOf(const char* id) const { return folder() + "/ASTGTMV003_" + id + "_dem.tif"; }
  void writeTile(const char* id, int lon, int lat, tifftest::AsterTileSpec spec = {}) {
    spec.lon = lon;
    spec.lat = lat;
    spec.sampleFormat = 1;
    if (spec.width == 3601 && spec.height == 3601) spec.value = sample;
    ASSERT_TRUE(tifftest::writeBytes(fileOf(id), tifftest::asterTile(spec)));
  }
  void writeNotATiff(const char* id) { ASSERT_TRUE(tifftest::writeBytes(fileOf(id), {'n', 'o', 't', 'e'})); }
  std::unique_ptr<EnvDataAnnotation::Result> run(const EventSpace& space, std::vector<std::string> keys = {kKey},
                                                 bool heightAboveEllipsoid = true,
                                                 const EnvDataAnnotation::Progress& progress = {}) {
    EnvDataParameter p;
    p.variables_ = std::move(keys);
    p.heightAboveEllipsoid_ = heightAboveEllipsoid;
    return EnvDataAnnotation(folder()).annotate(&space, p, progress);
  }
  QTemporaryDir dir;
};

TEST(EnvDataSourceDataId, TheTileIsNamedByTheSouthWestCornerOfItsDegree) {
  const struct {
    double lat, lon;
    const char* id;
  } cases[] = {
      {47.3, 8.5, "N47E008"},    {0.0, 0.0, "N00E000"},      {-0.0001, -0.0001, "S01W001"},
      {-0.5, -0.5, "S01W001"},   {-33.9, 151.2, "S34E151"},  {10.0, -180.0, "N10W180"},
      {89.9, 179.9, "N89E179"},  {-0.0, -0.0, "N00E000"},    {47.0, 8.0, "N47E008"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EnvDataVariableContextAsterDEM::dataIdForLocation(c.lon, c.lat).id_, c.id) << c.lat << " " << c.lon;
  EXPECT_EQ(AsterSourceDataRepository::fileNameForDataId({"N47E008"}), "ASTGTMV003_N47E008_dem.tif");
}

TEST_F(EnvDataTiles, EachIdentifierIsProbedOnceAndTheAnswerHolds) {
  writeTile("N47E008", 8, 47);
  DebugTrace trace;
  AsterSourceDataRepository repository(folder());
  // The path and the name of a new identifier probe it first; further questions do not.
  EXPECT_EQ(repository.getDataFilePathForDataId({"N47E008"}), fileOf("N47E008"));
  EXPECT_EQ(repository.getDataFileNameForDataId({"N47E008"}), "ASTGTMV003_N47E008_dem.tif");
  EXPECT_TRUE(repository.hasDataFileForDataId({"N47E008"}));
  EXPECT_FALSE(repository.hasDataFileForDataId({"S01W001"}));
  EXPECT_EQ(trace.count("check for: " + fileOf("N47E008") + "\n"), 1u);
  EXPECT_EQ(trace.count("check for: "), 2u);
  // A file that appears after it was reported missing stays missing for this repository.
  writeNotATiff("S01W001");
  EXPECT_FALSE(repository.hasDataFileForDataId({"S01W001"}));
  EXPECT_TRUE(AsterSourceDataRepository(folder()).hasDataFileForDataId({"S01W001"}));
}

TEST_F(EnvDataTiles, FixesInPresentTilesGetThePixelTheyLieInAndMissingTilesAreReportedOnce) {
  writeTile("N47E008", 8, 47);
  const auto [lon0, lat0] = pixel(8, 47, 100, 200);
  const auto [lon1, lat1] = pixel(8, 47, 3000, 3500);
  // Two fixes in the present tile, two in the missing N10W003.
  const auto space = track({{lon0, lat0, 900}, {lon1, lat1, 1000}, {-2.5, 10.5, 50}, {-2.4, 10.6, 60}}, true);
  std::unique_ptr<EnvDataAnnotation::Result> result;
  {
    DebugTrace trace;
    result = run(*space);
    EXPECT_EQ(trace.count("lon: "), 4u);
    EXPECT_EQ(trace.count("dataId: id_: N10W003, hasData: 0, value: nan\n"), 2u);
    EXPECT_EQ(trace.count("used dataId: id_: "), 2u);
  }
  const double e0 = sample(100, 200), e1 = sample(3000, 3500);
  const std::vector<double>& elevation = result->attributeValues_.at(&vocabulary::envdataElevation2);
  ASSERT_EQ(elevation.size(), 4u);
  EXPECT_EQ(elevation[0], e0);
  EXPECT_EQ(elevation[1], e1);
  EXPECT_TRUE(std::isnan(elevation[2]) && std::isnan(elevation[3]));
  const std::vector<double>& above = result->attributeValues_.at(&vocabulary::derivedHeightAboveElevation2);
  ASSERT_EQ(above.size(), 4u);
  // The heights are above the ellipsoid: brought onto the geoid before the terrain is taken off.
  const EGM96Calc& geoid = EGM96Calc::instance();
  EXPECT_DOUBLE_EQ(above[0], 900 - geoid.getEllipsoidOffset(lon0, lat0) - e0);
  EXPECT_DOUBLE_EQ(above[1], 1000 - geoid.getEllipsoidOffset(lon1, lat1) - e1);
  EXPECT_TRUE(std::isnan(above[2]) && std::isnan(above[3]));
  EXPECT_EQ(result->report_,
            "Number of events: 4\n"
            " - Number of successful annotations: 2\n"
            " - Number of failed annotations: 2\n"
            "\n"
            "\n"
            "The track was not completely annotated because there are missing data files:\n"
            "  ASTGTMV003_N10W003_dem.tif\n"
            "\n"
            "Please download these data files, place them in the data source folder and rerun the annotation "
            "process.\n"
            "Data source folder: " + folder() + "\n"
            "\n"
            "Height above Elevation2: the fix's height above the WGS84 ellipsoid, brought onto the EGM96 geoid "
            "(mean sea level), minus the terrain elevation (m amsl).\n");
  // The space itself is not touched.
  EXPECT_EQ(space->getNumAuxiliaryAttributes(), 1);

  // Traces go out at the debug level only.
  std::ostringstream quiet;
  std::streambuf* old = std::cerr.rdbuf(quiet.rdbuf());
  run(*space);
  std::cerr.rdbuf(old);
  EXPECT_EQ(quiet.str().find("check for: "), std::string::npos);
  EXPECT_EQ(quiet.str().find("lon: "), std::string::npos);
}

TEST_F(EnvDataTiles, MissingFilesAreListedInTheOrderTheTrackMeetsThem) {
  // B = S05E020 first, then A = N01E001, then B again.
  const auto space = track({{20.5, -4.5}, {1.5, 1.5}, {20.6, -4.6}}, false);
  const auto result = run(*space);
  const std::string& r = result->report_;
  const size_t b = r.find("  ASTGTMV003_S05E020_dem.tif\n"), a = r.find("  ASTGTMV003_N01E001_dem.tif\n");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(b, a);
  EXPECT_EQ(r.find("S05E020", b + 20), std::string::npos);  // named once
  EXPECT_NE(r.find(" - Number of failed annotations: 3\n"), std::string::npos);
  // Without a height column only the elevation is returned.
  ASSERT_EQ(result->attributeValues_.size(), 1u);
  EXPECT_EQ(result->attributeValues_.count(&vocabulary::envdataElevation2), 1u);
}

TEST_F(EnvDataTiles, UnknownGroundGivesNoHeightAboveIt) {
  // The tile's own no-data value (GDAL_NODATA) is no terrain: the elevation and the height
  // above it are unknown, as they are for a fix without a height.
  tifftest::AsterTileSpec spec;
  spec.lon = 8;
  spec.lat = 47;
  spec.sampleFormat = 2;
  spec.gdalNoData = "-9999";
  spec.value = [](uint32_t c, uint32_t r) { return c < 100 && r < 100 ? -9999 : sample(c, r); };
  ASSERT_TRUE(tifftest::writeBytes(fileOf("N47E008"), tifftest::asterTile(spec)));
  const auto [lonHole, latHole] = pixel(8, 47, 10, 10);
  const auto [lon, lat] = pixel(8, 47, 200, 10);
  const auto space = track({{lonHole, latHole, 700}, {lon, lat}, {lon, lat, 500}}, true);
  const auto result = run(*space, {kKey}, false);
  const std::vector<double>& elevation = result->attributeValues_.at(&vocabulary::envdataElevation2);
  EXPECT_TRUE(std::isnan(elevation[0]));
  EXPECT_EQ(elevation[1], sample(200, 10));
  const std::vector<double>& above = result->attributeValues_.at(&vocabulary::derivedHeightAboveElevation2);
  EXPECT_TRUE(std::isnan(above[0]));
  EXPECT_TRUE(std::isnan(above[1]));
  EXPECT_EQ(above[2], 500 - sample(200, 10));  // a height above mean sea level is taken as it is
  EXPECT_EQ(result->report_.find("missing data files"), std::string::npos);
  EXPECT_NE(result->report_.find("the fix's height above mean sea level minus"), std::string::npos);
  // The fix over no data got no elevation: it is a failed annotation, not a successful one.
  EXPECT_NE(result->report_.find("Number of events: 3\n - Number of successful annotations: 2\n"
                                 " - Number of failed annotations: 1\n"),
            std::string::npos)
      << result->report_;

  // No-data texts that name no sample of the tile's kind are no marker.
  for (const char* text : {"-9999.5", "nan", "40000", "x", " -9999 "}) {
    spec.gdalNoData = text;
    ASSERT_TRUE(tifftest::writeBytes(fileOf("N47E008"), tifftest::asterTile(spec)));
    const auto again = run(*space, {kKey}, false);
    EXPECT_EQ(std::isnan(again->attributeValues_.at(&vocabulary::envdataElevation2)[0]),
              std::string(text) == " -9999 ")
        << text;
  }
}

TEST_F(EnvDataTiles, KeysAndEmptyRuns) {
  const auto space = track({{8.5, 47.5}, {8.6, 47.6}}, true);
  try {
    run(*space, {kKey + " "});
    ADD_FAILURE() << "a key with a trailing blank was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "env data variable not found");
  }
  const auto none = run(*space, {});
  EXPECT_TRUE(none->attributeValues_.empty());
  EXPECT_EQ(none->report_,
            "Number of events: 2\n - Number of successful annotations: 0\n - Number of failed annotations: 0\n\n");
  // An empty track with a height column: empty columns, nothing counted.
  const auto empty = run(*track({}, true));
  EXPECT_EQ(empty->attributeValues_.size(), 2u);
  EXPECT_TRUE(empty->attributeValues_.at(&vocabulary::derivedHeightAboveElevation2).empty());
  EXPECT_EQ(empty->report_.rfind("Number of events: 0\n", 0), 0u);
}

// Every tile file that is there but cannot be read is listed once with its reason, in the
// order the track needs it; its fixes get no value and the run goes on.
TEST_F(EnvDataTiles, EveryTileThatCannotBeReadIsListedWithItsReason) {
  tifftest::AsterTileSpec small;
  small.width = small.height = 3600;
  writeTile("N47E008", 8, 47, small);
  writeNotATiff("N47E009");
  std::vector<uint8_t> noise(70000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  ASSERT_TRUE(tifftest::writeBytes(fileOf("N47E010"), noise));
  tifftest::AsterTileSpec lost;
  lost.lon = NAN;
  lost.lat = 47;
  ASSERT_TRUE(tifftest::writeBytes(fileOf("N47E011"), tifftest::asterTile(lost)));
  writeTile("N47E012", 12, 47);
  const auto [lon, lat] = pixel(12, 47, 5, 5);
  const auto space = track({{9.5, 47.5}, {8.5, 47.5}, {11.5, 47.5}, {10.5, 47.5}, {8.6, 47.6}, {lon, lat}}, false);
  const auto result = run(*space);
  ASSERT_EQ(result->unreadableTiles_.size(), 4u);
  const std::vector<std::string> files = {fileOf("N47E009"), fileOf("N47E008"), fileOf("N47E011"), fileOf("N47E010")};
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(result->unreadableTiles_[i].file, files[i]);
  EXPECT_EQ(result->unreadableTiles_[0].reason.rfind("the file cannot be read as a GeoTIFF: it cannot be opened", 0), 0u);
  EXPECT_EQ(result->unreadableTiles_[1].reason, "expected GeoTIFF with size 3601 x 3601");
  EXPECT_EQ(result->unreadableTiles_[2].reason.rfind("the tile's georeference cannot be used: ", 0), 0u);
  EXPECT_FALSE(result->unreadableTiles_[3].reason.empty());
  const std::vector<double>& elevation = result->attributeValues_.at(&vocabulary::envdataElevation2);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::isnan(elevation[size_t(i)])) << i;
  EXPECT_EQ(elevation[5], sample(5, 5));
  EXPECT_NE(result->report_.find(" - Number of failed annotations: 5\n"), std::string::npos);
}

// A tile saved under its ASTER name must hold that degree in geographic degrees: one in
// metres, or one of another degree or pixel size, would answer -99999 for every fix as if
// they all lay beside it.
TEST_F(EnvDataTiles, TilesThatDoNotLayOutTheirNamedDegreeAreRefused) {
  const auto [lon, lat] = pixel(8, 47, 1800, 1800);
  const auto space = track({{lon, lat}, {8.25, 47.75}}, false);
  const auto tile = [](uint16_t projected, double tieX, double tieY, double step) {
    tifftest::AsterTileSpec spec;
    spec.projectedType = projected;
    spec.tieX = tieX;
    spec.tieY = tieY;
    spec.stepX = spec.stepY = step;
    return spec;
  };
  const double half = 0.5 / 3600;
  const struct {
    const char* name;
    tifftest::AsterTileSpec spec;
    std::string reason;
  } cases[] = {
      {"UTM zone 32N", tile(32632, 425000, 5320000, 30), "it is in a projected coordinate system (ProjectedCSTypeGeoKey 32632)"},
      {"web Mercator", tile(3857, 890555.9, 6106854.8, 30.9), "it is in a projected coordinate system (ProjectedCSTypeGeoKey 3857)"},
      {"the next degree east", tile(0, 9 - half, 48 + half, 0), "its west edge lies at 8.99986"},
      {"two degrees wide", tile(0, 8 - half, 48 + half, 2.0 / 3600), "its east edge lies at"},
      {"two pixels north", tile(0, 8 - half, 48 + 5 * half, 0), "its south edge lies at 47.0004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tifftest::AsterTileSpec spec = c.spec;
    spec.sampleFormat = 1;
    spec.value = sample;
    ASSERT_TRUE(tifftest::writeBytes(fileOf("N47E008"), tifftest::asterTile(spec)));
    const auto result = run(*space);
    ASSERT_EQ(result->unreadableTiles_.size(), 1u);
    EXPECT_EQ(result->unreadableTiles_[0].file, fileOf("N47E008"));
    const std::string& reason = result->unreadableTiles_[0].reason;
    EXPECT_EQ(reason.rfind("the tile's georeference does not lay out its cell N47E008 in geographic degrees: " + c.reason, 0),
              0u)
        << reason;
    for (double e : result->attributeValues_.at(&vocabulary::envdataElevation2)) EXPECT_TRUE(std::isnan(e));
    EXPECT_NE(result->report_.find(" - Number of successful annotations: 0\n - Number of failed annotations: 2\n"),
              std::string::npos)
        << result->report_;
  }
  // The edges of a true tile lie half a pixel outside its degree; a pixel more is still taken.
  for (double north : {48 + half, 48 + 2 * half - 1e-9}) {
    ASSERT_TRUE(tifftest::writeBytes(fileOf("N47E008"), tifftest::asterTile(tile(0, 8 - half, north, 0))));
    const auto result = run(*space);
    EXPECT_TRUE(result->unreadableTiles_.empty()) << north;
    EXPECT_FALSE(std::isnan(result->attributeValues_.at(&vocabulary::envdataElevation2)[0])) << north;
  }
}

// A track that goes back and forth between tiles reads each tile once and holds at most the
// cache's few tiles at a time.
TEST_F(EnvDataTiles, TilesAreReadOnceEachAndFewAreHeld) {
  writeTile("N47E008", 8, 47);
  writeTile("N47E009", 9, 47);
  writeTile("N48E008", 8, 48);
  std::vector<Fix> fixes;
  std::vector<double> expected;
  for (int round = 0; round < 4; ++round)
    for (const auto& [lon, lat] : {std::pair<int, int>{8, 47}, {9, 47}, {8, 48}}) {
      const auto [x, y] = pixel(lon, lat, 30 + round, 40);
      fixes.push_back({x, y});
      expected.push_back(sample(uint32_t(30 + round), 40));
    }
  const auto space = track(fixes, false);
  DebugTrace trace;
  const auto result = run(*space);
  EXPECT_EQ(result->attributeValues_.at(&vocabulary::envdataElevation2), expected);
  EXPECT_EQ(trace.count("    read 1 frames"), 3u);

  // The cache itself keeps the most recently used tiles.
  EnvDataVariableContextAsterDEM context(folder());
  const auto ask = [&](const char* id, double lon, double lat) {
    EXPECT_TRUE(context.hasSourceDataFileForLocation({id}));
    return context.getValueForDataIdAndLocation({id}, lon, lat);
  };
  ask("N47E008", 8.5, 47.5);
  ask("N47E009", 9.5, 47.5);
  ask("N47E008", 8.5, 47.5);
  ask("N48E008", 8.5, 48.5);  // evicts N47E009, the least recently used
  EXPECT_EQ(context.cachedTiles(), 2u);
  EXPECT_EQ(context.tileLoads(), 3);
  ask("N47E008", 8.5, 47.5);
  EXPECT_EQ(context.tileLoads(), 3);
  ask("N47E009", 9.5, 47.5);
  EXPECT_EQ(context.tileLoads(), 4);
  EXPECT_EQ(context.cachedTiles(), 2u);
}

// The run reports its progress and stops, returning nothing, when told to.
TEST_F(EnvDataTiles, ProgressAndStop) {
  std::vector<Fix> fixes(40000, Fix{20.5, -4.5});
  const auto space = track(fixes, false);
  std::vector<int64_t> seen;
  const auto all = run(*space, {kKey}, true, [&](int64_t done, int64_t total) {
    EXPECT_EQ(total, 40000);
    seen.push_back(done);
    return true;
  });
  ASSERT_TRUE(all);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back(), 40000);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  int calls = 0;
  EXPECT_EQ(run(*space, {kKey}, true, [&](int64_t, int64_t) { return ++calls < 2; }), nullptr);
  EXPECT_EQ(calls, 2);
}

// Runs `dialog` modally and presses its button of the given role once it shows.
int pressAndExec(QDialog& dialog, QDialogButtonBox::StandardButton button) {
  QTimer::singleShot(0, &dialog, [&dialog, button] {
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    QTest::mouseClick(box->button(button), Qt::LeftButton);
  });
  return dialog.exec();
}

TEST(EnvDataDialogs, TheParameterDialogOffersTheOneVariable) {
  EnvDataParameterDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Annotate with Environmental Data");
  auto* combo = dialog.findChild<QComboBox*>("comboBox_EnvVariable");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 1);
  EnvDataParameter p;
  dialog.toGui(p);
  EXPECT_EQ(pressAndExec(dialog, QDialogButtonBox::Ok), QDialog::Accepted);
  dialog.toModel(p);
  EXPECT_EQ(p.variables_, std::vector<std::string>{kKey});
  dialog.toModel(p);
  EXPECT_EQ(p.variables_, (std::vector<std::string>{kKey, kKey}));
  // A key that is not offered leaves the shown one.
  dialog.toGui(EnvDataParameter{{"Sea: Depth (m)"}});
  EXPECT_EQ(combo->currentText().toStdString(), kKey);
  EXPECT_EQ(pressAndExec(dialog, QDialogButtonBox::Cancel), QDialog::Rejected);
}

TEST(EnvDataDialogs, TheResultDialogShowsTheReportReadOnly) {
  EnvDataAnnotationResultDialog dialog(nullptr);
  dialog.toGui("Number of events: 2\n<b>not bold</b>\n");
  auto* edit = dialog.findChild<QTextEdit*>("textEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->toPlainText(), "Number of events: 2\n<b>not bold</b>\n");
  EXPECT_EQ(edit->document()->blockCount(), 3);
  EXPECT_EQ(pressAndExec(dialog, QDialogButtonBox::Ok), QDialog::Accepted);
}

}  // namespace
