/*
 * The form class is only forward-declared here, so the destructor is declared in this file and
 * defined in the source file, where the form is complete.
 */
#pragma once
// "Calibrate Magnetic Field": edits a MagCalDialogSettings record.
#include <QDialog>

#include <memory>

#include "app/ImuCalibrationSettings.h"

namespace Ui {
class MagCalDialog;
}

class MagCalDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MagCalDialog(QWidget* parent = nullptr);
  ~MagCalDialog() override;

  void updateGui(const MagCalDialogSettings& settings);
  void updateModel(MagCalDialogSettings& settings) const;

 signals:
  void switch_to_interactive();

 private:
  std::unique_ptr<Ui::MagCalDialog> ui;
};
