#pragma once
// The plot of a magnetometer calibration: three orthogonal projections of the raw samples
// (top left x/y "Top", top right z/y "Left", bottom left x/z "Front"), each sample coloured by
// its outlier mark, with the section of the fitted ellipsoid as a ring of 360 points.
//
// Interactive mode: the interactive fitting form moves each result in with
// setInteractiveResult and repaints. Calibration-result mode (update): a CalibrationResult
// over an uncalibrated and a calibrated magnetic-field space, which must outlive the panel.
#include <QWidget>

#include <vector>

#include "imu/EobsIMU.h"

class BurstSpace;
class QPainter;

// The determinant of a row-major 3 x 3 matrix.
double Matrix3_Det(const double* m);

// 360 points (the last repeating the first) of the section of the ellipsoid fitted by
// (M, c) in the plane of axes a and b, appended to A (coordinate a) and B (coordinate b).
// Nothing is appended when |det M| < 1e-20 or M or c holds a value that is not finite:
// such a fit has no ring to draw.
void CalcEllipsoidPoints(const double* M, const double* c, int a, int b, std::vector<double>& A,
                         std::vector<double>& B);

class EllipsoidFittingPaintPanel : public QWidget {
  Q_OBJECT
 public:
  explicit EllipsoidFittingPaintPanel(QWidget* parent = nullptr);
  EllipsoidFittingPaintPanel(const std::vector<char>& mask, const CalibrationResult& result,
                             const BurstSpace* uncalibrated, const BurstSpace* calibrated, QWidget* parent = nullptr);
  ~EllipsoidFittingPaintPanel() override;

  // Calibration-result mode; clears the interactive mode. Does not repaint.
  void update(const std::vector<char>& mask, const CalibrationResult& result, const BurstSpace* uncalibrated,
              const BurstSpace* calibrated);
  using QWidget::update;

  // Interactive mode with the given result (taken over, not copied); repaints at once.
  void setInteractiveResult(InteractiveCalibrationResult&& result);
  // Back to the empty plot (background and cross).
  void clearResult();
  bool isInteractive() const { return interactive; }
  const InteractiveCalibrationResult& interactiveResult() const { return interactiveResult_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintInteractiveCalResult(QPainter& painter, const InteractiveCalibrationResult& r);
  void paintCalResult(QPainter& painter, double halfWidth, double halfHeight);

  std::vector<char> mask;
  CalibrationResult calibrationResult;
  const BurstSpace* uncalibratedSpace = nullptr;
  const BurstSpace* calibratedSpace = nullptr;
  bool interactive = false;
  InteractiveCalibrationResult interactiveResult_;
};
