#pragma once
// The main window's IMU parts (MainWindow_imu.cpp): the calibration host the jobs work
// through and the way the calibration actions run their jobs.
#include <functional>
#include <memory>

#include "imu/ImuCalibrationHost.h"

class AccSphereHistogramForm;
class BackgroundJob;
class IAccSphereHistogramHost;
class ImuPreviewWidget;
class InteractiveEllipsoidFittingForm;
class MainWindow;
class QWidget;

struct ImuWindowParts {
  explicit ImuWindowParts(MainWindow& window);
  ~ImuWindowParts();

  std::unique_ptr<IImuCalibrationHost> host;
  // Runs a calibration job to its end (onFinished included). BackgroundProgressDialog::start
  // by default; tests run the job in place with a progress object of their own.
  std::function<void(QWidget* parent, BackgroundJob* job)> jobRunner;
  // "Inspect Goodness of Fit": top level, hidden until asked for; owned here.
  InteractiveEllipsoidFittingForm* fittingForm = nullptr;
  // "IMU Preview": top level without a parent, hidden until the Window menu's entry shows
  // it; owned here. Its setOrientation slot waits for the burst view's
  // imuOrientationChanged(double roll, double pitch, double yaw).
  ImuPreviewWidget* preview = nullptr;
  // "ACC Sphere Histogram": top level, built hidden and connected to the time hub; owned
  // here, over the sphere host below.
  std::unique_ptr<IAccSphereHistogramHost> sphereHost;
  AccSphereHistogramForm* sphereForm = nullptr;
};
