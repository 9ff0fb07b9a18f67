// The episode parameter dialog offscreen: the controls set from a record and read back with
// their unit conversions and clamping, and the three kind groups ticked by the user.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "timeviews/LocalEpisodeParameterDialog.h"

namespace {
// The dialog is shown before each test. Controls collects its form widgets by object name, so the
// tests read and click the real controls.
class EpisodeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }
  // toGui writes the record into the controls, and toModel reads them back into a copy of the
  // input, so any field toModel doesn't write comes back with its input value.
  LocalEpisodeParameter roundTrip(const LocalEpisodeParameter& in) {
    dialog.toGui(in);
    LocalEpisodeParameter out = in;
    dialog.toModel(out);
    return out;
  }
  // As the user ticks or unticks a group: Space on its title check box.
  void click(QGroupBox* g) { QTest::keyClick(g, Qt::Key_Space); }

  // This member must stay declared before ui, because members are built in declaration order and
  // ui is initialised from &dialog.
  LocalEpisodeParameterDialog dialog{nullptr};
  // The form's controls, by their object names.
  struct Controls {
    explicit Controls(QWidget* d) {
      // Each pointer's own declared type picks the findChild type: decltype(*into) is a reference
      // to the control type, so removing the reference gives, for example, QSpinBox.
      auto find = [d](auto*& into, const char* name) {
        into = d->findChild<std::remove_reference_t<decltype(*into)>*>(name);
        // In a constructor ASSERT can't be used, so a missing name gives a failure and a null
        // pointer that later checks would dereference.
        EXPECT_NE(into, nullptr) << name;
      };
      find(groupBox_SpatialEpisode, "groupBox_SpatialEpisode");
      find(groupBox_SpeedEpisode, "groupBox_SpeedEpisode");
      find(groupBox_InteractionEpisode, "groupBox_InteractionEpisode");
      find(spinBox_MaximumSizeInMeters, "spinBox_MaximumSizeInMeters");
      find(spinBox_MinimumDurationInMinutes, "spinBox_MinimumDurationInMinutes");
      find(spinBox_SpatialOverlapIsGreaterThanInPercent, "spinBox_SpatialOverlapIsGreaterThanInPercent");
      find(checkBox_MergeConsecutiveEpsiodes, "checkBox_MergeConsecutiveEpsiodes");
      find(doubleSpinBox_TimeDeltaMin, "doubleSpinBox_TimeDeltaMin");
      find(doubleSpinBox_SpeedMax, "doubleSpinBox_SpeedMax");
      find(doubleSpinBox_RotationSpeedMin, "doubleSpinBox_RotationSpeedMin");
      find(doubleSpinBox_InteractionEpisodeMaximumTimeDelta, "doubleSpinBox_InteractionEpisodeMaximumTimeDelta");
      find(doubleSpinBox_InteractionEpisodeMaximumDistance, "doubleSpinBox_InteractionEpisodeMaximumDistance");
    }
    QGroupBox *groupBox_SpatialEpisode, *groupBox_SpeedEpisode, *groupBox_InteractionEpisode;
    QSpinBox *spinBox_MaximumSizeInMeters, *spinBox_MinimumDurationInMinutes,
        *spinBox_SpatialOverlapIsGreaterThanInPercent;
    QCheckBox* checkBox_MergeConsecutiveEpsiodes;
    QDoubleSpinBox *doubleSpinBox_TimeDeltaMin, *doubleSpinBox_SpeedMax, *doubleSpinBox_RotationSpeedMin,
        *doubleSpinBox_InteractionEpisodeMaximumTimeDelta, *doubleSpinBox_InteractionEpisodeMaximumDistance;
  } ui{&dialog};
};
}  // namespace

