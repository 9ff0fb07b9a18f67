#pragma once
// The reference table of an opened study (deployments or animals), one row per record and
// one column per field, sortable. A click on a column header colours that column's cells by
// category (one hue per distinct text) and tells the main window, through change_colors,
// which colour each record's grouping gets. The reference data stays owned by its study.
#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

// Complete here: the pointer travels through a signal, which needs the full type.
#include "loading/ReferenceData.h"

class QCloseEvent;
class QTableWidget;
class Ui_RefDataTableForm;

class RefDataTableForm : public QWidget {
  Q_OBJECT
 public:
  explicit RefDataTableForm(QWidget* parent = nullptr);
  ~RefDataTableForm() override;

  QTableWidget* getTableWidget();
  // Replaces the whole content with this reference data (null: the same as clearRefData).
  void addRefData(ReferenceData* refData);
  // No rows and no columns; the reference data shown before is no longer used.
  void clearRefData();
  // The colour of category k of m: hue k/m (single precision), full saturation and value.
  static QColor categoryColor(int k, int m);

 signals:
  // The grouping names and colours of all table rows, in the table's row order.
  void change_colors(ReferenceData* refData, std::vector<std::string> groupingNames, std::vector<QColor> colors);
  void refdata_closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void colorByColumn(int column);

  Ui_RefDataTableForm* ui;
  // The reference data shown last; the only one a header click colours.
  ReferenceData* refData_ = nullptr;
};
