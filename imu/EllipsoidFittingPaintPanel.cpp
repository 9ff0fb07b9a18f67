/*
 * Draws a magnetometer calibration as three axis-pair projections in three quarters of the widget;
 * the bottom-right quarter stays empty. Both paint paths collect samples and a bounding box, then
 * turn the box into one Projection shared by every quarter, so all views have the same scale. They
 * hand samples, outlier marks and the fit (M, c) to drawQuarter, which also asks
 * CalcEllipsoidPoints for the ring. The interactive path reads everything from the stored
 * InteractiveCalibrationResult. The result path reads the masked bursts of the two spaces and the
 * outlier column of the calibrated space. update, setInteractiveResult and clearResult only switch
 * which of the two paths paintEvent takes.
 */
#include "imu/EllipsoidFittingPaintPanel.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "imu/dense_matrix.h"
#include "model/BurstSpace.h"
#include "model/utils.h"
#include "model/vocabulary.h"

namespace {

// Holds per-axis bounds of finite values. It starts inverted (min at the largest double, max at
// the lowest), so empty() holds until every axis has seen a finite value.
struct Box3 {
  double min[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::max()};
  double max[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                   std::numeric_limits<double>::lowest()};
  void add(int k, double v) {
    // NaN and infinities are skipped, so a single unreadable sample cannot stretch the plot.
    if (!std::isfinite(v)) return;
    min[k] = std::min(min[k], v);
    max[k] = std::max(max[k], v);
  }
  // The box counts as empty if any axis is still unset, for example after only x and y values have
  // been added.
  bool empty() const { return min[0] > max[0] || min[1] > max[1] || min[2] > max[2]; }
  std::string text() const {
    if (empty()) return "[bounding_box3, empty]";
    std::ostringstream out;
    out << "[bounding_box3, xmin=" << min[0] << ", ymin=" << min[1] << ", zmin=" << min[2] << ", xmax=" << max[0]
        << ", ymax=" << max[1] << ", zmax=" << max[2] << "]";
    return out.str();
  }
};

// One projection quarter: where it sits, which coordinates it shows, its inlier colour.
struct Quarter {
  int originX, originY;
  int h, v;  // coordinate indexes shown horizontally and vertically
  QColor inlier;
  const char* label;
};

// Maps values into the quarters: offset ((v - c_k) + E/2) / E * s.
struct Projection {
  // The centre of the shown box for each axis, in data units.
  double centre[3];
  // The data span that maps onto side pixels. It is positive, since projectionFor never sets 0.
  double extent;
  double side;
  int toScreen(double v, int k, int origin) const {
    // Example with centre 0, extent 2.5, side 200 and origin 0: v = 1.25 gives 200, v = -1.25
    // gives 0, v = 0 gives 100. Values within centre ± extent/2 land inside the quarter. On the
    // vertical axis, larger values are drawn lower, because Qt's y grows downward.
    const double p = ((v - centre[k]) + extent / 2) / extent * side + origin;
    // Points far off (or not finite) cannot become pixels; they would lie off the widget.
    if (!(std::fabs(p) < 1e6)) return std::numeric_limits<int>::min();
    return static_cast<int>(p);
  }
};

struct Layout {
  int w0, h0, s;
  Quarter quarters[3];
};

// Splits W x H at the middle; s, the smaller half, is the side of each square plot. For example,
// 800 x 600 gives w0 400, h0 300 and s 300. The quarters show x/y at the top left, z/y at the top
// right and x/z at the bottom left.
Layout layoutFor(int W, int H, const char* const labels[3]) {
  const int w0 = static_cast<int>(0.5 * W), h0 = static_cast<int>(0.5 * H);
  return {w0,
          h0,
          std::min(w0, h0),
          {{0, 0, 0, 1, Colors::red, labels[0]}, {w0, 0, 2, 1, Colors::blue, labels[1]}, {0, h0, 0, 2, Colors::green, labels[2]}}};
}

void drawPoints(QPainter& painter, const QColor& colour, const std::vector<QPoint>& points) {
  if (points.empty()) return;
  painter.setPen(colour);
  painter.drawPoints(points.data(), static_cast<int>(points.size()));
}

// INT_MIN is the marker toScreen returns for points it cannot place.
bool onScreen(const QPoint& p) {
  return p.x() != std::numeric_limits<int>::min() && p.y() != std::numeric_limits<int>::min();
}

// Samples of one quarter (inliers in its colour, the rest grey), then its ring and label.
void drawQuarter(QPainter& painter, const Quarter& q, const Projection& proj, const std::vector<double>* samples[3],
                 const std::vector<double>& outlier, const double* M, const double* c, int labelX, int labelY) {
  painter.setPen(Colors::black);
  painter.drawText(labelX, labelY, QString::fromLatin1(q.label));
  std::vector<QPoint> inliers, others;
  const size_t n = samples[0]->size();
  // n is taken from the x samples; both callers fill all three coordinate vectors together.
  for (size_t i = 0; i < n; ++i) {
    // A sample is an inlier only if its outlier mark exists and is exactly 0.0. Samples past the
    // end of outlier are drawn grey.
    const QPoint p(proj.toScreen((*samples[q.h])[i], q.h, q.originX), proj.toScreen((*samples[q.v])[i], q.v, q.originY));
    if (!onScreen(p)) continue;
    (i < outlier.size() && outlier[i] == 0.0 ? inliers : others).push_back(p);
  }
  drawPoints(painter, q.inlier, inliers);
  drawPoints(painter, Colors::gray, others);
  std::vector<double> A, B;
  // The ring uses the same projection as the samples, so it overlays them at the same scale.
  CalcEllipsoidPoints(M, c, q.h, q.v, A, B);
  std::vector<QPoint> ring;
  for (size_t i = 0; i < A.size(); ++i) {
    const QPoint p(proj.toScreen(A[i], q.h, q.originX), proj.toScreen(B[i], q.v, q.originY));
    if (onScreen(p)) ring.push_back(p);
  }
  drawPoints(painter, Colors::black, ring);
}

}  // namespace

