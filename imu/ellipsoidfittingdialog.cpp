/*
 * Sets up the generated form, then creates a paint panel from the mask, result and both spaces
 * under the graph widget and adds it to the form's horizontal layout.
 */
#include "imu/ellipsoidfittingdialog.h"

#include "imu/EllipsoidFittingPaintPanel.h"
#include "ui_ellipsoidfittingdialog.h"

EllipsoidFittingDialog::EllipsoidFittingDialog(const std::vector<char>& mask, const CalibrationResult& result,
                                               const BurstSpace* uncalibrated, const BurstSpace* calibrated,
                                               QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EllipsoidFittingDialog>()) {
  ui->setupUi(this);
  panel_ = new EllipsoidFittingPaintPanel(mask, result, uncalibrated, calibrated, ui->widgetGraph);
  ui->horizontalLayout->addWidget(panel_);
}

// Defined here, where Ui::EllipsoidFittingDialog is complete, so the unique_ptr can delete it.
EllipsoidFittingDialog::~EllipsoidFittingDialog() = default;
