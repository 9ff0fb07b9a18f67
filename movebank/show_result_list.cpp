#include "movebank/show_result_list.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>

#include "ui_show_result_list.h"

show_result_list::show_result_list(QWidget* widget)
    : QDialog(widget), ui(std::make_unique<Ui::show_result_list>()) {
  ui->setupUi(this);
  connect(ui->listFilter, &QLineEdit::textChanged, this, &show_result_list::updateList);
  connect(ui->caseSensitive, &QCheckBox::stateChanged, this, &show_result_list::updateList);
  connect(ui->result_list, &QListWidget::itemSelectionChanged, this, &show_result_list::selectionChanged);
  updateList();
}

show_result_list::~show_result_list() = default;

void show_result_list::setTitle(const QString& title) { setWindowTitle(title); }

void show_result_list::setPrintableList(const std::vector<std::string>& list) {
  printable_ = list;
  updateList();
}

void show_result_list::setMultipleSelectionActive() {
  ui->result_list->setSelectionMode(QAbstractItemView::MultiSelection);
}

void show_result_list::updateList() {
  ui->result_list->clear();
  rows_.clear();
  const QString filter = ui->listFilter->text();
  const Qt::CaseSensitivity cs = ui->caseSensitive->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (size_t p = 0; p < printable_.size(); ++p) {
    const QString text = QString::fromStdString(printable_[p]);
    if (!filter.isEmpty() && !text.contains(filter, cs)) continue;
    rows_[static_cast<unsigned long>(ui->result_list->count())] = static_cast<unsigned long>(p);
    ui->result_list->addItem(text);
  }
  selectionChanged();
}

void show_result_list::selectionChanged() {
  ui->ok_button->setEnabled(!ui->result_list->selectionModel()->selectedIndexes().isEmpty());
}

std::vector<int> show_result_list::recover_selected_items() const {
  std::vector<int> out;
  for (const QModelIndex& index : ui->result_list->selectionModel()->selectedIndexes()) {
    const auto it = rows_.find(static_cast<unsigned long>(index.row()));
    if (it != rows_.end()) out.push_back(static_cast<int>(it->second));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void show_result_list::on_ok_button_clicked() { done(1); }

void show_result_list::on_cancel_button_clicked() { done(0); }