TEST_F(EpisodeDialogTest, OpensWithTheDefaults) {
  dialog.toGui(LocalEpisodeParameter());
  EXPECT_EQ(dialog.windowTitle(), "Dialog");
  EXPECT_TRUE(ui.groupBox_SpatialEpisode->isChecked());
  EXPECT_FALSE(ui.groupBox_SpeedEpisode->isChecked());
  EXPECT_FALSE(ui.groupBox_InteractionEpisode->isChecked());
  EXPECT_EQ(ui.spinBox_MaximumSizeInMeters->value(), 200);
  // 3600 s in the record shows as 60 in a minutes box.
  EXPECT_EQ(ui.spinBox_MinimumDurationInMinutes->value(), 60);
  EXPECT_EQ(ui.spinBox_MinimumDurationInMinutes->suffix(), "min");
  // Text checks cover both the two decimal places and the unit suffix of the double spin boxes.
  EXPECT_EQ(ui.doubleSpinBox_TimeDeltaMin->text(), "0.90s");
  EXPECT_EQ(ui.doubleSpinBox_SpeedMax->text(), "50.00m/s");
  EXPECT_EQ(ui.doubleSpinBox_RotationSpeedMin->text(), "7.00deg/s");
  EXPECT_EQ(ui.doubleSpinBox_InteractionEpisodeMaximumTimeDelta->value(), 600);
  // An unticked group disables its controls; merging is never offered.
  EXPECT_FALSE(ui.doubleSpinBox_TimeDeltaMin->isEnabled());
  EXPECT_TRUE(ui.spinBox_MaximumSizeInMeters->isEnabled());
  // With spatial ticked, the merge box and the overlap box are still disabled.
  EXPECT_FALSE(ui.checkBox_MergeConsecutiveEpsiodes->isEnabled());
  EXPECT_FALSE(ui.spinBox_SpatialOverlapIsGreaterThanInPercent->isEnabled());
}

