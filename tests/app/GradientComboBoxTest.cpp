/*
 * Checks that GradientComboBox holds five preset gradients under Qt::UserRole with the first one
 * current, keeps list rows at 24 pixels, and paints a swatch of the current gradient on the closed
 * face unless the box is narrow. It also checks its delegate, which lightens selected entries and
 * writes names in white. Pixel checks compare grabbed widget images with images painted directly
 * using the same preset brush.
 */
#include "app/GradientComboBox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {
// Converting to ARGB32 makes pixel values comparable with the ARGB32 images built in the tests.
QImage shot(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The sum of the three channels, from 0 to 765; pure white gives 765.
int lightness(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p); }

// Paints one row through the combo's own delegate into a 200x24 black image, the same height as a
// list row.
QImage paintEntry(GradientComboBox& combo, int row, bool selected) {
  QImage img(200, 24, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QStyleOptionViewItem option;
  option.rect = img.rect();
  option.font = combo.font();
  option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
  QPainter painter(&img);
  combo.itemDelegate()->paint(&painter, option, combo.model()->index(row, 0));
  return img;
}
}  // namespace

TEST(GradientComboBox, OffersFiveNamedGradientsWithSunsetCurrent) {
  GradientComboBox combo;
  const QStringList names{"Sunset", "Ocean", "Forest", "Purple Rain", "Fire"};
  const int presets[] = {136, 131, 87, 97, 14};
  ASSERT_EQ(combo.count(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(combo.itemText(i), names[i]);
    const QVariant data = combo.itemData(i, Qt::UserRole);
    ASSERT_EQ(data.userType(), qMetaTypeId<QGradient>()) << i;
    EXPECT_TRUE(data.value<QGradient>() == QGradient(QGradient::Preset(presets[i]))) << i;
    EXPECT_NE(data.value<QGradient>().type(), QGradient::NoGradient) << i;
  }
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.currentText(), "Sunset");
  EXPECT_TRUE(combo.currentData(Qt::UserRole).value<QGradient>() == QGradient(QGradient::Preset(136)));
  EXPECT_EQ(combo.focusPolicy(), Qt::WheelFocus);
  EXPECT_TRUE(qobject_cast<QStandardItemModel*>(combo.model()));

  combo.setCurrentIndex(4);
  EXPECT_TRUE(combo.currentData(Qt::UserRole).value<QGradient>() == QGradient(QGradient::Preset(14)));
}

TEST(GradientComboBox, ListEntriesAre24PixelsHighWhateverTheFont) {
  GradientComboBox combo;
  QFont big = combo.font();
  big.setPointSize(40);
  combo.setFont(big);
  combo.view()->setFont(big);
  for (int i = 0; i < combo.count(); ++i) EXPECT_EQ(combo.view()->sizeHintForRow(i), 24) << i;
}

TEST(GradientComboBox, ClosedFaceShowsSwatchOfCurrentGradient) {
  GradientComboBox combo;
  combo.resize(300, 40);
  const QImage face = shot(combo);

  QImage expected(300, 40, QImage::Format_ARGB32);
  expected.fill(Qt::transparent);
  // QRect built from two corner points includes both ends, so the swatch spans x 80..274 and y
  // 4..35; the loops sample it every 7 pixels across and every 5 down.
  QPainter(&expected).fillRect(QRect(QPoint(80, 4), QPoint(274, 35)), QBrush(QGradient(QGradient::Preset(136))));
  for (int y = 4; y <= 35; y += 5)
    for (int x = 80; x <= 274; x += 7) ASSERT_EQ(face.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
  // The two ends of the swatch differ: it is a gradient, not a flat fill.
  EXPECT_NE(face.pixel(81, 20), face.pixel(273, 20));

  // Without a current gradient the swatch area shows the plain combo box.
  auto* model = qobject_cast<QStandardItemModel*>(combo.model());
  // Clearing row 0's UserRole data leaves the current entry without a gradient.
  model->item(0)->setData(QVariant(), Qt::UserRole);
  const QImage bare = shot(combo);
  EXPECT_NE(bare.pixel(150, 20), face.pixel(150, 20));
}

TEST(GradientComboBox, NarrowComboBoxHasNoSwatch) {
  for (int width : {105, 90, 60}) {
    GradientComboBox combo;
    combo.resize(width, 30);
    const QImage withGradient = shot(combo);
    qobject_cast<QStandardItemModel*>(combo.model())->item(0)->setData(QVariant(), Qt::UserRole);
    // At these widths, removing the gradient leaves the face identical, which shows no swatch was
    // drawn in the first place.
    EXPECT_EQ(shot(combo), withGradient) << width;
  }
}

TEST(GradientDelegate, SelectedEntryIsLightenedAndNameDrawnInWhite) {
  GradientComboBox combo;
  const QImage plain = paintEntry(combo, 1, false);
  const QImage selected = paintEntry(combo, 1, true);

  // Away from the text and the frame, the plain entry is the bare gradient.
  QImage bare(200, 24, QImage::Format_ARGB32);
  bare.fill(Qt::black);
  QPainter(&bare).fillRect(bare.rect(), QBrush(QGradient(QGradient::Preset(131))));
  EXPECT_EQ(plain.pixel(180, 12), bare.pixel(180, 12));
  // A channel sum more than 20 above the plain entry's counts as lightened.
  EXPECT_GT(lightness(selected.pixel(180, 12)), lightness(plain.pixel(180, 12)) + 20);

  // The name is written in white near the left edge, not before x = 12.
  int whiteLeft = 200;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 200; ++x)
      if (lightness(plain.pixel(x, y)) > 3 * 245) whiteLeft = std::min(whiteLeft, x);
  EXPECT_GE(whiteLeft, 12);
  EXPECT_LT(whiteLeft, 30);
}
