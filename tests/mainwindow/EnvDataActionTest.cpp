// "Retrieve Environmental Data" in a real window offscreen, over ASTER tiles written into the
// tile folder the settings name: the selection checks, the two dialogs answered through the
// asker, the columns in the track and the lanes of the event view.
#include <QAction>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "app/settings.h"
#include "geodata/AsterTileWriter.h"
#include "geodata/EnvDataAnnotationResultDialog.h"
#include "geodata/EnvDataParameterDialog.h"
#include "loading/GeoidEgm96.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "timeviews/EventPaintPanel.h"
#include "timeviews/EventWidget.h"

namespace {

// Answers each dialog by its class and keeps the report it was shown.
class EnvDataAsker : public AnsweringAsker {
 public:
  using AnsweringAsker::AnsweringAsker;
  // Every dialog other than the result dialog gets this answer, so setting it to QDialog::Rejected
  // cancels the parameter dialog while the result dialog still follows resultAnswer.
  int parameterAnswer = QDialog::Accepted;
  int resultAnswer = QDialog::Accepted;
  QString report;
  // The base call runs first and its result is dropped. The tests' dialogs list is filled only
  // there, since this override never appends to it.
  int exec(QDialog& dialog) override {
    AnsweringAsker::exec(dialog);
    // The report text is copied before the answer is returned, so a test can still read it after
    // it rejects the result dialog.
    if (auto* r = qobject_cast<EnvDataAnnotationResultDialog*>(&dialog)) {
      report = r->reportText();
      return resultAnswer;
    }
    return parameterAnswer;
  }
};

// Gives a fixed height for each pixel (column c, row r), so expected elevations can be worked out
// without reading the tile. For example, (100, 200) gives 100 + 1400 = 1500 and (101, 200) gives
// 1501. The modulo keeps every value within 0..65535.
int sample(uint32_t c, uint32_t r) { return int((c + 7 * r) % 65536); }

class EnvDataActionTest : public RoadsTest {
 protected:
  // The ASTER folder must point at the temporary directory before any window runs the action, so
  // that the lookup finds the tile that writeTile puts there.
  void SetUp() override {
    RoadsTest::SetUp();
    settings().setAsterDemFolder(tiles.path());
  }
  // One study of the given groupings, each a two-fix track with heights 800 and 900 m at
  // pixels (100, 200) and (101, 200) of tile N47E008; with `burstsOnly` a grouping of
  // acceleration bursts and no track.
  void openWindow(const std::vector<std::string>& names, bool burstsOnly = false) {
    // The window takes ownership of the asker through setAsker. Both envAsker and the base class's
    // asker keep raw pointers to that same object, and those pointers are only valid while the
    // window lives.
    MainWindow& w = makeRoadsWindow();
    auto a = std::make_unique<EnvDataAsker>(&messages, &dialogs, &urls);
    envAsker = a.get();
    asker = a.get();
    w.setAsker(std::move(a));
    StudyMaps maps;
    for (const std::string& n : names) {
      if (burstsOnly) {
        maps.acc_burst_spaces[n] = treetest::burstSpace(n, BurstSpaceType_ACC, {1000, 5000});
        continue;
      }
      // At 3600 steps per degree, longitude 8 + 100/3600 is column 100 from the tile's western
      // edge at 8, and latitude 48 - 200/3600 is row 200 down from its northern edge at 48.
      auto space = treetest::eventSpace(n, {{1000, 8 + 100 / 3600.0, 48 - 200 / 3600.0},
                                            {2000, 8 + 101 / 3600.0, 48 - 200 / 3600.0}});
      space->addAuxiliaryData(vocabulary::height, {1, 1}, {800, 900});
      maps.event_spaces[n] = std::move(space);
    }
    openStudy(std::make_unique<mbstudy>(std::move(maps)));
  }
  // Whatever spec is passed in, the sample format and the value function are overwritten, so every
  // tile written here holds the same heights given by sample().
  void writeTile(tifftest::AsterTileSpec spec = {}) {
    spec.sampleFormat = 1;
    spec.value = sample;
    ASSERT_TRUE(tifftest::writeBytes(tileFile().toStdString(), tifftest::asterTile(spec)));
  }
  // The name follows the cell N47E008, and that cell contains all the fixes used in these tests
  // (latitudes just under 48, longitudes just over 8).
  QString tileFile() const { return tiles.path() + "/ASTGTMV003_N47E008_dem.tif"; }
  void run() { window->form()->action_AnalyzeData_Annotate_with_Environmental_Data->trigger(); }
  // The event space is taken from the first entry of appState.gangs, which is the study the test
  // opened.
  EventSpace& space(const std::string& name = "A") {
    return *appState.gangs.begin()->second->study->get_event_space(name);
  }
  std::vector<double> column(const DoubleAttribute& a, const std::string& name = "A") {
    // A negative index means the column is absent. In that case an empty vector is returned, so
    // comparisons fail plainly instead of indexing out of range.
    const int k = space(name).findAuxiliaryIndex(&a);
    return k < 0 ? std::vector<double>() : space(name).getAuxiliaryValues()[size_t(k)];
  }
  std::multiset<QString> laneNames() {
    std::multiset<QString> names;
    // A multiset keeps duplicate lane names, so a run that added a second copy of a lane would
    // show a count of 2.
    for (const AttributeLane& l : window->getEventWidget()->getPanel()->getAttributeLanes(400)) names.insert(l.laneName);
    return names;
  }

