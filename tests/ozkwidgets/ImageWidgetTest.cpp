/*
 * Tests ImageWidget by giving it solid-colour pixmaps, grabbing what it paints and comparing the
 * reddish bounding box with where the scaled pixmap should land. Further cases cover stretching
 * when the aspect ratio is not kept, a null pixmap that paints nothing, and the minimum and
 * maximum sizes that AutoWidth, AutoHeight, UnFixedSize and None apply, either on painting or
 * through setMinMaxSizeBasedOnAutoResize.
 */
#include "ozkwidgets/ImageWidget.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "WidgetPixels.h"

using widgetpixels::boundingBox;
using widgetpixels::grabImage;
using widgetpixels::isReddish;

namespace {
// An RGB32 image is opaque, so every pixel of the pixmap counts as drawn once it is grabbed.
QPixmap solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return QPixmap::fromImage(img);
}
}  // namespace

TEST(ImageWidget, PlacesScaledPixmapPerCentering) {
  struct Case {
    QSize pixmap;
    ImageWidget::Centering centering;
    QRect drawn;  // where the scaled pixmap lands, before clipping
  };
  using I = ImageWidget;
  // Wide pixmaps scale to 100 x 50, tall ones to 50 x 100, in a 100 x 100 widget.
  const QSize wide(200, 100), tall(100, 200);
  // Worked example: the wide 200 x 100 pixmap scales by 0.5 to 100 x 50, and centring gives y =
  // (100 - 50) / 2 = 25. Bottom placements land at y 51 and right placements at x 1, one pixel
  // past the even split, so their last row or column lies outside the widget. The unknown
  // centering 42 is placed like TopLeft.
  const Case cases[] = {
      {wide, I::TopLeft, QRect(0, 0, 100, 50)},
      {wide, I::LeftVerticalCentered, QRect(0, 25, 100, 50)},
      {wide, I::Centered, QRect(0, 25, 100, 50)},
      {wide, I::BottomLeft, QRect(0, 51, 100, 50)},
      {wide, I::BottomHorizontalCentered, QRect(0, 51, 100, 50)},
      {wide, I::BottomRight, QRect(1, 51, 100, 50)},
      {wide, I::TopRight, QRect(1, 0, 100, 50)},
      {tall, I::TopLeft, QRect(0, 0, 50, 100)},
      {tall, I::TopHorizontalCentered, QRect(25, 0, 50, 100)},
      {tall, I::Centered, QRect(25, 0, 50, 100)},
      {tall, I::TopRight, QRect(51, 0, 50, 100)},
      {tall, I::RightVerticalCentered, QRect(51, 0, 50, 100)},
      {tall, I::BottomHorizontalCentered, QRect(25, 1, 50, 100)},
      {tall, static_cast<I::Centering>(42), QRect(0, 0, 50, 100)},
  };
  for (const Case& c : cases) {
    ImageWidget w;
    w.resize(100, 100);
    w.setPixmap(solid(c.pixmap.width(), c.pixmap.height(), Qt::red));
    w.setCentering(c.centering);
    EXPECT_EQ(w.getCentering(), c.centering);
    const QRect red = boundingBox(grabImage(w), isReddish);
    // Intersecting with the widget rectangle models clipping; for example QRect(0, 51, 100, 50)
    // becomes QRect(0, 51, 100, 49).
    EXPECT_EQ(red, c.drawn & QRect(0, 0, 100, 100)) << c.centering << " " << c.pixmap.width();
  }
}

// The left half of the pixmap is red and the right half blue. Squeezed without keeping its ratio,
// the 200 x 100 image fills the 100 x 100 widget: red covers x 0 to 49 over the full height, and
// blue reaches near the top and bottom at x 90, which shows there are no letterbox bars.
TEST(ImageWidget, WithoutOriginalRatioStretchesOverWidget) {
  QImage img(200, 100, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QPainter(&img).fillRect(0, 0, 100, 100, Qt::red);
  ImageWidget w;
  w.resize(100, 100);
  w.setPixmap(QPixmap::fromImage(img));
  w.setOriginalRatio(false);
  EXPECT_FALSE(w.getOriginalRatio());
  const QImage shot = grabImage(w);
  EXPECT_EQ(boundingBox(shot, isReddish), QRect(0, 0, 50, 100));
  EXPECT_EQ(QColor(shot.pixel(90, 2)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shot.pixel(90, 97)), QColor(Qt::blue));
}

TEST(ImageWidget, NullPixmapPaintsNothing) {
  ImageWidget w;
  w.resize(40, 30);
  // Any pixel other than the palette's window colour would mean something was painted.
  const QRgb bg = w.palette().color(QPalette::Window).rgb();
  const QImage shot = grabImage(w);
  EXPECT_TRUE(boundingBox(shot, [&](QRgb p) { return p != bg; }).isNull());

  // No aspect ratio to follow: the limits stay as they were.
  w.setAutoResize(ImageWidget::AutoWidth);
  // A null pixmap has no ratio to follow, so the call leaves the default limits of 0 and
  // QWIDGETSIZE_MAX.
  w.setMinMaxSizeBasedOnAutoResize();
  EXPECT_EQ(w.minimumSize(), QSize(0, 0));
  EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// The 200 x 100 pixmap has ratio 2. With AutoWidth and height 60, the width is fixed at 60 * 2 =
// 120 through equal minimum and maximum widths, which also resizes the widget from 300 to 120.
// With AutoHeight and width 90, the height becomes 90 / 2 = 45.
TEST(ImageWidget, AutoResizeFollowsAspectRatio) {
  ImageWidget w;
  w.setPixmap(solid(200, 100, Qt::red));
  w.resize(300, 60);
  w.setAutoResize(ImageWidget::AutoWidth);
  EXPECT_EQ(w.getAutoResize(), ImageWidget::AutoWidth);
  w.grab();  // painting applies the limits
  EXPECT_EQ(w.minimumSize(), QSize(120, 0));
  EXPECT_EQ(w.maximumSize(), QSize(120, QWIDGETSIZE_MAX));
  EXPECT_EQ(w.width(), 120);

  w.setAutoResize(ImageWidget::UnFixedSize);
  w.setMinMaxSizeBasedOnAutoResize();
  // UnFixedSize drops the earlier width limits back to their defaults.
  EXPECT_EQ(w.minimumSize(), QSize(0, 0));
  EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

  w.resize(90, 10);
  w.setAutoResize(ImageWidget::AutoHeight);
  w.setMinMaxSizeBasedOnAutoResize();
  EXPECT_EQ(w.minimumSize(), QSize(0, 45));
  EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, 45));

  // None leaves whatever limits are set.
  w.setAutoResize(ImageWidget::None);
  w.resize(500, 500);
  w.setMinMaxSizeBasedOnAutoResize();
  // After the resize to 500 x 500, the minimum height 45 set under AutoHeight still holds.
  EXPECT_EQ(w.minimumSize(), QSize(0, 45));
}
