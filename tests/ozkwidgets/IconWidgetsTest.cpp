/*
 * Tests the icon widgets by painting them and reading back their pixels through the WidgetPixels
 * helpers: each widget is painted, grabbed as an image, and the bounding box of its ink is checked
 * for position, colour or absence. Tests that draw glyphs first call ensureIconFont, so the icon
 * font is registered before any glyph is painted. Other tests check glyph lookup, that
 * FaPushButton rebuilds its icon and stops repainting, FontAwesome's hide and blank states and
 * click signals, and that WidgetStack lays its direct children over its whole rectangle.
 */
#include <QEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "WidgetPixels.h"
#include "common/PaintCounter.h"
#include "ozkwidgets/FaIconFactory.h"
#include "ozkwidgets/FaPushButton.h"
#include "ozkwidgets/FontAwesome.h"
#include "ozkwidgets/OzkWidgets.h"
#include "ozkwidgets/WidgetStack.h"

using widgetpixels::boundingBox;
using widgetpixels::grabImage;
using widgetpixels::isReddish;

namespace {
// The static local is built on the first call only and kept until exit, so the font is registered
// once however many tests call this. The click and stack tests paint no glyph and skip it.
void ensureIconFont() { static OzkWidgets ozk; }

using testenv::PaintCounter;

// Draws one code point at size 20, centred in a white 40 x 40 image, so two glyphs can be compared
// pixel for pixel. Identical images would mean the two code points drew the same shape.
QImage glyphImage(QChar cp) {
  QImage img(40, 40, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(QFont("fontawesome", 20));
  p.drawText(img.rect(), Qt::AlignCenter, QString(cp));
  return img;
}
}  // namespace

TEST(FaIconFactory, PaintsGlyphCentredInRectangle) {
  ensureIconFont();
  EXPECT_EQ(FaIconFactory::Instance(), FaIconFactory::Instance());
  EXPECT_EQ(FaIconFactory::glyph(FaIconFactory::SquareOFont), QChar(0xF096));
  // An enum value outside the list still yields a glyph: the same fallback code point as for
  // FaPushButton below.
  EXPECT_EQ(FaIconFactory::glyph(static_cast<FaIconFactory::FontList>(99)), QChar(0xF2B4));

  QImage img(100, 60, QImage::Format_ARGB32);
  img.fill(Qt::white);
  // The target rectangle is the right half of a 100 x 60 image, so the ink must start at or after
  // x 50 and be centred near (75, 30).
  FaIconFactory::Instance()->fontPaint(&img, QRect(50, 0, 50, 60), FaIconFactory::CircleFont);
  // Any pixel darker than mid-grey counts as ink, which keeps anti-aliased edges out of the box.
  const QRect ink = boundingBox(img, [](QRgb p) { return qGray(p) < 128; });
  ASSERT_FALSE(ink.isNull());
  EXPECT_GE(ink.left(), 50);
  EXPECT_NEAR(ink.center().x(), 75, 3);
  EXPECT_NEAR(ink.center().y(), 30, 4);
}

TEST(FaPushButton, ShowsGlyphIconAndSettlesAfterPainting) {
  ensureIconFont();
  EXPECT_EQ(FaPushButton::glyph(FaPushButton::ArrowUpFont), QChar(0xF062));
  EXPECT_EQ(FaPushButton::glyph(FaPushButton::SquareOFont), QChar(0xF096));
  EXPECT_EQ(FaPushButton::glyph(static_cast<FaPushButton::FontList>(99)), QChar(0xF2B4));
  FaPushButton button;
  button.setColorName("red");
  button.setFontName(FaPushButton::ArrowUpFont);
  EXPECT_EQ(button.getColorName(), "red");
  EXPECT_EQ(button.getSizeName(), "5");
  EXPECT_EQ(button.minimumSize(), QSize(20, 20));
  ASSERT_FALSE(button.icon().isNull());

  button.resize(80, 60);
  button.show();
  // Waiting for exposure lets the first paints finish before the counter is installed, so the
  // counter sees only paints that come later.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  // The button frame is painted and the red glyph sits on it.
  const QImage shot = grabImage(button);
  EXPECT_FALSE(boundingBox(shot, isReddish).isNull());

  // After five rounds of event processing no paint event may arrive; one would mean that painting
  // the button asks for another update.
  PaintCounter counter;
  button.installEventFilter(&counter);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints, 0) << "painting must not schedule further paints";

