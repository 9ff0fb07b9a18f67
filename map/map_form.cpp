/*
 * Builds the overlay and wires it to the map, the time hub and the ffmpeg process. The zoom
 * buttons and slider drive the map's level and follow its level changes. A time picked on the map
 * leaves with the form's TimeClient as its source, and every time or selection that comes back
 * repaints the map. ffmpeg's errors, output and end go to handlers mostly kept with the recorder.
 * A resize shows the new size, which the repeating timer hides again, and closing only hides the
 * form.
 */
#include "map/map_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QResizeEvent>

#include "map/map_form_asker.h"
#include "map/map_widget.h"
#include "ui_map_form.h"

const QString map_form::VIDEO_DEFAULT_TAG = QStringLiteral("pendrova-capture");
const QString map_form::VIDEO_DEFAULT_CODEC = QStringLiteral("h264");
const QString map_form::VIDEO_DEFAULT_FORMAT = QStringLiteral("mp4");

map_form::map_form(map_widget* map, QNetworkAccessManager& network, QWidget* parent)
    : QWidget(parent),
      ui(new Ui_map_form),
      network_(network),
      map(map),
      asker_(std::make_unique<map_form_qt_asker>()),
      applicationFolder_(QCoreApplication::applicationDirPath()) {
  ui->setupUi(this);
  setMouseTracking(true);

  // The timer repeats, so a size label shown by a resize is hidden at the next tick, at most 5000
  // ms later.
  viewportSizeTimer = new QTimer(this);
  viewportSizeTimer->setInterval(5000);
  connect(viewportSizeTimer, &QTimer::timeout, this, &map_form::hideViewportSize);
  viewportSizeTimer->start();

  ui->zoomSlider->setRange(0, maxLevel);
  // Set before the slider is connected to the map, so this start value does not change the map's
  // level.
  ui->zoomSlider->setValue(1);
  ui->videoTimestamp->clear();
  const QString labelStyle = QStringLiteral("QLabel { background-color : rgba(255,255,255,150); color : black; }");
  ui->videoInfo->setStyleSheet(labelStyle);
  ui->videoTimestamp->setStyleSheet(labelStyle);

  connect(ui->zoomIn, &QToolButton::clicked, map, &map_widget::increase_level);
  connect(ui->zoomOut, &QToolButton::clicked, map, &map_widget::decrease_level);
  // QSlider emits valueChanged only on a real change, so a level echoed from the map to the slider
  // and back to set_level stops there.
  connect(map, &map_widget::level_changed, ui->zoomSlider, &QSlider::setValue);
  connect(ui->zoomSlider, &QSlider::valueChanged, map, &map_widget::set_level);
  connect(ui->zoomSlider, &QSlider::valueChanged, this, [this](int value) {
    ui->zoomSlider->setToolTip(QStringLiteral("zoom level: ") + QString::number(value));
  });
  // QOverload picks the one-argument receive_time, matching the map's send_time, which carries
  // only the time.
  connect(map, &map_widget::send_time, this, QOverload<qint64>::of(&map_form::receive_time));

  connect(&videoProcess, &QProcess::errorOccurred, this,
          [this](QProcess::ProcessError) { qWarning().noquote() << "video error: " + videoProcess.errorString(); });
  connect(&videoProcess, &QProcess::readyReadStandardOutput, this,
          [this] { qDebug() << "video out: " << videoProcess.readAllStandardOutput(); });
  // ffmpeg reports its progress on standard error; readProgress parses the frame count from it and
  // keeps the tail for error messages.
  connect(&videoProcess, &QProcess::readyReadStandardError, this, &map_form::readProgress);
  // abandonProcess blocks the process's signals while it kills ffmpeg, so only other ends of
  // ffmpeg reach videoProcessTerminated.
  connect(&videoProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          &map_form::videoProcessTerminated);
}

map_form::~map_form() {
  // ffmpeg is killed and the process closed before the generated ui goes.
  abandonProcess();
  delete ui;
}

QLabel* map_form::getInfoLabel() const { return ui->labelInfo; }

void map_form::setAsker(std::unique_ptr<map_form_asker> asker) {
  // A null asker is ignored, so asker_ is never null and the recorder can call it without a check.
  if (asker) asker_ = std::move(asker);
}

void map_form::setApplicationFolder(const QString& folder) { applicationFolder_ = folder; }

QString map_form::ffmpegProgram() const { return applicationFolder_ + QStringLiteral("/ffmpeg"); }

void map_form::setProcessWaits(int startMs, int finishMs) {
  startWaitMs_ = startMs;
  finishWaitMs_ = finishMs;
}

// Forwards a time picked on the map with the form's own TimeClient, so the hub can tell where it
// came from.
void map_form::receive_time(qint64 timestamp) { emit send_time(&timeClient, timestamp); }

// The form is transparent and covers the map, so its repaint repaints the map under it.
void map_form::receive_time(TimeClient*, qint64) { update(); }

void map_form::receive_time_selection_range(TimeClient*, vector<time_range>) { update(); }

void map_form::hideZoomControl() {
  ui->zoomSlider->hide();
  ui->zoomIn->hide();
  ui->zoomOut->hide();
}

void map_form::showZoomControl() {
  ui->zoomSlider->show();
  ui->zoomIn->show();
  ui->zoomOut->show();
}

void map_form::showViewportSize() { ui->videoInfo->show(); }

void map_form::hideViewportSize() { ui->videoInfo->hide(); }

void map_form::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ui->videoInfo->setText(QString::number(width()) + QLatin1Char('x') + QString::number(height()));
  // Every resize shows the size; the repeating timer hides it again.
  ui->videoInfo->show();
}

void map_form::closeEvent(QCloseEvent* event) {
  qDebug() << "map_form::closeEvent";
  // The close is refused and the form only hidden, so its recording state and chosen folder
  // survive.
  event->ignore();
  hide();
}