// Cofactor expansion along the first row of the row-major matrix. The identity gives 1; a matrix
// with two equal rows gives 0.
double Matrix3_Det(const double* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void CalcEllipsoidPoints(const double* M, const double* c, int a, int b, std::vector<double>& A,
                         std::vector<double>& B) {
  // Points are appended, not cleared, so callers pass empty vectors. A non-finite M or c returns
  // before anything is appended.
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(M[i])) return;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(c[i])) return;
  const double d = Matrix3_Det(M);
  // The test is written negated so that a NaN determinant also returns.
  if (!(std::fabs(d) >= 1e-20)) return;
  const double inv = static_cast<float>(1.0 / d);
  // N is the inverse of M: the adjugate (transposed cofactors) times 1/det. Inverting calibrated =
  // M (raw - c) gives raw = N v + c, so the unit circle of calibrated space is carried back into
  // raw units.
  const double N[9] = {(M[4] * M[8] - M[5] * M[7]) * inv, (M[2] * M[7] - M[1] * M[8]) * inv,
                       (M[1] * M[5] - M[2] * M[4]) * inv, (M[5] * M[6] - M[3] * M[8]) * inv,
                       (M[0] * M[8] - M[2] * M[6]) * inv, (M[2] * M[3] - M[0] * M[5]) * inv,
                       (M[3] * M[7] - M[4] * M[6]) * inv, (M[1] * M[6] - M[0] * M[7]) * inv,
                       (M[0] * M[4] - M[1] * M[3]) * inv};
  for (int i = 0; i < 360; ++i) {
    // Dividing by 359.0 puts i = 359 at exactly 2π.
    const double theta = 2 * M_PI * i / 359.0;
    double u[3] = {0, 0, 0};
    // Only axes a and b of u are set, so u runs over the unit circle in that plane. a and b must
    // differ and lie in 0..2.
    u[a] = std::sin(theta);
    u[b] = std::cos(theta);
    double p[3];
    // Multiply_Matrices forms p from N (3 x 3) and u (3 x 1). Only coordinates a and b are kept,
    // each shifted by the centre.
    Multiply_Matrices(p, N, 3, 3, u, 1);
    A.push_back(p[a] + c[a]);
    B.push_back(p[b] + c[b]);
  }
}

EllipsoidFittingPaintPanel::EllipsoidFittingPaintPanel(QWidget* parent) : QWidget(parent) {
  qDebug() << "EllipsoidFittingPaintPanel::EllipsoidFittingPaintPanel";
}

