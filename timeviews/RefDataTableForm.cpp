/*
 * Shows a study's reference records in a sortable table and colours one column by category when
 * its header is clicked. Each cell stores its record index, so after the user sorts, a table row
 * still leads back to its record and that record's grouping name. colorByColumn lists the column's
 * distinct texts, gives each one a hue, and emits the grouping names and colours in the table's
 * current row order.
 */
#include "timeviews/RefDataTableForm.h"

#include <QBrush>
#include <QCloseEvent>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <iostream>

#include "loading/ReferenceData.h"
#include "ui_RefDataTableForm.h"

namespace {

// Field j of record i, or an empty text when the record is shorter than the header.
const std::string& fieldOf(const ReferenceData& data, int record, int field) {
  static const std::string empty;
  // The single static empty string lets the function return a reference that stays valid for any
  // index out of range.
  if (record < 0 || size_t(record) >= data.rows.size()) return empty;
  const std::vector<std::string>& r = data.rows[size_t(record)];
  return field >= 0 && size_t(field) < r.size() ? r[size_t(field)] : empty;
}

}  // namespace

RefDataTableForm::RefDataTableForm(QWidget* parent) : QWidget(parent), ui(new Ui_RefDataTableForm) {
  ui->setupUi(this);
  // One connection for the form's life: a click only ever colours what is shown now.
  connect(ui->tableWidget->horizontalHeader(), &QHeaderView::sectionClicked, this, &RefDataTableForm::colorByColumn);
}

// The form owns the generated UI object and deletes it here.
RefDataTableForm::~RefDataTableForm() { delete ui; }

QTableWidget* RefDataTableForm::getTableWidget() { return ui->tableWidget; }

QColor RefDataTableForm::categoryColor(int k, int m) {
  // Hues are spread evenly over [0, 1): with m = 4, category 1 gets hue 0.25. m of 0 falls back to
  // hue 0.
  const float hue = m > 0 ? float(k) / float(m) : 0.f;
  return QColor::fromHsvF(double(hue), 1.0, 1.0, 1.0);
}

void RefDataTableForm::addRefData(ReferenceData* refData) {
  // Clearing first makes a null argument leave an empty table with no reference data attached.
  clearRefData();
  if (!refData) return;
  QTableWidget* table = ui->tableWidget;
  const int rows = int(refData->rows.size());
  const int columns = int(refData->header.size());
  // Items set while sorting is on would be moved as they arrive; fill first, in file order.
  table->setSortingEnabled(false);
  table->setRowCount(rows);
  table->setColumnCount(columns);
  QStringList captions;
  for (const std::string& name : refData->header) captions << QString::fromStdString(name);
  table->setHorizontalHeaderLabels(captions);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      auto* item = new QTableWidgetItem(QString::fromStdString(fieldOf(*refData, i, j)));
      // Sorting moves items, so the record index stored here is the only way colorByColumn finds a
      // cell's record.
      item->setData(Qt::UserRole, i);
      table->setItem(i, j, item);
    }
  refData_ = refData;
  // Shown in file order until the user clicks a header.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
}

void RefDataTableForm::clearRefData() {
  refData_ = nullptr;
  ui->tableWidget->setRowCount(0);
  ui->tableWidget->setColumnCount(0);
}

void RefDataTableForm::colorByColumn(int column) {
  QTableWidget* table = ui->tableWidget;
  if (!refData_ || column < 0 || column >= table->columnCount()) return;
  const ReferenceData& data = *refData_;
  std::vector<std::string> categories;
  categories.reserve(data.rows.size());
  // Shorter records add an empty text, which then counts as a category of its own.
  for (int i = 0; i < int(data.rows.size()); ++i) categories.push_back(fieldOf(data, i, column));
  std::sort(categories.begin(), categories.end());
  categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
  const int m = int(categories.size());
  std::cerr << "categories: " << m << std::endl;
  std::cerr << "click " << column << std::endl;

  const QBrush white(Qt::white, Qt::SolidPattern);
  // Every cell is first reset to white, which removes the colours of a column clicked earlier.
  for (int r = 0; r < table->rowCount(); ++r)
    for (int c = 0; c < table->columnCount(); ++c)
      if (QTableWidgetItem* item = table->item(r, c)) item->setBackground(white);

  std::vector<std::string> names;
  std::vector<QColor> colors;
  for (int r = 0; r < table->rowCount(); ++r) {
    QTableWidgetItem* item = table->item(r, column);
    if (!item) continue;
    const int w = item->data(Qt::UserRole).toInt();
    const std::string& value = fieldOf(data, w, column);
    // categories is sorted and free of duplicates, so lower_bound gives each text its category
    // number.
    const int k = int(std::lower_bound(categories.begin(), categories.end(), value) - categories.begin());
    const QColor color = categoryColor(k, m);
    item->setBackground(QBrush(color, Qt::SolidPattern));
    names.push_back(w >= 0 && size_t(w) < data.groupingNames.size() ? data.groupingNames[size_t(w)] : std::string());
    colors.push_back(color);
  }
  emit change_colors(refData_, names, colors);
}

void RefDataTableForm::closeEvent(QCloseEvent* event) {
  // The main window is told before the base class handles the close.
  emit refdata_closed();
  QWidget::closeEvent(event);
}
