/*
 * Collects the layer and the name of a new annotation category through a generated form. The
 * constructor builds the form, sets the OK button's first state from the name check in
 * AnnotationCategories, and then passes the layer box, the name field and the button box to
 * category_name_fields. setLayers fills the layer box through the same helper, and the getters
 * read whatever the widgets currently hold.
 */
#include "annotation/AddAnnotationCategoryDialog.h"

#include <QPushButton>

#include "annotation/AnnotationCategories.h"
#include "annotation/CategoryNameFields.h"
#include "ui_AddAnnotationCategoryDialog.h"

AddAnnotationCategoryDialog::AddAnnotationCategoryDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::AddAnnotationCategoryDialog) {
  ui->setupUi(this);
  // The name field starts empty, so OK starts disabled.
  ui->buttonBox->button(QDialogButtonBox::Ok)
      ->setEnabled(AnnotationCategories::isValidCategoryName(ui->lineEditCategoryName->text().toStdString()));
  category_name_fields::connectOkEnabling(ui->comboBox_layers, ui->lineEditCategoryName, ui->buttonBox);
}

AddAnnotationCategoryDialog::~AddAnnotationCategoryDialog() { delete ui; }

void AddAnnotationCategoryDialog::setLayers(std::vector<std::string> layers) {
  category_name_fields::appendLayers(ui->comboBox_layers, layers);
}

std::string AddAnnotationCategoryDialog::getLayer() const { return ui->comboBox_layers->currentText().toStdString(); }

std::string AddAnnotationCategoryDialog::getCategory() const {
  return ui->lineEditCategoryName->text().toStdString();
}
