/*
 * Fills a table from a list of episode items and maps a row selection back to its item.
 * addEpisodes keeps a copy of the items, so selectionChanged can turn the first selected row into
 * the episode it shows. The step buttons only move the current cell and leave the emitting to the
 * selection signal.
 */
#include "timeviews/EpisodesWidget.h"

#include <QDebug>
#include <QHeaderView>
#include <QTableWidget>

#include <iostream>

#include "model/Timestamp.h"
#include "ui_EpisodesWidget.h"

EpisodesWidget::EpisodesWidget(QWidget* parent) : QWidget(parent), ui(new Ui_EpisodesWidget) {
  registerEpisodeMetaType();
  ui->setupUi(this);
  ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(ui->tableWidget, &QTableWidget::itemSelectionChanged, this, &EpisodesWidget::selectionChanged);
}

EpisodesWidget::~EpisodesWidget() {
  std::cerr << "EpisodesWidget::~EpisodesWidget" << std::endl;
  delete ui;
}

QTableWidget* EpisodesWidget::table() const { return ui->tableWidget; }

void EpisodesWidget::addEpisodes(const std::vector<EpisodeItem>& items) {
  // The copy keeps row r and items_[r] together until the next call.
  items_ = items;
  QTableWidget* t = ui->tableWidget;
  t->setRowCount(int(items_.size()));
  for (int r = 0; r < int(items_.size()); ++r) {
    const EpisodeItem& e = items_[size_t(r)];
    const QString texts[] = {
        QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(e.start)),
        QString::fromStdString(episodeCenterText(e)),
        QString::fromStdString(episodeDimensionText(e)),
        QString::number(e.fixes),
        QString::number(episodeDurationMinutes(e)) + QStringLiteral("min"),
    };
    // Columns 0 to 4 hold the start time in UTC, the box centre, the box size, the fixes and the
    // whole minutes.
    for (int c = 0; c < 5; ++c) t->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
}

void EpisodesWidget::on_pushButton_Next_clicked() {
  std::cerr << "EpisodesWidget::on_pushButton_Next_clicked" << std::endl;
  QTableWidget* t = ui->tableWidget;
  const int rows = t->rowCount();
  if (rows == 0) return;
  const int current = t->currentRow();
  // With no current row (-1), or at the last row, this moves to row 0.
  t->setCurrentCell(current + 1 >= rows || current < 0 ? 0 : current + 1, 0);
}

void EpisodesWidget::on_pushButton_Previous_clicked() {
  std::cerr << "EpisodesWidget::on_pushButton_Previous_clicked" << std::endl;
  QTableWidget* t = ui->tableWidget;
  const int rows = t->rowCount();
  if (rows == 0) return;
  const int current = t->currentRow();
  // With no current row, or at row 0, this moves to the last row.
  t->setCurrentCell(current <= 0 ? rows - 1 : current - 1, 0);
}

void EpisodesWidget::selectionChanged() {
  // selectedRows lists only the rows whose every column is selected.
  const QModelIndexList rows = ui->tableWidget->selectionModel()->selectedRows();
  qDebug() << "EpisodesWidget: selected rows" << rows;
  if (rows.isEmpty()) return;
  const int r = rows.first().row();
  if (r < 0 || r >= int(items_.size())) return;
  std::cerr << "selected row=" << r << std::endl;
  emit episode_selected(items_[size_t(r)]);
}
