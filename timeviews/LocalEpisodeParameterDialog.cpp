/*
 * Maps a LocalEpisodeParameter onto the dialog's controls and back. The constructor starts with
 * only the spatial group ticked and disables the merge and overlap controls. It also routes each
 * group's clicked signal to groupClicked, which keeps at most one group ticked by hand. toGui
 * fills every control from a parameter set, and toModel reads the same controls back, turning the
 * minutes shown into seconds.
 */
#include "timeviews/LocalEpisodeParameterDialog.h"

#include <cmath>
#include <limits>

#include "ui_LocalEpisodeParameterDialog.h"

namespace {
// The fraction dropped; values beyond int (or NaN) become the nearest end, which the spin
// box then clamps into its range like any other value outside it.
int truncatedInt(double v) {
  // NaN maps to int's minimum, so a NaN setting shows as the spin box's lowest value once the box
  // clamps it.
  if (std::isnan(v)) return std::numeric_limits<int>::min();
  // The comparisons run in double so that a value such as 1e12 is caught before the int cast,
  // which is undefined outside int's range.
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  // The cast truncates toward zero: 12.9 gives 12 and -3.7 gives -3.
  return int(v);
}
}  // namespace

LocalEpisodeParameterDialog::LocalEpisodeParameterDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_LocalEpisodeParameterDialog) {
  ui->setupUi(this);
  // This is only the starting state; toGui sets all three groups again.
  ui->groupBox_SpatialEpisode->setChecked(true);
  ui->groupBox_SpeedEpisode->setChecked(false);
  ui->groupBox_InteractionEpisode->setChecked(false);
  // clicked comes from the user only, so toGui's settings never untick the other groups.
  for (QGroupBox* g : {ui->groupBox_SpatialEpisode, ui->groupBox_SpeedEpisode, ui->groupBox_InteractionEpisode})
    connect(g, &QGroupBox::clicked, this, [this, g](bool checked) { groupClicked(g, checked); });
  // Merging is not part of the detection.
  ui->checkBox_MergeConsecutiveEpsiodes->setEnabled(false);
  ui->spinBox_SpatialOverlapIsGreaterThanInPercent->setEnabled(false);
}

// The generated ui object is created with new in the constructor, and this is where it is freed.
LocalEpisodeParameterDialog::~LocalEpisodeParameterDialog() { delete ui; }

void LocalEpisodeParameterDialog::groupClicked(QGroupBox* group, bool checked) {
  // Unticking a group leaves the other two alone, so all three may end up unticked.
  if (!checked) return;
  for (QGroupBox* g : {ui->groupBox_SpatialEpisode, ui->groupBox_SpeedEpisode, ui->groupBox_InteractionEpisode})
    if (g != group) g->setChecked(false);
}

void LocalEpisodeParameterDialog::toGui(const LocalEpisodeParameter& p) {
  ui->groupBox_SpatialEpisode->setChecked(p.spatialEpisodeEnabled_);
  // Fractional metres are dropped: 12.7 m shows as 12, and toModel then writes back 12.
  ui->spinBox_MaximumSizeInMeters->setValue(truncatedInt(p.maxSizeInMeters_));
  // Fractional minutes are dropped on the way in: 150 s shows as 2 minutes, and an unedited
  // toModel writes back 120 s.
  ui->spinBox_MinimumDurationInMinutes->setValue(truncatedInt(p.minDurationInSeconds_ / 60));
  ui->groupBox_SpeedEpisode->setChecked(p.speedEpisodeEnabled_);
  // The double spin boxes take the values directly; each box's own range and decimals limit what
  // it shows.
  ui->doubleSpinBox_TimeDeltaMin->setValue(p.minTimeDeltaInSeconds_);
  ui->doubleSpinBox_TimeDeltaMax->setValue(p.maxTimeDeltaInSeconds_);
  ui->doubleSpinBox_SpeedMin->setValue(p.minSpeedInMeterPerSecond_);
  ui->doubleSpinBox_SpeedMax->setValue(p.maxSpeedInMeterPerSecond_);
  ui->doubleSpinBox_RotationSpeedMin->setValue(p.minRotationSpeedInDegreePerSecond_);
  ui->doubleSpinBox_RotationSpeedMax->setValue(p.maxRotationSpeedInDegreePerSecond_);
  ui->groupBox_InteractionEpisode->setChecked(p.interactionEpisodeEnabled_);
  ui->doubleSpinBox_InteractionDetectionMaximumTimeSlip->setValue(p.interactionDetectionMaxTimeSlipInSeconds_);
  ui->doubleSpinBox_InteractionEpisodeMaximumTimeDelta->setValue(p.interactionEpisodeMaximumTimeDeltaInSeconds_);
  ui->doubleSpinBox_InteractionEpisodeMaximumDistance->setValue(p.interactionEpisodeMaximumDistanceInMeters_);
}

// This reads exactly the controls toGui writes. A round trip without edits therefore returns the
// values as displayed (truncated and clamped), which may differ from the original.
void LocalEpisodeParameterDialog::toModel(LocalEpisodeParameter& p) const {
  p.spatialEpisodeEnabled_ = ui->groupBox_SpatialEpisode->isChecked();
  p.maxSizeInMeters_ = ui->spinBox_MaximumSizeInMeters->value();
  // Minutes go back to seconds here, so 2 in the box becomes 120.0.
  p.minDurationInSeconds_ = ui->spinBox_MinimumDurationInMinutes->value() * 60.0;
  p.speedEpisodeEnabled_ = ui->groupBox_SpeedEpisode->isChecked();
  p.minTimeDeltaInSeconds_ = ui->doubleSpinBox_TimeDeltaMin->value();
  p.maxTimeDeltaInSeconds_ = ui->doubleSpinBox_TimeDeltaMax->value();
  p.minSpeedInMeterPerSecond_ = ui->doubleSpinBox_SpeedMin->value();
  p.maxSpeedInMeterPerSecond_ = ui->doubleSpinBox_SpeedMax->value();
  p.minRotationSpeedInDegreePerSecond_ = ui->doubleSpinBox_RotationSpeedMin->value();
  p.maxRotationSpeedInDegreePerSecond_ = ui->doubleSpinBox_RotationSpeedMax->value();
  p.interactionEpisodeEnabled_ = ui->groupBox_InteractionEpisode->isChecked();
  p.interactionDetectionMaxTimeSlipInSeconds_ = ui->doubleSpinBox_InteractionDetectionMaximumTimeSlip->value();
  p.interactionEpisodeMaximumTimeDeltaInSeconds_ = ui->doubleSpinBox_InteractionEpisodeMaximumTimeDelta->value();
  p.interactionEpisodeMaximumDistanceInMeters_ = ui->doubleSpinBox_InteractionEpisodeMaximumDistance->value();
}
