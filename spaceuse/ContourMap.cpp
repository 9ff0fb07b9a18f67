/*
 * Converts density values into cumulative likelihood levels and draws contour lines from an image
 * of those levels. contour_lines reads a level image whose blue channel holds level * 255. It
 * builds one threshold mask per entry of levels() through levelMask, then traces each mask's edge
 * cell by cell onto an image twice the size.
 */
#include "spaceuse/ContourMap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "model/utils.h"
#include "spaceuse/SpaceUseTrace.h"

// Greys follow floor(255 * (1 - share)): share 0.95 gives floor(12.75) = 12, and share 0.50 gives
// 127.
const std::array<ContourMap::Level, 4>& ContourMap::levels() {
  // The line for share p surrounds the densest cells holding p of the mass: cells whose
  // level exceeds 1 - p.
  static const std::array<Level, 4> l{{{0.95, 12, qRgb(32, 0, 255)},
                                       {0.85, 38, qRgb(96, 0, 255)},
                                       {0.50, 127, qRgb(160, 0, 255)},
                                       {0.10, 229, qRgb(224, 0, 255)}}};
  return l;
}

void ContourMap::likelihood_regions(std::vector<double>& values) {
  if (values.empty()) throw std::out_of_range("likelihood_regions: no values");
  LogTimer timer;
  std::vector<double> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  if (spaceuse::tracing()) timer.log_and_reset("sort");
  double total = 0;
  for (double v : sorted) total += v;
  std::vector<double> top;
  std::vector<double> running;
  // Walking the sorted copy, each change of value by more than 1e-8 closes a level: top keeps its
  // largest value, and running keeps the mass up to and including it. Example: values 1, 1, 2 give
  // top 1, 2 and running 2, 4, so both 1s map to 0.5 and the 2 maps to 1.0.
  double sum = sorted[0];
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (std::fabs(sorted[i] - sorted[i - 1]) > 1e-8) {
      top.push_back(sorted[i - 1]);
      running.push_back(sum);
    }
    sum += sorted[i];
  }
  top.push_back(sorted.back());
  running.push_back(total);
  if (spaceuse::tracing()) timer.log_and_reset("indexing");
  for (double& v : values) {
    const size_t k = size_t(std::lower_bound(top.begin(), top.end(), v) - top.begin());
    v = total > 0 ? running[std::min(k, running.size() - 1)] / total : 0.0;
  }
  if (spaceuse::tracing()) timer.log_and_reset("lookup");
}

QImage ContourMap::levelMask(const QImage& levelImage, int grey) {
  QImage mask(levelImage.size(), QImage::Format_Grayscale8);
  const QImage src = levelImage.format() == QImage::Format_ARGB32 ? levelImage
                                                                    : levelImage.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    uchar* out = mask.scanLine(y);
    // The low byte of an ARGB32 pixel is blue. A pixel is set only when strictly above the
    // threshold.
    for (int x = 0; x < src.width(); ++x) out[x] = int(in[x] & 0xff) > grey ? 255 : 0;
  }
  return mask;
}

std::unique_ptr<QImage> ContourMap::contour_lines(const QImage& levelImage, double backdrop) {
  auto out = std::make_unique<QImage>(levelImage.width() * 2, levelImage.height() * 2, QImage::Format_ARGB32);
  QColor wash = backdrop >= 0 ? QColor(0, 0, 0) : QColor(255, 255, 255);
  // The wash is black for a non-negative backdrop and white for a negative one, with alpha 192
  // times its magnitude: 0.5 gives 96.
  wash.setAlpha(int(192.0 * std::fabs(backdrop)));
  out->fill(wash);
  QPainter painter(out.get());
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Level& level : levels()) {
    const QImage mask = levelMask(levelImage, level.grey);
    QPen pen(QColor::fromRgb(level.pen));
    pen.setWidth(2);
    painter.setPen(pen);
    for (int x = 0; x + 1 < mask.width(); ++x) {
      for (int y = 0; y + 1 < mask.height(); ++y) {
        auto on = [&](int px, int py) { return mask.constScanLine(py)[px] != 0; };
        // Corner bits are 8 top-left, 4 top-right, 2 bottom-right and 1 bottom-left. Doubling the
        // grid puts edge midpoints on whole pixels. Sum 1 (only bottom-left set) draws from the
        // left midpoint to the bottom one, and its complement 14 draws the same segment.
        const int sum = (on(x, y) ? 8 : 0) + (on(x + 1, y) ? 4 : 0) + (on(x + 1, y + 1) ? 2 : 0) + (on(x, y + 1) ? 1 : 0);
        const QPoint L(2 * x, 2 * y + 1), R(2 * x + 2, 2 * y + 1), T(2 * x + 1, 2 * y), B(2 * x + 1, 2 * y + 2);
        QLine line;
        switch (sum) {
          case 1: case 14: line = QLine(L, B); break;
          case 2: case 13: line = QLine(B, R); break;
          case 3: case 12: line = QLine(L, R); break;
          case 4: case 11: line = QLine(T, R); break;
          case 6: case 9: line = QLine(T, B); break;
          case 7: case 8: line = QLine(L, T); break;
          default: continue;  // empty, full or a saddle
        }
        painter.drawLines(&line, 1);
      }
    }
  }
  painter.end();
  return out;
}
