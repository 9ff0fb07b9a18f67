/*
 * A pick list that keeps the full text in printable_ and, in rows_, the list position of each
 * shown row. updateList rebuilds the shown lines from the filter text and the case checkbox;
 * recover_selected_items maps selected rows back through rows_. The OK button is enabled only
 * while something is selected.
 */
#include "movebank/show_result_list.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>

#include "ui_show_result_list.h"

show_result_list::show_result_list(QWidget* widget)
    : QDialog(widget), ui(std::make_unique<Ui::show_result_list>()) {
  ui->setupUi(this);
  // Every line has the same height: the list lays out 200,000 lines without measuring each.
  ui->result_list->setUniformItemSizes(true);
  connect(ui->listFilter, &QLineEdit::textChanged, this, &show_result_list::updateList);
  connect(ui->caseSensitive, &QCheckBox::stateChanged, this, &show_result_list::updateList);
  connect(ui->result_list, &QListWidget::itemSelectionChanged, this, &show_result_list::selectionChanged);
  // Called with the list still empty, so OK starts disabled.
  updateList();
}

show_result_list::~show_result_list() = default;

void show_result_list::setTitle(const QString& title) { setWindowTitle(title); }

void show_result_list::setPrintableList(const std::vector<std::string>& list) { setPrintableList(list, {}); }

bool show_result_list::setPrintableList(const std::vector<std::string>& list,
                                        const std::function<bool(size_t, size_t)>& progress) {
  printable_.clear();
  printable_.reserve(static_cast<int>(list.size()));
  // With a filter typed, the filter is applied in one pass and progress is never called.
  if (!ui->listFilter->text().isEmpty()) {
    for (const std::string& line : list) printable_.push_back(QString::fromStdString(line));
    updateList();
    return true;
  }
  // No filter: every line is shown, in list order.
  ui->result_list->clear();
  rows_.clear();
  rows_.reserve(list.size());
  constexpr size_t kStep = 8192;
  // Steps of 8192: 20,000 lines report 8192, 16384 and 20000 of 20000.
  for (size_t from = 0; from < list.size(); from += kStep) {
    QStringList shown;
    const size_t to = std::min(list.size(), from + kStep);
    for (size_t p = from; p < to; ++p) {
      printable_.push_back(QString::fromStdString(list[p]));
      shown.push_back(printable_.back());
      rows_.push_back(static_cast<unsigned long>(p));
    }
    ui->result_list->addItems(shown);
    // A refusal leaves the rows added so far, with rows_ matching them, and skips the button
    // update.
    if (progress && !progress(to, list.size())) return false;
  }
  selectionChanged();
  return true;
}

void show_result_list::setMultipleSelectionActive() {
  ui->result_list->setSelectionMode(QAbstractItemView::MultiSelection);
}

void show_result_list::updateList() {
  ui->result_list->clear();
  rows_.clear();
  const QString filter = ui->listFilter->text();
  const Qt::CaseSensitivity cs = ui->caseSensitive->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // One insertion for all shown lines: item by item, a list of 200,000 studies froze the window.
  QStringList shown;
  shown.reserve(printable_.size());
  for (int p = 0; p < printable_.size(); ++p) {
    // An empty filter shows every line.
    if (!filter.isEmpty() && !printable_[p].contains(filter, cs)) continue;
    // Stores the list position, so a selected filtered row still yields its place in the full
    // list.
    rows_.push_back(static_cast<unsigned long>(p));
    shown.push_back(printable_[p]);
  }
  ui->result_list->addItems(shown);
  selectionChanged();
}

void show_result_list::selectionChanged() {
  ui->ok_button->setEnabled(!ui->result_list->selectionModel()->selectedIndexes().isEmpty());
}

std::vector<int> show_result_list::recover_selected_items() const {
  std::vector<int> out;
  for (const QModelIndex& index : ui->result_list->selectionModel()->selectedIndexes()) {
    const int row = index.row();
    // Rows outside rows_ are skipped rather than mapped.
    if (row >= 0 && static_cast<size_t>(row) < rows_.size()) out.push_back(static_cast<int>(rows_[row]));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// 1 accepts and 0 rejects; callers read the selection after an accept.
void show_result_list::on_ok_button_clicked() { done(1); }

void show_result_list::on_cancel_button_clicked() { done(0); }
