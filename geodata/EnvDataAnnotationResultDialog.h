#pragma once
// Shows the report of an environmental-data annotation, read only. Ok keeps the result,
// Cancel drops it.
#include <QDialog>

class Ui_EnvDataAnnotationResultDialog;

class EnvDataAnnotationResultDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EnvDataAnnotationResultDialog(QWidget* parent);
  ~EnvDataAnnotationResultDialog() override;

  void toGui(const QString& report);
  QString reportText() const;

 private:
  Ui_EnvDataAnnotationResultDialog* ui;
};
