#pragma once
// Chooses the environmental variable a track is annotated with.
#include <QDialog>

#include "geodata/EnvDataAnnotation.h"

class Ui_EnvDataParameterDialog;

class EnvDataParameterDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EnvDataParameterDialog(QWidget* parent);
  ~EnvDataParameterDialog() override;

  // Shows the first chosen key when it is one of the offered variables; an empty choice
  // leaves the first variable shown.
  void toGui(const EnvDataParameter& p);
  // Appends the shown variable's key.
  void toModel(EnvDataParameter& p) const;

 private:
  Ui_EnvDataParameterDialog* ui;
};
