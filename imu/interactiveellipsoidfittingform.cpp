/*
 * Fits the magnetometer off the GUI thread and shows the outcome. A time selection, while the form
 * is visible and idle, picks a magnetometer space, builds its burst mask and starts one worker.
 * The worker runs the calibration and answers with either a heap record or an error text over
 * queued signals. resultReady takes the record over, judges the outlier share and fills the labels
 * and panel; fitFailed resets them. Either one clears busy, and until then new selections are
 * ignored.
 */
#include "imu/interactiveellipsoidfittingform.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

#include "imu/EllipsoidFittingPaintPanel.h"
#include "imu/ImuCalibrationHost.h"
#include "model/BurstSpace.h"
#include "ui_interactiveellipsoidfittingform.h"

InteractiveEllipsoidFittingWorkerThread::InteractiveEllipsoidFittingWorkerThread(QObject* parent,
                                                                                 const BurstSpace* space,
                                                                                 std::vector<char> mask)
    : QThread(parent), space_(space), mask_(std::move(mask)) {}

// Blocks until run has returned, so the thread object is not destroyed while its thread runs.
InteractiveEllipsoidFittingWorkerThread::~InteractiveEllipsoidFittingWorkerThread() { wait(); }

void InteractiveEllipsoidFittingWorkerThread::run() {
  auto result = std::make_unique<InteractiveCalibrationResult>();
  try {
    // Two passes with a 10 percent cut, fixed for the interactive view.
    EobsIMU_InteractiveCalibrateMag(space_, mask_, 2, 10.0, *result);
  } catch (const std::exception& e) {
    emit fitFailed(QString::fromUtf8(e.what()));
    return;
  }
  emit resultReady(result.release());
}

namespace {
QPalette withForeground(QPalette p, const QColor& colour) {
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    p.setColor(g, QPalette::WindowText, colour);
  return p;
}
}  // namespace

InteractiveEllipsoidFittingForm::InteractiveEllipsoidFittingForm(IImuCalibrationHost& host, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::InteractiveEllipsoidFittingForm>()), host_(host) {
  // Lets the raw record pointer travel through a queued cross-thread connection.
  qRegisterMetaType<InteractiveCalibrationResult*>("InteractiveCalibrationResult*");
  registerTimeMetaTypes();
  ui->setupUi(this);
  panel_ = new EllipsoidFittingPaintPanel(ui->widgetGraph);
  ui->horizontalLayout->addWidget(panel_);
  initialPalette = ui->label_Status->palette();
  successPalette = withForeground(initialPalette, Qt::darkGreen);
  failurePalette = withForeground(initialPalette, Qt::darkRed);
  for (QLabel* l : {ui->label_m00, ui->label_m10, ui->label_m20, ui->label_m01, ui->label_m11, ui->label_m21,
                    ui->label_m02, ui->label_m12, ui->label_m22})
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

InteractiveEllipsoidFittingForm::~InteractiveEllipsoidFittingForm() {
  waitForFit();
  // A result already on its way is taken here, so its record is freed.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void InteractiveEllipsoidFittingForm::waitForFit() {
  if (worker_) worker_->wait();
}

void InteractiveEllipsoidFittingForm::receive_time_selection_range(TimeClient*, vector<time_range> segments) {
  if (!isVisible()) return;
  if (busy) {
    qInfo() << "Currently waiting for InteractiveEllipsoidFittingWorkerThread. New selection update ignored.";
    return;
  }
  qDebug() << "InteractiveEllipsoidFittingForm::receive_time_selection_range";
  const std::string active = host_.activeGroupingName();
  // Takes the first grouping that has a primary magnetometer space, replaced by the active
  // grouping's space when the names match. Example: groupings A and B both have one and B is
  // active, so B is chosen.
  const BurstSpace* chosen = nullptr;
  for (const ImuGroupingSpaces& g : host_.scanGroupings()) {
    if (!g.magPrimary) continue;
    if (!chosen) chosen = g.magPrimary;
    if (!active.empty() && g.name == active) {
      chosen = g.magPrimary;
      break;
    }
  }
  // No grouping has a magnetometer space: nothing starts and busy stays false.
  if (!chosen) return;
  auto* worker = new InteractiveEllipsoidFittingWorkerThread(this, chosen, chosen->getSelectedBursts(segments));
  connect(worker, &InteractiveEllipsoidFittingWorkerThread::resultReady, this,
          &InteractiveEllipsoidFittingForm::resultReady);
  connect(worker, &InteractiveEllipsoidFittingWorkerThread::fitFailed, this,
          &InteractiveEllipsoidFittingForm::fitFailed);
  // The worker deletes itself after finishing; worker_ is a QPointer, so it then reads null and
  // waitForFit skips it.
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker_ = worker;
  // Cleared only by resultReady or fitFailed, which run on this thread after the worker has
  // emitted.
  busy = true;
  worker->start(QThread::InheritPriority);
}

void InteractiveEllipsoidFittingForm::showVerdict(bool ok, const QString& text) {
  ui->label_Status->setPalette(ok ? successPalette : failurePalette);
  ui->groupBox->setEnabled(ok);
  ui->label_Status->setText(text);
}

void InteractiveEllipsoidFittingForm::resultReady(InteractiveCalibrationResult* s) {
  std::unique_ptr<InteractiveCalibrationResult> result(s);
  busy = false;
  if (!result) return;
  size_t marked = 0;
  for (double m : result->outlier) marked += m != 0.0;
  // Example: 12 marked of 400 samples gives 3.0, still a solution; 13 gives 3.25, which is not.
  const double share = 100.0 * double(marked) / double(result->outlier.size());
  // A share that is not a number (no samples) is no solution either.
  const bool ok = share <= 3.0;
  showVerdict(ok, QStringLiteral("%1 (%2% Outliers)")
                      .arg(ok ? QStringLiteral("Solution found") : QStringLiteral("No solution found"))
                      .arg(QString::number(share, 'g', 2)));
  ui->label_zeroX->setText(QString::number(result->zero[0], 'f', 3));
  ui->label_zeroY->setText(QString::number(result->zero[1], 'f', 3));
  ui->label_zeroZ->setText(QString::number(result->zero[2], 'f', 3));
  QLabel* const matrix[9] = {ui->label_m00, ui->label_m10, ui->label_m20, ui->label_m01, ui->label_m11,
                             ui->label_m21, ui->label_m02, ui->label_m12, ui->label_m22};
  // The labels are listed column by column (m00, m10, m20, m01, ...), so element i of the record
  // goes to row i % 3, column i / 3.
  for (int i = 0; i < 9; ++i) matrix[i]->setText(QString::number(result->matrix[i], 'E', 3));
  // The record's contents move into the panel; the unique_ptr then frees only the emptied record.
  panel_->setInteractiveResult(std::move(*result));
}

void InteractiveEllipsoidFittingForm::fitFailed(QString reason) {
  busy = false;
  showVerdict(false, QStringLiteral("No solution found (%1)").arg(reason));
  // Resets every label in the group box to 0 except the two fixed captions.
  for (QLabel* l : ui->groupBox->findChildren<QLabel*>())
    if (l != ui->label && l != ui->label_2) l->setText(QStringLiteral("0"));
  panel_->clearResult();
}