TEST_F(EpisodeDialogTest, UnitConversionsAndClamping) {
  struct Case {
    const char* what;
    double size, duration, slip;  // in the record
    int shownSize, shownMinutes;
    double backSize, backDuration, backSlip;
  };
  // Worked cases: 5400 s shows 90 min and returns 5400. 100 s shows the minimum of 60 min and
  // returns 3600. 200.7 m becomes 200. 5000 m clamps to 1000, 1e12 s to 1440 min (86400 s), and a
  // slip of 500 to 99.99. 3 m rises to 10.
  const Case cases[] = {
      {"90 min", 200, 5400, 30, 200, 90, 200, 5400, 30},
      {"below the minimum duration", 200, 100, 30, 200, 60, 200, 3600, 30},
      {"fraction of a metre dropped", 200.7, 3600, 30, 200, 60, 200, 3600, 30},
      {"size and slip above their ranges", 5000, 1e12, 500, 1000, 1440, 1000, 86400, 99.99},
      {"size below its range", 3, 3600, 0, 10, 60, 10, 3600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalEpisodeParameter p;
    p.maxSizeInMeters_ = c.size;
    p.minDurationInSeconds_ = c.duration;
    p.interactionDetectionMaxTimeSlipInSeconds_ = c.slip;
    const LocalEpisodeParameter back = roundTrip(p);
    EXPECT_EQ(ui.spinBox_MaximumSizeInMeters->value(), c.shownSize);
    EXPECT_EQ(ui.spinBox_MinimumDurationInMinutes->value(), c.shownMinutes);
    EXPECT_EQ(back.maxSizeInMeters_, c.backSize);
    EXPECT_EQ(back.minDurationInSeconds_, c.backDuration);
    // The slip is compared as a double with tolerance, since 99.99 comes back through the spin
    // box's double.
    EXPECT_DOUBLE_EQ(back.interactionDetectionMaxTimeSlipInSeconds_, c.backSlip);
  }
}

// The merge and overlap values come back as set; roundTrip's copy of the input would keep them
// even if toModel never wrote them.
TEST_F(EpisodeDialogTest, EveryFieldSurvivesTheRoundTripAndMergeFieldsAreTheCallers) {
  LocalEpisodeParameter p;
  p.spatialEpisodeEnabled_ = false;
  p.speedEpisodeEnabled_ = true;
  p.interactionEpisodeEnabled_ = true;  // toGui may tick more than one
  p.minTimeDeltaInSeconds_ = 0.5;
  p.maxTimeDeltaInSeconds_ = 2.25;
  p.minSpeedInMeterPerSecond_ = 1.5;
  p.maxSpeedInMeterPerSecond_ = 12.75;
  p.minRotationSpeedInDegreePerSecond_ = 3;
  p.maxRotationSpeedInDegreePerSecond_ = 45.5;
  p.interactionEpisodeMaximumTimeDeltaInSeconds_ = 1200;
  p.interactionEpisodeMaximumDistanceInMeters_ = 25.5;
  p.mergeConsecutiveEpisodes_ = true;
  p.spatialOverlapGreaterThanInPercent_ = 70;
  const LocalEpisodeParameter back = roundTrip(p);
  EXPECT_FALSE(back.spatialEpisodeEnabled_);
  EXPECT_TRUE(back.speedEpisodeEnabled_);
  EXPECT_TRUE(back.interactionEpisodeEnabled_);
  EXPECT_EQ(back.minTimeDeltaInSeconds_, 0.5);
  EXPECT_EQ(back.maxTimeDeltaInSeconds_, 2.25);
  EXPECT_EQ(back.minSpeedInMeterPerSecond_, 1.5);
  EXPECT_EQ(back.maxSpeedInMeterPerSecond_, 12.75);
  EXPECT_EQ(back.minRotationSpeedInDegreePerSecond_, 3);
  EXPECT_EQ(back.maxRotationSpeedInDegreePerSecond_, 45.5);
  EXPECT_EQ(back.interactionEpisodeMaximumTimeDeltaInSeconds_, 1200);
  EXPECT_EQ(back.interactionEpisodeMaximumDistanceInMeters_, 25.5);
  EXPECT_TRUE(back.mergeConsecutiveEpisodes_);
  EXPECT_EQ(back.spatialOverlapGreaterThanInPercent_, 70);
  // The time window's smallest step is 0.01 s.
  p.minTimeDeltaInSeconds_ = 0;
  // The time window's minimum clamps 0 up to 0.01.
  EXPECT_EQ(roundTrip(p).minTimeDeltaInSeconds_, 0.01);
}

TEST_F(EpisodeDialogTest, TickingAGroupUnticksTheOthers) {
  dialog.toGui(LocalEpisodeParameter());
  QGroupBox* spatial = ui.groupBox_SpatialEpisode;
  QGroupBox* speed = ui.groupBox_SpeedEpisode;
  QGroupBox* interaction = ui.groupBox_InteractionEpisode;
  // Snapshot of the three tick states in the order spatial, speed, interaction.
  auto state = [&] { return std::vector<bool>{spatial->isChecked(), speed->isChecked(), interaction->isChecked()}; };

  // Ticking a group by the keyboard unticks the others, whichever was ticked before.
  click(speed);
  EXPECT_EQ(state(), (std::vector<bool>{false, true, false}));
  click(interaction);
  EXPECT_EQ(state(), (std::vector<bool>{false, false, true}));
  // Unticking leaves the others alone: none is ticked.
  click(interaction);
  EXPECT_EQ(state(), (std::vector<bool>{false, false, false}));
  click(spatial);
  EXPECT_EQ(state(), (std::vector<bool>{true, false, false}));
  // Enabled state follows the ticks: spatial's controls are on, interaction's are off.
  EXPECT_TRUE(ui.spinBox_MaximumSizeInMeters->isEnabled());
  EXPECT_FALSE(ui.doubleSpinBox_InteractionEpisodeMaximumDistance->isEnabled());

  // Programmatic ticks do not untick.
  LocalEpisodeParameter all;
  all.speedEpisodeEnabled_ = all.interactionEpisodeEnabled_ = true;
  // Setting all three through toGui leaves all three ticked, because the exclusivity only follows
  // user clicks.
  dialog.toGui(all);
  EXPECT_EQ(state(), (std::vector<bool>{true, true, true}));
}
