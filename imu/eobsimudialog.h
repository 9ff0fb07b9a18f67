#pragma once
// "Calibrate IMU Data": edits an EobsIMUDialogSettings record.
#include <QDialog>

#include <memory>

#include "app/ImuCalibrationSettings.h"

namespace Ui {
class EobsIMUDialog;
}

class EobsIMUDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EobsIMUDialog(QWidget* parent = nullptr);
  ~EobsIMUDialog() override;

  void updateGui(const EobsIMUDialogSettings& settings);
  void updateModel(EobsIMUDialogSettings& settings) const;

 signals:
  // "Interactive Selection" was pressed (on press, not release).
  void switch_to_interactive();

 private:
  std::unique_ptr<Ui::EobsIMUDialog> ui;
};
