/*
 * Fills a combo box with the key of each catalogue variable. toGui selects an earlier choice, and
 * toModel hands the shown key back to the parameter.
 */
#include "geodata/EnvDataParameterDialog.h"

#include "geodata/EnvDataVariables.h"
#include "ui_EnvDataParameterDialog.h"

EnvDataParameterDialog::EnvDataParameterDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_EnvDataParameterDialog) {
  ui->setupUi(this);
  // The keys only: the variables' tile folder plays no part in choosing one.
  const EnvDataVariables catalogue{std::string()};
  for (const auto& v : catalogue.entries())
    ui->comboBox_EnvVariable->addItem(QString::fromStdString(EnvDataVariables::key(*v)));
}

EnvDataParameterDialog::~EnvDataParameterDialog() { delete ui; }

void EnvDataParameterDialog::toGui(const EnvDataParameter& p) {
  if (!p.variables_.empty()) ui->comboBox_EnvVariable->setCurrentText(QString::fromStdString(p.variables_.front()));
}

void EnvDataParameterDialog::toModel(EnvDataParameter& p) const {
  // This appends rather than replaces, so a parameter that already lists variables keeps them and
  // gains this key after them, for example twice after a second call.
  p.variables_.push_back(ui->comboBox_EnvVariable->currentText().toStdString());
}
