#pragma once
// Asks for the name and layer of a new annotation category. It only collects the
// texts; the burst view trims, validates and registers them.
#include <QDialog>

#include <string>
#include <vector>

namespace Ui {
class AddAnnotationCategoryDialog;
}

class AddAnnotationCategoryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AddAnnotationCategoryDialog(QWidget* parent = nullptr);
  ~AddAnnotationCategoryDialog() override;

  void setLayers(std::vector<std::string> layers);
  // The texts as typed, UTF-8, untrimmed.
  std::string getLayer() const;
  std::string getCategory() const;

 private:
  Ui::AddAnnotationCategoryDialog* ui;
};
