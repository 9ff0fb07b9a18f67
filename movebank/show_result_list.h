#pragma once
// The list in which the user picks studies, tags, individuals or deployments; a filter
// narrows the shown lines, and the positions of the picked entries come back.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class show_result_list;
}

class show_result_list : public QDialog {
  Q_OBJECT
 public:
  explicit show_result_list(QWidget* widget);
  ~show_result_list() override;

  void setTitle(const QString& title);
  void setPrintableList(const std::vector<std::string>& list);
  // The same in steps of some thousand lines, telling `progress` the lines added so far and
  // the total after each; false (and a partly filled list) when `progress` returned false.
  // A list of 200,000 lines is filled without freezing the window.
  bool setPrintableList(const std::vector<std::string>& list, const std::function<bool(size_t, size_t)>& progress);
  void setMultipleSelectionActive();
  // The list positions of the selected lines, ascending.
  std::vector<int> recover_selected_items() const;

 public slots:
  void on_cancel_button_clicked();
  void on_ok_button_clicked();
  void updateList();
  void selectionChanged();

 private:
  std::unique_ptr<Ui::show_result_list> ui;
  QStringList printable_;
  // The list position of each shown line.
  std::vector<unsigned long> rows_;
};
