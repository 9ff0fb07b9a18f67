/*
 * Moves an EobsIMUDialogSettings record into and out of the dialog's widgets. updateGui writes
 * each field to the form and updateModel reads the same fields back. The five controls shared with
 * the magnetometer dialog go through one CalibrationDialogFields bundle. The two integration
 * factors go through the number helpers, and the three output checkboxes map straight to booleans.
 */
#include "imu/eobsimudialog.h"

#include "imu/CalibrationDialogFields.h"
#include "ui_eobsimudialog.h"

namespace {
// Bundles the five shared controls in the order that show and read take their arguments; built
// anew for each call.
CalibrationDialogFields fields(Ui::EobsIMUDialog* ui) {
  return {ui->checkBox_RestrictToSelection, ui->checkBox_ClearTarget, ui->radioButton_OnePass,
          ui->radioButton_TwoPass, ui->lineEdit_PercentOutliers};
}
}  // namespace

EobsIMUDialog::EobsIMUDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::EobsIMUDialog>()) {
  ui->setupUi(this);
  connect(ui->toggle_interactive_IMU, &QPushButton::pressed, this, &EobsIMUDialog::switch_to_interactive);
  CalibrationDialog_guardNumbers(ui->buttonBox, {ui->lineEdit_PercentOutliers, ui->lineEdit_FirstIntegrationFactor,
                                                 ui->lineEdit_SecondIntegrationFactor});
}

// Defined here, where Ui::EobsIMUDialog is complete, so the unique_ptr can delete it.
EobsIMUDialog::~EobsIMUDialog() = default;

void EobsIMUDialog::updateGui(const EobsIMUDialogSettings& s) {
  fields(ui.get()).show(s.restrictToSelection, s.clearTarget, s.calibrationPasses,
                        s.calibrationRemovePercentOutliers);
  CalibrationDialog_setNumber(ui->lineEdit_FirstIntegrationFactor, s.sensorFusionFirstIntegrationFactor);
  CalibrationDialog_setNumber(ui->lineEdit_SecondIntegrationFactor, s.sensorFusionSecondIntegrationFactor);
  ui->checkBox_OutputCalibratedMagField->setChecked(s.outputCalibratedMagField);
  ui->checkBox_OutputFusionQuats->setChecked(s.outputFusionQuats);
  ui->checkBox_OutputFusionEulerAngles->setChecked(s.outputFusionEulerAngles);
}

void EobsIMUDialog::updateModel(EobsIMUDialogSettings& s) const {
  fields(ui.get()).read(s.restrictToSelection, s.clearTarget, s.calibrationPasses,
                        s.calibrationRemovePercentOutliers);
  s.sensorFusionFirstIntegrationFactor = CalibrationDialog_number(ui->lineEdit_FirstIntegrationFactor);
  s.sensorFusionSecondIntegrationFactor = CalibrationDialog_number(ui->lineEdit_SecondIntegrationFactor);
  s.outputCalibratedMagField = ui->checkBox_OutputCalibratedMagField->isChecked();
  s.outputFusionQuats = ui->checkBox_OutputFusionQuats->isChecked();
  s.outputFusionEulerAngles = ui->checkBox_OutputFusionEulerAngles->isChecked();
}