EllipsoidFittingPaintPanel::EllipsoidFittingPaintPanel(const std::vector<char>& m, const CalibrationResult& result,
                                                       const BurstSpace* uncalibrated, const BurstSpace* calibrated,
                                                       QWidget* parent)
    : EllipsoidFittingPaintPanel(parent) {
  // Delegates to the parent-only constructor, then stores the data.
  update(m, result, uncalibrated, calibrated);
}

EllipsoidFittingPaintPanel::~EllipsoidFittingPaintPanel() {
  qDebug() << "EllipsoidFittingPaintPanel::~EllipsoidFittingPaintPanel";
}

void EllipsoidFittingPaintPanel::update(const std::vector<char>& m, const CalibrationResult& result,
                                        const BurstSpace* uncalibrated, const BurstSpace* calibrated) {
  // The mask and result are copied; the spaces are held by pointer only and read again at every
  // paint.
  mask = m;
  calibrationResult = result;
  uncalibratedSpace = uncalibrated;
  calibratedSpace = calibrated;
  // Leaving interactive mode lets the next paint show the result mode, although interactiveResult_
  // keeps its old data.
  interactive = false;
}

void EllipsoidFittingPaintPanel::setInteractiveResult(InteractiveCalibrationResult&& result) {
  interactiveResult_ = std::move(result);
  interactive = true;
  repaint();
}

void EllipsoidFittingPaintPanel::clearResult() {
  interactiveResult_ = InteractiveCalibrationResult();
  interactive = false;
  // With both spaces null and interactive false, paintEvent draws only the background and the
  // cross.
  uncalibratedSpace = calibratedSpace = nullptr;
  repaint();
}

void EllipsoidFittingPaintPanel::paintEvent(QPaintEvent*) {
  qDebug() << "EllipsoidFittingPaintPanel::paintEvent";
  QPainter painter(this);
  const int W = width(), H = height();
  painter.setBackground(QBrush(Colors::white));
  painter.eraseRect(0, 0, W, H);
  painter.setPen(Colors::gray);
  // The grey cross marks the borders of the quarters that layoutFor lays out.
  painter.drawLine(0, static_cast<int>(0.5 * H), W, static_cast<int>(0.5 * H));
  painter.drawLine(static_cast<int>(0.5 * W), 0, static_cast<int>(0.5 * W), H);
  try {
    // Interactive mode takes precedence. The result mode needs both spaces; without them only the
    // cross is drawn.
    if (interactive)
      paintInteractiveCalResult(painter, interactiveResult_);
    else if (uncalibratedSpace && calibratedSpace)
      paintCalResult(painter, 0.5 * W, 0.5 * H);
  } catch (const std::exception& e) {
    // A burst that can no longer be read leaves the plot with what it has.
    qWarning() << "EllipsoidFittingPaintPanel::paintEvent:" << e.what();
  }
}

namespace {

// Centre and extent (1.25 x the largest side) of a box; a unit box around 0 when empty.
Projection projectionFor(const Box3& box, int side) {
  // By default the centre is 0 and the extent 2.5, so -1.25..1.25 fills a quarter. Example of the
  // 1.25 factor: a box with x -1..1, y -0.5..0.5 and z -2..2 has largest side 4, so extent is 5
  // and z covers 4/5 of s.
  Projection p{{0, 0, 0}, 2.5, double(side)};
  if (box.empty()) return p;
  double largest = 0;
  for (int k = 0; k < 3; ++k) {
    p.centre[k] = 0.5 * (box.min[k] + box.max[k]);
    largest = std::max(largest, box.max[k] - box.min[k]);
  }
  // A box of a single point (largest 0) falls back to an extent of 2.5, so toScreen never divides
  // by 0.
  p.extent = largest > 0 ? 1.25 * largest : 2.5;
  return p;
}

void paintQuarters(QPainter& painter, const Layout& layout, const Projection& proj,
                   const std::vector<double>* samples[3], const std::vector<double>& outlier, const double* M,
                   const double* c) {
  // Each label sits 2 px in and 12 px down from its quarter's top-left corner.
  const int labelPos[3][2] = {{2, 12}, {layout.w0 + 2, 12}, {2, layout.h0 + 12}};
  for (int k = 0; k < 3; ++k)
    drawQuarter(painter, layout.quarters[k], proj, samples, outlier, M, c, labelPos[k][0], labelPos[k][1]);
}

}  // namespace

