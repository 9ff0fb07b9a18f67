/*
 * Wires up the event window. The panel works on the virtual event space this widget owns and uses
 * the bottom label as its time read-out. The panel's double clicks and selections go to the time
 * hub tagged with timeClient. Times and selections coming back from the hub are applied to the
 * panel, except those this widget's own client sent. The cutoff controls form a loop: the
 * operation buttons and the spin box drive the panel, and the panel's laneCutoffSet decides which
 * lane and value the controls show, with the box's signals blocked so showing a value never places
 * a line.
 */
#include "timeviews/EventWidget.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QSignalBlocker>

#include <iostream>

#include "model/VirtualEventSpace.h"
#include "timeviews/EventPaintPanel.h"
#include "ui_EventWidget.h"

EventWidget::EventWidget(QWidget* parent)
    : QWidget(parent),
      virtualEventSpace(new VirtualEventSpace),
      ui(new Ui_EventWidget),
      buttonGroup(new QButtonGroup),
      cutoffLaneName(QStringLiteral("Sensor")),
      cutoffEventSpaceIdx(0) {
  registerTimeMetaTypes();
  setMouseTracking(true);
  ui->setupUi(this);
  setWindowTitle(tr("Event Data - Pendrova"));

  // The panel points at the same virtual event space the widget owns, so a refill by the main
  // window reaches it through virtualEventSpaceChanged.
  panel = new EventPaintPanel(virtualEventSpace, ui->bottomLabel);
  connect(panel, &EventPaintPanel::doubleclick_on_timestamp, this, &EventWidget::doubleclick_on_timestamp);
  connect(panel, &EventPaintPanel::on_time_selection_range, this, &EventWidget::on_time_selection_range);
  ui->centralWidget->layout()->addWidget(panel);

  // Each press sends its operation straight to the panel, which keeps that choice even across
  // resetView.
  buttonGroup->addButton(ui->toolButtonCutOffLineLessOrEqual);
  buttonGroup->addButton(ui->toolButtonCutOffLineGreater);
  connect(ui->toolButtonCutOffLineLessOrEqual, &QToolButton::pressed, this,
          [this] { panel->updateCufOffLineOperation(OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE); });
  connect(ui->toolButtonCutOffLineGreater, &QToolButton::pressed, this,
          [this] { panel->updateCufOffLineOperation(OP_GREATER_THAN_REFERENCE_VALUE); });

  // Until the panel reports a lane, the controls address "Sensor" of event space 0, the same
  // values the constructor gave cutoffLaneName and cutoffEventSpaceIdx.
  showCutoffInfo(QStringLiteral("Sensor"));

  // A value counts when editing ends or an arrow is used, not on every keystroke.
  ui->doubleSpinBox_cutoff->setKeyboardTracking(false);
  ui->doubleSpinBox_cutoff->setSingleStep(0.2);
  ui->doubleSpinBox_cutoff->setRange(-100000000, 100000000);
  // A committed value goes to the lane and space last reported by laneCutoffSet, not to any lane
  // chosen here.
  connect(ui->doubleSpinBox_cutoff, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          [this](double value) { panel->setLaneCutoff(cutoffLaneName, cutoffEventSpaceIdx, value); });

  // Through this signal the panel tells which lane and value the cutoff now has, and the line edit
  // and box follow.
  connect(panel, &EventPaintPanel::laneCutoffSet, this, &EventWidget::laneCutoffSet);
}

EventWidget::~EventWidget() {
  qDebug() << "EventWidget";
  // The panel is deleted before the virtual event space it points to.
  delete panel;
  delete ui;
  delete buttonGroup;
  delete virtualEventSpace;
}

void EventWidget::laneCutoffSet(const QString& lane, int eventSpaceIdx, double cutoff) {
  cutoffLaneName = lane;
  cutoffEventSpaceIdx = eventSpaceIdx;
  // The line edit shows the lane with its space index, for example "Speed" of space 2 as
  // "Speed[2]".
  showCutoffInfo(lane + "[" + QString::number(eventSpaceIdx) + "]");
  // Showing the value must not place the line again.
  const QSignalBlocker blocker(ui->doubleSpinBox_cutoff);
  ui->doubleSpinBox_cutoff->setValue(cutoff);
}

void EventWidget::clearView() {
  // resetView keeps the shown attributes and the cutoff operation, so the operation buttons stay
  // valid; only the addressed lane and the value return to their start.
  panel->resetView();
  cutoffLaneName = QStringLiteral("Sensor");
  cutoffEventSpaceIdx = 0;
  showCutoffInfo(cutoffLaneName);
  // Emptying the box must not place a line.
  const QSignalBlocker blocker(ui->doubleSpinBox_cutoff);
  ui->doubleSpinBox_cutoff->setValue(0.0);
}

void EventWidget::showCutoffInfo(const QString& text) {
  ui->lineEdit_lanes->setText(text);
  ui->lineEdit_lanes->setCursorPosition(0);
  ui->lineEdit_lanes->deselect();
}

void EventWidget::virtualEventSpaceChanged() {
  panel->virtualEventSpaceChanged();
  // The panel only takes over the rebuilt space; the repaint is requested here.
  panel->update();
}

void EventWidget::scrollTo(qint64 timestamp) { panel->scrollTo(timestamp); }

void EventWidget::receive_time(TimeClient* source, qint64 timestamp) {
  std::cerr << "EventWidget::receive_time: source=" << static_cast<const void*>(source) << ", timestamp=" << timestamp
            << std::endl;
  // A time tagged with this widget's own client came from the panel's double click, which already
  // set it there, so scrolling again is skipped.
  if (source == &timeClient) {
    std::cerr << " ignored because this TimeClient is the source of the event!" << std::endl;
    return;
  }
  scrollTo(timestamp);
}

void EventWidget::receive_time_selection_range(TimeClient* source, vector<time_range> segments) {
  // A selection tagged with this widget's own client was made in the panel and is already shown
  // there.
  if (source == &timeClient) {
    std::cerr << " ignored because this TimeClient is the source of the event!" << std::endl;
    return;
  }
  panel->setSelectedRegion(segments);
}

void EventWidget::on_time_selection_range(vector<time_range> segments) {
  // Tagged with timeClient so that the echo is recognised in receive_time_selection_range.
  emit send_time_selection_range(&timeClient, segments);
}

void EventWidget::doubleclick_on_timestamp(qint64 timestamp) {
  std::cerr << "doubleclick_on_timestamp: timestamp=" << timestamp << std::endl;
  // Tagged with timeClient so that the echo is recognised in receive_time.
  emit send_time(&timeClient, timestamp);
}

void EventWidget::closeEvent(QCloseEvent* event) {
  event->accept();
  // The owner learns of the close through window_closed, after the event has been accepted.
  emit window_closed(this);
}

void EventWidget::on_actionClose_triggered() { close(); }
