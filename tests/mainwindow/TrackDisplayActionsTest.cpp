// "Location Data Smoothing" and "Color Tracks by" reach the track source of every loaded
// study; a study opened later is drawn as the menu shows.
#include <QAction>
#include <gtest/gtest.h>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"

namespace {

class TrackDisplayActionsTest : public WindowTest {
 protected:
  // Opens the three-grouping study with no reference data and expects it to become the only gang.
  // It returns that gang's track source, or null if the source is of another type, so callers must
  // assert it.
  MapTrackDataSourceMbStudySmoothingImpl* openStudy(MainWindow& w) {
    LoadProjectContext context;
    w.onOpenGui(treetest::threeGroupings(), nullptr, context);
    EXPECT_EQ(appState.gangs.size(), 1u);
    return dynamic_cast<MapTrackDataSourceMbStudySmoothingImpl*>(
        appState.gangs.begin()->second->trackDataSource.get());
  }
};

TEST_F(TrackDisplayActionsTest, ColourChoiceAndSmoothingReachTheOpenStudy) {
  MainWindow& w = makeWindow();
  Ui_MainWindow* ui = w.form();
  MapTrackDataSourceMbStudySmoothingImpl* source = openStudy(w);
  ASSERT_NE(source, nullptr);
  // A freshly opened study starts with the default colouring.
  EXPECT_EQ(source->getColorTrackBy(), ColorDefault);

  // Each menu action paired with the colouring mode it should select; the last entry returns to
  // the default.
  struct Case {
    QAction* action;
    ColorTrackBy value;
  } const cases[] = {{ui->actionGPS_Speed_over_Ground, ColorSpeedOverGround},
                     {ui->actionAnnotation, ColorAnnotation},
                     {ui->actionDBBMM_Average_Window_Variance, ColorDbbmmAverageWindowVariance},
                     {ui->actionPoint_Index, ColorPointIndex},
                     {ui->actionDefaultColor, ColorDefault}};
  for (auto const& c : cases) {
    // Failures inside the loop are labelled with the action's menu text.
    SCOPED_TRACE(c.action->text().toStdString());
    c.action->trigger();
    EXPECT_EQ(source->getColorTrackBy(), c.value);
    // Re-applied at once: the map follow, which reads without preparing, finds the tracks.
    EXPECT_EQ(source->getNumTracks(), 2);
    EXPECT_EQ(source->getTrackIndexByName("B"), 1);
    EXPECT_TRUE(c.action->isChecked());
    // The window reads the mode back from whichever colour action is checked, so the menu and the
    // source must agree.
    EXPECT_EQ(w.checkedColorTrackBy(), c.value);
  }

  // Toggling smoothing on and off leaves the track count unchanged, so each toggle rebuilds the
  // same tracks.
  ui->action_location_data_smooth_layer->trigger();
  EXPECT_TRUE(w.getMapTrackSettings().smoothingEnabled);
  EXPECT_EQ(source->getNumTracks(), 2);
  ui->action_location_data_smooth_layer->trigger();
  EXPECT_FALSE(w.getMapTrackSettings().smoothingEnabled);
  EXPECT_EQ(source->getNumTracks(), 2);
}

TEST_F(TrackDisplayActionsTest, AStudyOpenedLaterFollowsTheMenu) {
  MainWindow& w = makeWindow();
  Ui_MainWindow* ui = w.form();
  // Both settings are chosen before any study exists; the source made at opening must pick them
  // up.
  ui->actionTimestamp->trigger();
  ui->action_location_data_smooth_layer->trigger();
  EXPECT_TRUE(ui->actionTimestamp->isChecked());
  EXPECT_TRUE(w.getMapTrackSettings().smoothingEnabled);

  MapTrackDataSourceMbStudySmoothingImpl* source = openStudy(w);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->getColorTrackBy(), ColorTimestamp);
  EXPECT_EQ(source->getNumTracks(), 2);
}

}  // namespace
