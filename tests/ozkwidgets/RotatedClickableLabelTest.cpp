/*
 * Tests RotatedClickableLabel against a plain QLabel with the same text: its size hints are equal
 * at 0 and 180 degrees and transposed at 90 and 270. It also checks that presses emit left and
 * right click signals only, that setting the rotation never emits rotationChanged, and, from
 * grabbed pixels, that the text is painted turned about the centre and that empty text paints
 * nothing.
 */
#include "ozkwidgets/RotatedClickableLabel.h"

#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "WidgetPixels.h"

using widgetpixels::boundingBox;
using widgetpixels::grabImage;

TEST(RotatedClickableLabel, SizeHintsSwapForQuarterTurns) {
  QLabel plain("Annotation categories");
  RotatedClickableLabel label;
  label.setText("Annotation categories");
  const QSize hint = plain.sizeHint();
  const QSize minHint = plain.minimumSizeHint();
  // A square hint would look the same transposed, and the swap checks below would prove nothing.
  ASSERT_NE(hint.width(), hint.height());

  struct Case {
    RotatedClickableLabel::ClockwiseRotation rotation;
    bool swapped;
  };
  for (const Case& c : {Case{RotatedClickableLabel::zero, false}, Case{RotatedClickableLabel::ninety, true},
                        Case{RotatedClickableLabel::onehundredeighty, false},
                        Case{RotatedClickableLabel::twohundredseventy, true}}) {
    label.setRotation(c.rotation);
    EXPECT_EQ(label.getRotation(), c.rotation);
    EXPECT_EQ(label.sizeHint(), c.swapped ? hint.transposed() : hint) << c.rotation;
    EXPECT_EQ(label.minimumSizeHint(), c.swapped ? minHint.transposed() : minHint) << c.rotation;
  }
}

TEST(RotatedClickableLabel, ReportsLeftAndRightClicksOnly) {
  RotatedClickableLabel label;
  label.resize(30, 120);
  QSignalSpy left(&label, &RotatedClickableLabel::leftClicked);
  QSignalSpy right(&label, &RotatedClickableLabel::rightClicked);

  // Each signal fires on the press alone, with no release, and the middle button emits neither
  // signal.
  QTest::mousePress(&label, Qt::LeftButton);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(right.count(), 0);
  QTest::mousePress(&label, Qt::RightButton);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(right.count(), 1);
  QTest::mousePress(&label, Qt::MiddleButton);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(right.count(), 1);
}

TEST(RotatedClickableLabel, SettingRotationEmitsNothing) {
  RotatedClickableLabel label;
  QSignalSpy changed(&label, &RotatedClickableLabel::rotationChanged);
  ASSERT_TRUE(changed.isValid());
  label.setRotation(RotatedClickableLabel::twohundredseventy);
  label.setRotation(RotatedClickableLabel::twohundredseventy);
  // Setting the rotation through the property system reaches the same setter, as getRotation
  // shows, and still emits nothing.
  label.setProperty("rotation", QVariant::fromValue(RotatedClickableLabel::ninety));
  EXPECT_EQ(label.getRotation(), RotatedClickableLabel::ninety);
  EXPECT_EQ(changed.count(), 0);
}

TEST(RotatedClickableLabel, TextIsTurnedAboutTheCentre) {
  RotatedClickableLabel label;
  label.setText("WWWWWWWWWWWW");
  label.resize(200, 200);
  const QRgb bg = label.palette().color(QPalette::Window).rgb();
  // A pixel counts as ink when its channel differences from the background add up to more than 60,
  // which keeps faint anti-aliased pixels out.
  auto ink = [&](QRgb p) { return widgetpixels::differsFrom(p, bg); };

  const QRect flat = boundingBox(grabImage(label), ink);
  ASSERT_FALSE(flat.isNull());
  // A row of twelve W's is more than twice as wide as it is tall when flat; turned a quarter, the
  // box must be more than twice as tall as it is wide and centred within 8 pixels of (100, 100).
  EXPECT_GT(flat.width(), 2 * flat.height());

  for (auto rotation : {RotatedClickableLabel::ninety, RotatedClickableLabel::twohundredseventy}) {
    label.setRotation(rotation);
    const QRect turned = boundingBox(grabImage(label), ink);
    ASSERT_FALSE(turned.isNull());
    EXPECT_GT(turned.height(), 2 * turned.width()) << rotation;
    EXPECT_NEAR(turned.center().x(), 100, 8) << rotation;
    EXPECT_NEAR(turned.center().y(), 100, 8) << rotation;
  }

  label.setRotation(RotatedClickableLabel::onehundredeighty);
  const QRect upsideDown = boundingBox(grabImage(label), ink);
  EXPECT_GT(upsideDown.width(), 2 * upsideDown.height());
  EXPECT_NEAR(upsideDown.center().y(), 100, 8);

  // With empty text, no pixel may differ from the background at the last rotation, 180 degrees.
  label.setText(QString());
  EXPECT_TRUE(boundingBox(grabImage(label), ink).isNull());
}
