/*
 * Holds the generated form through ui, which it owns and deletes in the destructor. The setters
 * load the current layer and name, and the getters read back whatever the user left.
 */
#include "annotation/EditAnnotationCategoryDialog.h"

#include "annotation/CategoryNameFields.h"
#include "ui_EditAnnotationCategoryDialog.h"

EditAnnotationCategoryDialog::EditAnnotationCategoryDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::EditAnnotationCategoryDialog) {
  ui->setupUi(this);
  // Wired before any setter runs, so the texts set by setLayer and setCategory already drive the
  // OK button.
  category_name_fields::connectOkEnabling(ui->comboBox_layers, ui->lineEditCategoryName, ui->buttonBox);
}

EditAnnotationCategoryDialog::~EditAnnotationCategoryDialog() { delete ui; }

void EditAnnotationCategoryDialog::setLayers(std::vector<std::string> layers) {
  category_name_fields::appendLayers(ui->comboBox_layers, layers);
}

void EditAnnotationCategoryDialog::setLayer(const std::string& layer) {
  const QString text = QString::fromStdString(layer);
  const int index = ui->comboBox_layers->findText(text);
  // A listed layer is selected by its index; an unlisted one is set as text.
  if (index >= 0)
    ui->comboBox_layers->setCurrentIndex(index);
  else
    ui->comboBox_layers->setCurrentText(text);
}

void EditAnnotationCategoryDialog::setCategory(const std::string& category) {
  ui->lineEditCategoryName->setText(QString::fromStdString(category));
}

std::string EditAnnotationCategoryDialog::getLayer() const {
  return ui->comboBox_layers->currentText().toStdString();
}

std::string EditAnnotationCategoryDialog::getCategory() const {
  return ui->lineEditCategoryName->text().toStdString();
}
