#pragma once
// A dialog around an EllipsoidFittingPaintPanel in calibration-result mode.
#include <QDialog>

#include <memory>
#include <vector>

#include "imu/EobsIMU.h"

class BurstSpace;
class EllipsoidFittingPaintPanel;
namespace Ui {
class EllipsoidFittingDialog;
}

class EllipsoidFittingDialog : public QDialog {
  Q_OBJECT
 public:
  // The spaces must outlive the dialog.
  EllipsoidFittingDialog(const std::vector<char>& mask, const CalibrationResult& result,
                         const BurstSpace* uncalibrated, const BurstSpace* calibrated, QWidget* parent = nullptr);
  ~EllipsoidFittingDialog() override;
  EllipsoidFittingPaintPanel* panel() const { return panel_; }

 private:
  std::unique_ptr<Ui::EllipsoidFittingDialog> ui;
  EllipsoidFittingPaintPanel* panel_;
};
