/*
 * Shows an event space's model in a table with single-row selection and keeps it in step with the
 * shared time. Selecting a row sends that row's timestamp. A time received from another client
 * selects the rows with exactly that timestamp. A flag keeps that selection from being sent back.
 */
#include "timeviews/EventEditorForm.h"

#include <QDebug>
#include <QItemSelectionModel>

#include <iostream>

#include "model/EventSpace.h"
#include "timeviews/EventEditorTableModel.h"
#include "ui_EventEditorForm.h"

EventEditorForm::EventEditorForm(QWidget* parent) : QWidget(parent), ui(new Ui::EventEditorForm) {
  ui->setupUi(this);
  ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ui->tableView->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(ui->tableView, &QTableView::doubleClicked, this, &EventEditorForm::onTableDoubleClicked);
}

EventEditorForm::~EventEditorForm() { delete ui; }

QTableView* EventEditorForm::tableView() const { return ui->tableView; }

void EventEditorForm::updateTabelModel(EventEditorTableModel* model) {
  model_ = model;
  // setModel gives the view a new selection model, so this connection has to be made after it;
  // made before, it would watch the old selection model.
  ui->tableView->setModel(model);
  connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &EventEditorForm::onSelectionChanged);
}

void EventEditorForm::receive_time(TimeClient* source, qint64 timestamp) {
  if (source == &timeClient_) return;  // the hub's echo of our own time
  std::cerr << "EventEditorForm::receive_time: timestamp=" << timestamp << std::endl;
  if (!model_) return;
  const std::vector<int64_t>& times = model_->eventSpace()->getTimestamps();
  // Rows are matched to getTimestamps() by index. With single selection each match replaces the
  // one before, so when timestamps repeat, the last match stays selected.
  for (size_t i = 0; i < times.size(); ++i) {
    if (times[i] != timestamp) continue;
    selectingForReceivedTime_ = true;
    const QModelIndex cell = model_->index(int(i), 0);
    ui->tableView->selectRow(int(i));
    ui->tableView->setCurrentIndex(cell);
    ui->tableView->scrollTo(cell, QAbstractItemView::EnsureVisible);
    selectingForReceivedTime_ = false;
  }
}

void EventEditorForm::onSelectionChanged(const QItemSelection& selected, const QItemSelection&) {
  if (selectingForReceivedTime_) return;
  std::cerr << "EventEditorForm::onSelectionChanged:" << std::endl;
  const QModelIndexList indexes = selected.indexes();
  if (indexes.isEmpty()) {
    qDebug() << "No row selected";
    return;
  }
  const int row = indexes.first().row();
  qDebug() << "Row selected:" << row;
  // The first selected index gives the row; with whole-row selection, every cell of that row
  // shares it.
  const qint64 timestamp = model_->eventSpace()->getTimestamps()[size_t(row)];
  std::cerr << " timestamp=" << timestamp << std::endl;
  emit send_time(&timeClient_, timestamp);
}

void EventEditorForm::onTableDoubleClicked(const QModelIndex& index) {
  std::cerr << "EventEditorForm::onTableDoubleClicked: clicked on row=" << index.row() << std::endl;
}
