/*
 * Draws the stored pixmap on each paint, either stretched across the widget or scaled with its
 * aspect ratio kept and placed by the centering mode. Every paint first lets the auto-resize mode
 * rewrite the widget's minimum and maximum size from the pixmap's ratio and the current size. The
 * setters store the value and ask for a new layout; setPixmap instead schedules a repaint.
 */
#include "ozkwidgets/ImageWidget.h"

#include <QPainter>

namespace {
constexpr int kMaxWidgetSize = 16777215;  // QWIDGETSIZE_MAX
}

ImageWidget::ImageWidget(QWidget* parent) : QWidget(parent) {
  // Registered so the enumerations can travel in queued signals.
  qRegisterMetaType<Centering>();
  qRegisterMetaType<AutoResize>();
}

void ImageWidget::setPixmap(const QPixmap& pixmap) {
  pixmap_ = pixmap;
  update();
}

QPixmap ImageWidget::getPixmap() const { return pixmap_; }

void ImageWidget::setOriginalRatio(bool originalRatio) {
  originalRatio_ = originalRatio;
  updateGeometry();
}

bool ImageWidget::getOriginalRatio() const { return originalRatio_; }

void ImageWidget::setCentering(Centering centering) {
  centering_ = centering;
  updateGeometry();
}

ImageWidget::Centering ImageWidget::getCentering() const { return centering_; }

void ImageWidget::setAutoResize(AutoResize autoResize) {
  autoResize_ = autoResize;
  updateGeometry();
}

ImageWidget::AutoResize ImageWidget::getAutoResize() const { return autoResize_; }

void ImageWidget::setMinMaxSizeBasedOnAutoResize() {
  if (autoResize_ == UnFixedSize) {
    setMinimumSize(0, 0);
    setMaximumSize(kMaxWidgetSize, kMaxWidgetSize);
    return;
  }
  // None keeps whatever limits are already set, including those an earlier auto mode left behind.
  if (autoResize_ != AutoWidth && autoResize_ != AutoHeight) return;
  // A null pixmap has no aspect ratio; leave the limits alone rather than
  // divide by zero.
  if (pixmap_.isNull()) return;
  // Example: a 200×100 pixmap has ratio 2, so under AutoWidth a widget 50 high is held at exactly
  // 100 wide, and under AutoHeight one 300 wide is held at 150 high.
  const double ratio = double(pixmap_.width()) / double(pixmap_.height());
  if (autoResize_ == AutoWidth) {
    const int w = int(height() * ratio);
    setMinimumSize(w, 0);
    setMaximumSize(w, kMaxWidgetSize);
  } else {
    const int h = int(width() / ratio);
    setMinimumSize(0, h);
    setMaximumSize(kMaxWidgetSize, h);
  }
}

void ImageWidget::paintEvent(QPaintEvent*) {
  setMinMaxSizeBasedOnAutoResize();
  if (pixmap_.isNull()) return;

  QPainter painter(this);
  const int w = width();
  const int h = height();
  if (!originalRatio_) {
    painter.drawPixmap(QRect(0, 0, w, h), pixmap_);
    return;
  }

  // Example: a 400×200 pixmap in a 100×80 widget scales to 100×50, giving cx 0, cy 15 and bottom
  // 31.
  const QPixmap scaled = pixmap_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const int sw = scaled.width();
  const int sh = scaled.height();
  const int cx = int(w * 0.5 - sw * 0.5);
  const int cy = int(h * 0.5 - sh * 0.5);
  // Right and bottom placement put the last column or row one pixel past the
  // edge, where it is clipped.
  const int right = w - sw + 1;
  const int bottom = h - sh + 1;

  int x = 0;
  int y = 0;
  // x and y stay 0 for any value not listed, which draws the pixmap top-left.
  switch (centering_) {
    case TopLeft: break;
    case TopHorizontalCentered: x = cx; break;
    case TopRight: x = right; break;
    case LeftVerticalCentered: y = cy; break;
    case Centered: x = cx; y = cy; break;
    case RightVerticalCentered: x = right; y = cy; break;
    case BottomLeft: y = bottom; break;
    case BottomHorizontalCentered: x = cx; y = bottom; break;
    case BottomRight: x = right; y = bottom; break;
  }
  painter.drawPixmap(QRect(x, y, sw, sh), scaled);
}
