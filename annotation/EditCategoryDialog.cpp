#include "annotation/EditCategoryDialog.h"

#include "ui_EditCategoryDialog.h"

EditCategoryDialog::EditCategoryDialog(QWidget* parent) : QDialog(parent), ui(new Ui::EditCategoryDialog) {
  ui->setupUi(this);
}

EditCategoryDialog::~EditCategoryDialog() { delete ui; }

void EditCategoryDialog::setCategories(const std::vector<AnnotationCategory>& categories) {
  for (const AnnotationCategory& c : categories) {
    const QStringList pair{QString::fromStdString(c.layer), QString::fromStdString(c.category)};
    ui->comboBoxCategoryName->addItem(QString::fromStdString(c.displayText()), pair);
  }
}

void EditCategoryDialog::setCategory(const AnnotationCategory& category) {
  // Matched by the pair, not the text: two categories can share a display text when
  // a name holds " | ", and the text would pick the wrong one.
  const QStringList pair{QString::fromStdString(category.layer), QString::fromStdString(category.category)};
  const int index = ui->comboBoxCategoryName->findData(pair);
  if (index >= 0) ui->comboBoxCategoryName->setCurrentIndex(index);
}

AnnotationCategory EditCategoryDialog::getCategory() const {
  const QStringList pair = ui->comboBoxCategoryName->currentData().toStringList();
  return {pair.value(0).toStdString(), pair.value(1).toStdString()};
}
