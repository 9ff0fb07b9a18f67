/*
 * Shows an annotation's report in a read-only text view and reads it back as plain text; the
 * generated form is built in the constructor and deleted in the destructor.
 */
#include "geodata/EnvDataAnnotationResultDialog.h"

#include "ui_EnvDataAnnotationResultDialog.h"

EnvDataAnnotationResultDialog::EnvDataAnnotationResultDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_EnvDataAnnotationResultDialog) {
  ui->setupUi(this);
}

EnvDataAnnotationResultDialog::~EnvDataAnnotationResultDialog() { delete ui; }

// Plain text: file names and numbers, never markup.
void EnvDataAnnotationResultDialog::toGui(const QString& report) { ui->textEdit->setPlainText(report); }

QString EnvDataAnnotationResultDialog::reportText() const { return ui->textEdit->toPlainText(); }
