/*
 * Helpers shared by the category-name dialogs: one ties the OK button to the name validity check,
 * and the other fills the layer combo.
 */
#include "annotation/CategoryNameFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "annotation/AnnotationCategories.h"

namespace category_name_fields {

void connectOkEnabling(QComboBox* layers, QLineEdit* category, QDialogButtonBox* buttons) {
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  auto follow = [ok](const QString& text) {
    ok->setEnabled(AnnotationCategories::isValidCategoryName(text.toStdString()));
  };
  // Both signals feed the same lambda, and passing ok as the context object ends the connections
  // when the button is destroyed.
  QObject::connect(category, &QLineEdit::textChanged, ok, follow);
  QObject::connect(layers, &QComboBox::currentTextChanged, ok, follow);
}

void appendLayers(QComboBox* layers, const std::vector<std::string>& names) {
  for (const std::string& name : names) layers->addItem(QString::fromStdString(name));
}

}  // namespace category_name_fields
