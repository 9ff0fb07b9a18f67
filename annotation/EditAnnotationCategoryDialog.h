#pragma once
// Asks for a new name and layer of an existing annotation category. It only collects
// the texts; the burst view trims, validates and renames.
#include <QDialog>

#include <string>
#include <vector>

namespace Ui {
class EditAnnotationCategoryDialog;
}

class EditAnnotationCategoryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EditAnnotationCategoryDialog(QWidget* parent = nullptr);
  ~EditAnnotationCategoryDialog() override;

  void setLayers(std::vector<std::string> layers);
  // Both setters update OK as typing does.
  void setLayer(const std::string& layer);
  void setCategory(const std::string& category);
  // The texts as shown, UTF-8, untrimmed.
  std::string getLayer() const;
  std::string getCategory() const;

 private:
  Ui::EditAnnotationCategoryDialog* ui;
};