  // The cache key changes only when a new icon is set, so a different key shows that setFontName
  // rebuilt the icon.
  const qint64 before = button.icon().cacheKey();
  button.setFontName(FaPushButton::RemoveFont);
  EXPECT_NE(button.icon().cacheKey(), before);
  button.removeEventFilter(&counter);
}

TEST(FontAwesome, PaintsGlyphInItsColourUnlessHiddenOrBlank) {
  ensureIconFont();
  FontAwesome icon;
  EXPECT_EQ(icon.getIcon(), FontAwesome::FontAwesomeFont);
  EXPECT_EQ(icon.minimumSize(), QSize(20, 20));
  icon.resize(40, 40);
  icon.setIconColor(Qt::red);
  icon.setIcon(FontAwesome::CheckCircle);

  // The widget is 40 wide, so a centred glyph has its red ink centred near x 20.
  const QRect ink = boundingBox(grabImage(icon), isReddish);
  ASSERT_FALSE(ink.isNull());
  EXPECT_NEAR(ink.center().x(), 20, 3);

  // Both hiding and the Blank icon must leave no red pixel, even though the colour stays red.
  icon.hideIcon();
  EXPECT_TRUE(boundingBox(grabImage(icon), isReddish).isNull());
  icon.showIcon();
  icon.setIcon(FontAwesome::Blank);
  EXPECT_TRUE(boundingBox(grabImage(icon), isReddish).isNull());

  // The glyph really comes from the icon font: two code points look different.
  EXPECT_NE(glyphImage(FontAwesome::glyph(FontAwesome::Question)[0]),
            glyphImage(FontAwesome::glyph(FontAwesome::SpinnerWorkingCircle)[0]));
  EXPECT_EQ(FontAwesome::glyph(FontAwesome::ExclamationTriangle), QString(QChar(0xF071)));
}

// Signals fire on press: the left press gives one leftClicked, the middle press gives nothing, and
// the two right presses give two rightClicked.
TEST(FontAwesome, ReportsLeftAndRightClicks) {
  FontAwesome icon;
  icon.resize(30, 30);
  QSignalSpy left(&icon, &FontAwesome::leftClicked);
  QSignalSpy right(&icon, &FontAwesome::rightClicked);
  QTest::mousePress(&icon, Qt::LeftButton);
  QTest::mousePress(&icon, Qt::MiddleButton);
  QTest::mousePress(&icon, Qt::RightButton);
  QTest::mousePress(&icon, Qt::RightButton);
  EXPECT_EQ(left.count(), 1);
  EXPECT_EQ(right.count(), 2);
}

TEST(WidgetStack, ChildrenCoverTheWholeStack) {
  QWidget window;
  // The window owns the stack, and addChild reparents both children to it, so the window's
  // destruction deletes them all.
  auto* stack = new WidgetStack(&window);
  stack->setGeometry(10, 10, 200, 100);
  auto* below = new QWidget;
  auto* above = new QWidget;
  // addChild places each child at (0, 0) with the stack's full size and sets an Expanding policy.
  // Children added later lie above earlier ones.
  stack->addChild(below);
  stack->addChild(above);
  EXPECT_EQ(below->parentWidget(), stack);
  EXPECT_EQ(below->geometry(), QRect(0, 0, 200, 100));
  EXPECT_EQ(above->geometry(), QRect(0, 0, 200, 100));
  EXPECT_EQ(above->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(above->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Resizing the shown stack resizes every direct child with it.
  stack->resize(320, 240);
  EXPECT_EQ(below->geometry(), QRect(0, 0, 320, 240));
  EXPECT_EQ(above->geometry(), QRect(0, 0, 320, 240));

  // A grandchild keeps its own geometry; only direct children are laid over.
  auto* inner = new QWidget(above);
  // The grandchild keeps its own 10 x 10 geometry through the next resize, because only the
  // stack's own children are laid over it.
  inner->setGeometry(5, 5, 10, 10);
  stack->resize(100, 50);
  EXPECT_EQ(above->geometry(), QRect(0, 0, 100, 50));
  EXPECT_EQ(inner->geometry(), QRect(5, 5, 10, 10));
}
