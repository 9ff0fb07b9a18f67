#pragma once
// Lets the user pick another existing category for one annotation.
#include <QDialog>

#include <vector>

#include "annotation/AnnotationCategory.h"

namespace Ui {
class EditCategoryDialog;
}

class EditCategoryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EditCategoryDialog(QWidget* parent = nullptr);
  ~EditCategoryDialog() override;

  // One entry per category, in the given order: its display text, and the pair
  // [layer, category] as data, since the text is ambiguous when a name holds " | ".
  void setCategories(const std::vector<AnnotationCategory>& categories);
  // Makes the category's entry current; no change when it is not listed.
  void setCategory(const AnnotationCategory& category);
  // The current entry's pair; needs a current entry.
  AnnotationCategory getCategory() const;

 private:
  Ui::EditCategoryDialog* ui;
};
