/*
 * Draws bursts in two places: a fixed-size thumbnail image and a widget. The widget stacks the
 * burst plot above one strip for each overlaid vector. Both go through drawComponents, which draws
 * up to four component vectors in red, each scaled to its own minimum and maximum. The widget
 * keeps a burst pointer it does not own, plus copies of the overlay vectors. updateBurstData
 * clears the overlays, so addDoubleVector calls must come after it.
 */
#include "bursts/BurstFeatureWorkbenchPainter.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "model/Attribute.h"
#include "model/BurstData.h"

const QColor BurstDataRenderer::white(255, 255, 255);
const QColor BurstDataRenderer::light_gray(192, 192, 192);
const QColor BurstDataRenderer::red(QStringLiteral("#ff0000"));

namespace {

// One series as a polyline in the box (x0, y0, w, h): x = x0 + w * i / (n - 1),
// y = y0 + h * (v - min) / (max - min). A flat series lies on the box's middle line; fewer
// than two values draw nothing.
template <typename T>
void drawSeries(QPainter& p, const T* values, size_t n, double x0, double w, double y0, double h) {
  if (n < 2) return;
  T lo = values[0], hi = values[0];
  for (size_t i = 1; i < n; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  const double range = double(hi) - double(lo);
  QPolygonF line;
  line.reserve(int(n));
  for (size_t i = 0; i < n; ++i) {
    // For values 2, 4, 6 the range is 4 and f is 0, 0.5, 1. Screen y grows downwards, so the
    // maximum is drawn at the bottom of the box.
    const double f = range > 0 ? (double(values[i]) - double(lo)) / range : 0.5;
    line << QPointF(x0 + w * double(i) / double(n - 1), y0 + h * f);
  }
  p.drawPolyline(line);
}

void drawComponents(QPainter& p, const BurstData& burst, double x0, double w, double y0, double h) {
  p.setPen(BurstDataRenderer::red);
  // A negative sample count is treated as zero.
  const size_t n = size_t(std::max(0, burst.numSamples_));
  for (int c = 0; c < std::min(burst.components_, 4); ++c) {
    const std::vector<float>* v = burst.componentVector(c);
    // A missing component, or one shorter than the sample count, is skipped instead of being read
    // past its end.
    if (v && v->size() >= n) drawSeries(p, v->data(), n, x0, w, y0, h);
  }
}

}  // namespace

QImage U_BurstThumbnail(const BurstData& burst) {
  QImage image(160, 100, QImage::Format_RGB32);
  image.fill(BurstDataRenderer::white);
  QPainter p(&image);
  p.setPen(BurstDataRenderer::light_gray);
  p.drawRect(QRect(QPoint(3, 3), QPoint(156, 96)));
  // The plot box is 140 by 80 pixels inside a 10-pixel margin, within the light-gray frame drawn
  // above.
  drawComponents(p, burst, 10, 140, 10, 80);
  return image;
}

BurstPainter::BurstPainter(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

BurstPainter::~BurstPainter() = default;

void BurstPainter::updateBurstData(const BurstData* burst) {
  burst_ = burst;
  overlays_.clear();
  update();
}

void BurstPainter::addDoubleVector(const Attribute* attribute, const std::vector<double>& values) {
  overlays_.push_back({attribute, values});
  update();
}

// Splits height between the burst row (weight 100) and each overlay row (weight 25), with 5-pixel
// gaps between rows, and returns a (top, size) pair per row. Example: height 300 with 2 overlays
// gives weights 150 and shared 290. That yields sizes 193, 48, 48, and the leftover pixel raises
// 193 to 194. The rows are then (0,194), (199,48), (252,48).
std::vector<std::pair<int, int>> BurstPainter::layoutRows(int height, size_t overlays) {
  constexpr int kGap = 5;
  const int burstWeight = 100, overlayWeight = 25;
  const int weights = burstWeight + overlayWeight * int(overlays);
  const int shared = std::max(0, height - kGap * int(overlays));
  std::vector<int> sizes;
  sizes.push_back(shared * burstWeight / weights);
  for (size_t i = 0; i < overlays; ++i) sizes.push_back(shared * overlayWeight / weights);
  int left = shared;
  for (int s : sizes) left -= s;
  // The rounding remainder is handed out one pixel at a time from the burst row on, so the sizes
  // plus the gaps add up to the full height.
  for (size_t i = 0; left > 0; i = (i + 1) % sizes.size(), --left) ++sizes[i];
  std::vector<std::pair<int, int>> rows;
  int top = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (i > 0) top += kGap;
    rows.push_back({top, sizes[i]});
    top += sizes[i];
  }
  return rows;
}

void BurstPainter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), BurstDataRenderer::white);
  p.setPen(BurstDataRenderer::light_gray);
  p.drawRect(rect().adjusted(3, 3, -4, -4));
  // Without a burst only the empty frame is drawn, and any overlays are ignored.
  if (!burst_) return;
  const std::vector<std::pair<int, int>> rows = layoutRows(height(), overlays_.size());
  const double w = width() - 6;
  // rows[0] always exists, since layoutRows returns the burst row plus one row per overlay. Each
  // row is drawn 3 pixels inside its band.
  drawComponents(p, *burst_, 3, w, rows[0].first + 3, rows[0].second - 6);
  for (size_t i = 0; i < overlays_.size(); ++i) {
    const Overlay& o = overlays_[i];
    // An overlay uses its attribute's color, or red when it has no attribute.
    p.setPen(o.attribute ? o.attribute->color_ : BurstDataRenderer::red);
    drawSeries(p, o.values.data(), o.values.size(), 3, w, rows[i + 1].first + 3, rows[i + 1].second - 6);
  }
}
