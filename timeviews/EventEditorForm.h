#pragma once
// A window listing the events of one grouping, kept in step with the time line:
// selecting a row sends the event's time, a received time selects the event recorded
// at exactly that time. It never changes the data.
#include <QItemSelection>
#include <QModelIndex>
#include <QWidget>

#include "timeviews/TimeClient.h"

class EventEditorTableModel;
class QTableView;

namespace Ui {
class EventEditorForm;
}

class EventEditorForm : public QWidget {
  Q_OBJECT

 public:
  explicit EventEditorForm(QWidget* parent = nullptr);
  ~EventEditorForm() override;

  // Shows the model (not taken over) and follows its selection.
  void updateTabelModel(EventEditorTableModel* model);

  QTableView* tableView() const;
  TimeClient* timeClient() { return &timeClient_; }

 signals:
  void send_time(TimeClient* source, qint64 timestamp);

 public slots:
  void onTableDoubleClicked(const QModelIndex& index);
  void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void receive_time(TimeClient* source, qint64 timestamp);

 private:
  Ui::EventEditorForm* ui;
  TimeClient timeClient_;
  EventEditorTableModel* model_ = nullptr;
  // Set while the form selects a row for a received time, so that no time goes back.
  bool selectingForReceivedTime_ = false;
};
