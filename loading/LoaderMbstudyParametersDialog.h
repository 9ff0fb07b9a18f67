#pragma once
#include <QDialog>

#include "loading/LoaderMbstudyParameters.h"

class Ui_LoaderMbstudyParametersDialog;

// "CSV File Loader": shows the loading parameters before a local load. Only the speed filter
// and its threshold can be changed, for this one load; the settings are never written here.
// Use: getDefaultParameters, construct, updateGui, exec(), updateParameters; load only when
// exec() returned Accepted.
class LoaderMbstudyParametersDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LoaderMbstudyParametersDialog(QWidget* parent = nullptr);
  ~LoaderMbstudyParametersDialog() override;

  void updateGui(const LoaderMbstudyParameters& parameters);
  // Writes the widgets back; the synonym table is left alone. A field that does not convert
  // (an empty one) reads as 0.
  void updateParameters(LoaderMbstudyParameters& parameters);

  Ui_LoaderMbstudyParametersDialog* ui() const { return ui_; }

 private:
  Ui_LoaderMbstudyParametersDialog* ui_;
};
