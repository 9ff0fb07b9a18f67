/*
 * Keeps the latest hull area and colour for each track identifier and shows them in a table with
 * an area column and an identifier column. The hull layer resets the areas, sets one per drawn
 * track, then calls listRefresh, which reconciles the table with the map instead of rebuilding it.
 */
#include "map/AreaStatsWidget.h"

#include <QTableWidgetItem>
#include <QToolButton>


#include "ui_AreaStatsWidget.h"

// The pin drawing is the quick-facts window's, in the time views' resource collection.
void initQuickFactsResources();

namespace {
QString areaText(double km2) { return QString::number(km2, 'f', 3); }
}  // namespace

AreaStatsWidget::AreaStatsWidget(QWidget* parent) : QWidget(parent), ui(new Ui_AreaStatsWidget) {
  // Registered before setupUi so the pin button's picture can be loaded.
  initQuickFactsResources();
  ui->setupUi(this);
  // Rows keep the order they were added in.
  ui->tableWidget_stats->setSortingEnabled(false);
  ui->tableWidget_stats->setHorizontalHeaderLabels({QStringLiteral("Area [sqKm]"), QStringLiteral("ID")});
  connect(ui->toolButton_pin, &QToolButton::toggled, this, &AreaStatsWidget::setKeepOnTop);
}

AreaStatsWidget::~AreaStatsWidget() { delete ui; }

void AreaStatsWidget::setKeepOnTop(bool on) {
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  show();
}

QString AreaStatsWidget::getHighlightGrouping() const {
  const QList<QTableWidgetItem*> selected = ui->tableWidget_stats->selectedItems();
  return selected.size() == 1 ? selected.front()->text() : QString();
}

void AreaStatsWidget::resetHullData() { hull_areas.clear(); }

void AreaStatsWidget::setHullArea(const QString& name, double areaKm2, const QColor& color) {
  hull_areas[name] = areaKm2;
  hull_colors[name] = color;
}

void AreaStatsWidget::listRefresh() {
  QTableWidget* table = ui->tableWidget_stats;
  // Walks backwards so removing a row does not shift rows still to be visited.
  for (int row = table->rowCount() - 1; row >= 0; --row) {
    const QTableWidgetItem* id = table->item(row, 1);
    if (!id || !hull_areas.count(id->text())) table->removeRow(row);
  }
  std::map<QString, int> rows;
  // Every row left has an identifier item found in hull_areas, so item(row, 1) is not null here.
  for (int row = 0; row < table->rowCount(); ++row) rows[table->item(row, 1)->text()] = row;
  for (const auto& [name, area] : hull_areas) {
    const auto found = rows.find(name);
    if (found != rows.end()) {
      table->item(found->second, 0)->setText(areaText(area));
      continue;
    }
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(areaText(area)));
    auto* id = new QTableWidgetItem(name);
    // The colour is present: setHullArea sets it with each area, and resetHullData never clears
    // it.
    id->setData(Qt::BackgroundRole, hull_colors[name]);
    table->setItem(row, 1, id);
  }
}
