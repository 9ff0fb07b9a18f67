#pragma once
// The event data window: owns the virtual event space the main window fills, hosts the lanes
// panel, carries the cutoff controls (the lane addressed, the two operations, the typed
// value) and exchanges times and selections with the time hub through its own TimeClient.
#include <QWidget>

#include "timeviews/TimeClient.h"

class EventPaintPanel;
class QButtonGroup;
class QCloseEvent;
class Ui_EventWidget;
class VirtualEventSpace;

class EventWidget : public QWidget {
  Q_OBJECT
 public:
  explicit EventWidget(QWidget* parent = nullptr);
  ~EventWidget() override;

  // Call after the owner refilled and rebuilt virtualEventSpace.
  void virtualEventSpaceChanged();
  // Empties the view when the studies it showed were closed: the panel as never used, the
  // time read-out blank, the cutoff addressing no lane ("Sensor", value 0).
  void clearView();
  // Sets the text of "lineEdit_lanes", cursor at its start, nothing selected.
  void showCutoffInfo(const QString& text);

  EventPaintPanel* getPanel() const { return panel; }
  const TimeClient* getTimeClient() const { return &timeClient; }

  // Owned; created empty, filled by the main window.
  VirtualEventSpace* virtualEventSpace;

 signals:
  void window_closed(EventWidget* widget);
  void send_time(TimeClient* source, qint64 timestamp);
  void send_time_selection_range(TimeClient* source, vector<time_range> segments);
  void cutoffValueChanged(int eventSpaceIdx, double cutoff);

 public slots:
  void scrollTo(qint64 timestamp);
  void receive_time(TimeClient* source, qint64 timestamp);
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void on_actionClose_triggered();
  void doubleclick_on_timestamp(qint64 timestamp);
  void on_time_selection_range(vector<time_range> segments);

 private:
  void laneCutoffSet(const QString& lane, int eventSpaceIdx, double cutoff);

  Ui_EventWidget* ui;
  QButtonGroup* buttonGroup;
  EventPaintPanel* panel = nullptr;
  TimeClient timeClient;
  QString cutoffLaneName;
  int cutoffEventSpaceIdx;
};