  // The temporary directory, together with any tile written into it, is removed when the fixture
  // is destroyed.
  QTemporaryDir tiles;
  EnvDataAsker* envAsker = nullptr;
};

TEST_F(EnvDataActionTest, TheCheckedTrackGetsElevationAndHeightAboveItAsLanes) {
  writeTile();
  openWindow({"A"});
  run();
  EXPECT_TRUE(messages.empty());
  // The parameter dialog is shown first and the report second, and no message box appears in
  // between.
  EXPECT_EQ(dialogs, (std::vector<QString>{"EnvDataParameterDialog", "EnvDataAnnotationResultDialog"}));
  EXPECT_TRUE(envAsker->report.startsWith("Number of events: 2\n - Number of successful annotations: 2\n"));
  const double e0 = sample(100, 200), e1 = sample(101, 200);
  // The elevation column holds the raw samples, so here it is {1500, 1501}.
  EXPECT_EQ(column(vocabulary::envdataElevation2), (std::vector<double>{e0, e1}));
  // The track's heights are above the ellipsoid: the geoid is taken off before the terrain.
  const double n0 = EGM96Calc::instance().getEllipsoidOffset(8 + 100 / 3600.0, 48 - 200 / 3600.0);
  const double n1 = EGM96Calc::instance().getEllipsoidOffset(8 + 101 / 3600.0, 48 - 200 / 3600.0);
  const std::vector<double> above = column(vocabulary::derivedHeightAboveElevation2);
  ASSERT_EQ(above.size(), 2u);
  // The height above terrain is computed as the track height minus the geoid offset at that fix,
  // minus the elevation. For example, the first fix gives 800 - n0 - 1500.
  EXPECT_DOUBLE_EQ(above[0], 800 - n0 - e0);
  EXPECT_DOUBLE_EQ(above[1], 900 - n1 - e1);
  const auto lanes = laneNames();
  EXPECT_EQ(lanes.count("Elevation2 (m amsl)"), 1u);
  EXPECT_EQ(lanes.count("Height above Elevation2 (m)"), 1u);

  // A second run replaces the columns instead of adding copies.
  run();
  // The three columns are the track's height, Elevation2 and the height above it. Still having
  // three after a rerun shows the old columns were replaced rather than added again.
  EXPECT_EQ(space().getNumAuxiliaryAttributes(), 3);
  EXPECT_EQ(laneNames().count("Elevation2 (m amsl)"), 1u);
}

TEST_F(EnvDataActionTest, CancelledDialogsKeepWhatTheTrackHad) {
  writeTile();
  openWindow({"A"});
  run();
  const std::vector<double> good = column(vocabulary::envdataElevation2);
  ASSERT_EQ(good.size(), 2u);

  // The tile goes; a rerun cancelled at the report must not put NaN over the good column.
  QFile::remove(tileFile());
  // Rejecting only the report lets the run go ahead while the stored column must stay the same.
  envAsker->resultAnswer = QDialog::Rejected;
  run();
  // With the tile gone, the report names both the missing file and the folder it was looked for
  // in.
  EXPECT_TRUE(envAsker->report.contains("ASTGTMV003_N47E008_dem.tif"));
  EXPECT_TRUE(envAsker->report.contains("Data source folder: " + tiles.path() + "\n"));
  EXPECT_EQ(column(vocabulary::envdataElevation2), good);

  // Cancel on the parameter dialog starts nothing.
  dialogs.clear();
  envAsker->parameterAnswer = QDialog::Rejected;
  run();
  EXPECT_EQ(dialogs, std::vector<QString>{"EnvDataParameterDialog"});
  EXPECT_EQ(column(vocabulary::envdataElevation2), good);
  EXPECT_TRUE(messages.empty());
}

TEST_F(EnvDataActionTest, SelectionChecks) {
  const QString single = "Please select a single trajectory for this operation";
  const struct {
    std::vector<std::string> groupings;
    bool burstsOnly;
    const char* title;
  } cases[] = {{{"A", "B"}, false, "Too many trajectories"}, {{"A"}, true, "No data selected"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    messages.clear();
    dialogs.clear();
    // Each case builds its own window and study, so a message left over from the previous case
    // cannot count.
    openWindow(c.groupings, c.burstsOnly);
    run();
    // Exactly one information box and no dialog at all means the action stops before the parameter
    // dialog.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].title, c.title);
    EXPECT_EQ(messages[0].text, single);
    EXPECT_TRUE(dialogs.empty());
  }
}

TEST_F(EnvDataActionTest, TilesThatCannotBeReadAreToldAndNothingIsStored) {
  writeTile();
  openWindow({"A"});
  run();
  const std::vector<double> good = column(vocabulary::envdataElevation2);
  ASSERT_EQ(good.size(), 2u);

  // The noise bytes come from a fixed arithmetic formula on the index, so they are the same on
  // every run.
  std::vector<uint8_t> noise(70000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  tifftest::AsterTileSpec small;
  // The tile is 3600 pixels square, not the 3601 that the expected reason asks for.
  small.width = small.height = 3600;
  small.value = sample;
  tifftest::AsterTileSpec lost;
  // A NaN longitude gives a corner that the reason text reports as "nan".
  lost.lon = NAN;
  lost.value = sample;
  // Reprojected to UTM zone 32N and saved under the ASTER name: every height read -99999.
  tifftest::AsterTileSpec utm;
  utm.projectedType = 32632;
  utm.tieX = 425000;
  utm.tieY = 5320000;
  utm.stepX = utm.stepY = 30;
  utm.value = sample;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    QString reason;
  } cases[] = {
      {"no TIFF", {'n', 'o', 't', 'e'}, "the file cannot be read as a GeoTIFF: it cannot be opened"},
      {"random bytes", noise, "the file cannot be read as a GeoTIFF: "},
      {"NaN origin", tifftest::asterTile(lost), "the tile's georeference cannot be used: the corner nan"},
      {"wrong size", tifftest::asterTile(small), "expected GeoTIFF with size 3601 x 3601"},
      {"projected", tifftest::asterTile(utm),
       "the tile's georeference does not lay out its cell N47E008 in geographic degrees: it is in a projected "
       "coordinate system (ProjectedCSTypeGeoKey 32632)"},
  };
  // Each case overwrites the same tile file and reruns the action, and the column from the first
  // good run must survive every one of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tifftest::writeBytes(tileFile().toStdString(), c.bytes));
    messages.clear();
    dialogs.clear();
    run();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    // The check uses startsWith because the reason for random bytes is only a prefix. On failure
    // the full message is printed.
    EXPECT_TRUE(messages[0].text.startsWith("File: " + tileFile() + "\n" + c.reason)) << messages[0].text.toStdString();
    EXPECT_EQ(dialogs, std::vector<QString>{"EnvDataParameterDialog"});  // no report of "successful" fixes
    EXPECT_EQ(column(vocabulary::envdataElevation2), good);
  }
}

// Cancel on the progress of a long run stores nothing and shows no report.
TEST_F(EnvDataActionTest, CancelDuringTheRunStoresNothing) {
  writeTile();
  MainWindow& w = makeRoadsWindow();
  auto a = std::make_unique<EnvDataAsker>(&messages, &dialogs, &urls);
  envAsker = a.get();
  w.setAsker(std::move(a));
  std::vector<treetest::Fix> fixes;
  // One million fixes spread over 3000 columns and 2000 rows (rows 1..2000) of the tile make the
  // run long enough for a progress dialog to appear.
  for (int i = 0; i < 1000000; ++i) fixes.push_back({1000 + i, 8 + (i % 3000) / 3600.0, 48 - (1 + i % 2000) / 3600.0});
  StudyMaps maps;
  maps.event_spaces["A"] = treetest::eventSpace("A", fixes);
  openStudy(std::make_unique<mbstudy>(std::move(maps)));

  bool pressed = false;
  // The timer is queued before run(), so it can only fire while the action processes events, which
  // is while its progress dialog is up. The pressed flag confirms that it did.
  QTimer::singleShot(0, &w, [&] {
    for (QProgressDialog* p : w.findChildren<QProgressDialog*>())
      for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled()) {
          // The click goes to any visible, enabled button in any progress dialog, which cancels
          // the run.
          QTest::mouseClick(b, Qt::LeftButton);
          pressed = true;
        }
  });
  run();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(dialogs, std::vector<QString>{"EnvDataParameterDialog"});
  EXPECT_TRUE(messages.empty());
  // An index of -1 means no elevation column was added to the track.
  EXPECT_EQ(space().findAuxiliaryIndex(&vocabulary::envdataElevation2), -1);
}

}  // namespace
