#pragma once
// "Magnetic Field Calibration: Interactive Ellipsoid Fitting": refits the magnetometer of one
// grouping whenever the user selects time ranges while the window is shown, and shows the
// zero offset, the matrix, the outlier share with a verdict and the plot. It changes
// nothing in the study.
//
// One fit runs at a time, on its own thread, over the grouping active in the study tree when
// it has a primary magnetometer space, else the first grouping that has one. Whoever frees
// the studies calls waitForFit() first.
#include <QPalette>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <memory>
#include <vector>

#include "imu/EobsIMU.h"
#include "timeviews/TimeClient.h"

class BurstSpace;
class EllipsoidFittingPaintPanel;
class IImuCalibrationHost;
namespace Ui {
class InteractiveEllipsoidFittingForm;
}

// One interactive fit (2 passes, 10 %) on a thread of its own. It deletes itself when its
// thread has finished (the form connects finished to deleteLater).
class InteractiveEllipsoidFittingWorkerThread : public QThread {
  Q_OBJECT
 public:
  InteractiveEllipsoidFittingWorkerThread(QObject* parent, const BurstSpace* space, std::vector<char> mask);
  ~InteractiveEllipsoidFittingWorkerThread() override;

 signals:
  // The receiver owns the record.
  void resultReady(InteractiveCalibrationResult* s);
  // The fit could not be made; the routine's error text.
  void fitFailed(QString reason);

 protected:
  void run() override;

 private:
  const BurstSpace* space_;
  std::vector<char> mask_;
};

class InteractiveEllipsoidFittingForm : public QWidget {
  Q_OBJECT
 public:
  explicit InteractiveEllipsoidFittingForm(IImuCalibrationHost& host, QWidget* parent = nullptr);
  // Waits for a running fit.
  ~InteractiveEllipsoidFittingForm() override;

  bool isBusy() const { return busy; }
  // Blocks until the running fit's thread has ended (nothing when none runs).
  void waitForFit();
  EllipsoidFittingPaintPanel* panel() const { return panel_; }

 public slots:
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments);
  // Takes the record over.
  void resultReady(InteractiveCalibrationResult* s);
  void fitFailed(QString reason);

 private:
  void showVerdict(bool ok, const QString& text);

  std::unique_ptr<Ui::InteractiveEllipsoidFittingForm> ui;
  IImuCalibrationHost& host_;
  EllipsoidFittingPaintPanel* panel_;
  bool busy = false;
  QPointer<InteractiveEllipsoidFittingWorkerThread> worker_;
  QPalette initialPalette;
  QPalette successPalette;
  QPalette failurePalette;
};

Q_DECLARE_METATYPE(InteractiveCalibrationResult*)
