/*
 * Copies the shared calibration controls between a MagCalDialogSettings record and the form.
 * updateGui shows them and updateModel reads them back, both through the same
 * CalibrationDialogFields bundle, so the two directions stay in step.
 */
#include "imu/magcaldialog.h"

#include "imu/CalibrationDialogFields.h"
#include "ui_magcaldialog.h"

namespace {
// The same five controls, in the same order, as the IMU dialog's bundle.
CalibrationDialogFields fields(Ui::MagCalDialog* ui) {
  return {ui->checkBox_RestrictToSelection, ui->checkBox_ClearTarget, ui->radioButton_OnePass,
          ui->radioButton_TwoPass, ui->lineEdit_PercentOutliers};
}
}  // namespace

MagCalDialog::MagCalDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::MagCalDialog>()) {
  ui->setupUi(this);
  connect(ui->toggle_interactive_IMU, &QPushButton::pressed, this, &MagCalDialog::switch_to_interactive);
  // Here only the outlier percentage is a number field.
  CalibrationDialog_guardNumbers(ui->buttonBox, {ui->lineEdit_PercentOutliers});
}

MagCalDialog::~MagCalDialog() = default;

void MagCalDialog::updateGui(const MagCalDialogSettings& s) {
  fields(ui.get()).show(s.restrictToSelection, s.clearTarget, s.calibrationPasses,
                        s.calibrationRemovePercentOutliers);
}

void MagCalDialog::updateModel(MagCalDialogSettings& s) const {
  fields(ui.get()).read(s.restrictToSelection, s.clearTarget, s.calibrationPasses,
                        s.calibrationRemovePercentOutliers);
}