void EllipsoidFittingPaintPanel::paintInteractiveCalResult(QPainter& painter, const InteractiveCalibrationResult& r) {
  Box3 samplesBox;
  // rawY and rawZ are indexed by rawX's length; the interactive calibration fills all three
  // together.
  for (size_t i = 0; i < r.rawX.size(); ++i) {
    samplesBox.add(0, r.rawX[i]);
    samplesBox.add(1, r.rawY[i]);
    samplesBox.add(2, r.rawZ[i]);
  }
  qDebug().noquote() << "uncal:" << QString::fromStdString(samplesBox.text());
  // The scale comes from the rings; without rings (no usable fit) from the samples.
  Box3 ringBox;
  // These are the same axis pairs as the quarters of layoutFor, so each ring adds exactly the
  // coordinates its quarter shows.
  const int axes[3][2] = {{0, 1}, {2, 1}, {0, 2}};
  for (const auto& ax : axes) {
    std::vector<double> A, B;
    CalcEllipsoidPoints(r.matrix, r.zero, ax[0], ax[1], A, B);
    for (size_t i = 0; i < A.size(); ++i) {
      ringBox.add(ax[0], A[i]);
      ringBox.add(ax[1], B[i]);
    }
  }
  static const char* const labels[3] = {"Top", "Left", "Front"};
  const Layout layout = layoutFor(width(), height(), labels);
  // Scaling by the rings keeps the fitted ellipsoid in view even when samples lie far from it;
  // such samples can fall outside their quarter.
  const Projection proj = projectionFor(ringBox.empty() ? samplesBox : ringBox, layout.s);
  const std::vector<double>* samples[3] = {&r.rawX, &r.rawY, &r.rawZ};
  paintQuarters(painter, layout, proj, samples, r.outlier, r.matrix, r.zero);
}

void EllipsoidFittingPaintPanel::paintCalResult(QPainter& painter, double, double) {
  std::vector<double> raw[3], cal[3], outlier;
  Box3 rawBox, calBox;
  // The index is negative when the calibrated space has no outlier column; every sample then
  // counts as an inlier.
  const int column = calibratedSpace->findAuxiliarySampleDataIndex(&vocabulary::magOutlier);
  qDebug() << "attrMagOutlier:" << column;
  // Only bursts present in both spaces and covered by the mask are read.
  const size_t nBursts = std::min(uncalibratedSpace->entries_.size(), calibratedSpace->entries_.size());
  for (size_t n = 0; n < nBursts && n < mask.size(); ++n) {
    // Uses the same selection rule as the calibration: a flag above 0 when read as a signed char.
    if (static_cast<signed char>(mask[n]) <= 0) continue;
    const BurstData* u = uncalibratedSpace->getBurstData(static_cast<int>(n));
    const BurstData* c = calibratedSpace->getBurstData(static_cast<int>(n));
    for (int i = 0; i < u->numSamples_; ++i) {
      const double v[3] = {u->x_[i], u->y_[i], u->z_[i]};
      for (int k = 0; k < 3; ++k) {
        raw[k].push_back(v[k]);
        rawBox.add(k, v[k]);
      }
    }
    // The calibrated box goes only to the log; the plot is scaled by the raw samples.
    for (int i = 0; i < c->numSamples_; ++i) {
      const double v[3] = {c->x_[i], c->y_[i], c->z_[i]};
      for (int k = 0; k < 3; ++k) calBox.add(k, v[k]);
    }
    // The outlier column runs over every sample of the space, so this burst's marks start at its
    // first sample number.
    const int64_t first = calibratedSpace->firstSampleNos_[n];
    for (int i = 0; i < c->numSamples_; ++i)
      outlier.push_back(column >= 0 ? calibratedSpace->sampleAuxData_[column][static_cast<size_t>(first + i)] : 0.0);
  }
  qDebug().noquote() << "uncal:" << QString::fromStdString(rawBox.text());
  qDebug().noquote() << "cal:" << QString::fromStdString(calBox.text());
  static const char* const labels[3] = {"Front (XY)", "Left (ZY)", "Top (XZ)"};
  const Layout layout = layoutFor(width(), height(), labels);
  // Unlike the interactive path, the scale here comes from the raw samples, not from the rings.
  const Projection proj = projectionFor(rawBox, layout.s);
  const std::vector<double>* samples[3] = {&raw[0], &raw[1], &raw[2]};
  // The ring comes from the stored calibrationResult, not from the calibrated space.
  paintQuarters(painter, layout, proj, samples, outlier, calibrationResult.matrix, calibrationResult.zero);
}
