#pragma once
// Small helpers for reading what a widget painted.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

namespace widgetpixels {

inline QImage grabImage(QWidget& w) {
  return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Bounding box of the pixels for which pred holds; null when there are none.
inline QRect boundingBox(const QImage& img, const std::function<bool(QRgb)>& pred) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pred(img.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

inline bool isReddish(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

inline bool differsFrom(QRgb p, QRgb bg) {
  return std::abs(qRed(p) - qRed(bg)) + std::abs(qGreen(p) - qGreen(bg)) +
             std::abs(qBlue(p) - qBlue(bg)) > 60;
}

}  // namespace widgetpixels
