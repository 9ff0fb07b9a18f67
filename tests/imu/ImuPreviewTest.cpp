/*
 * Checks the floating IMU preview widget through Qt alone: drawing is judged by grabbing the
 * widget into an RGB32 image and comparing single pixels, and interaction by building mouse events
 * and sending them straight to the widget with QApplication::sendEvent. The fixture registers the
 * application resources before any widget exists and empties QSettings before and after each test,
 * so a stored position or render type from one test cannot change the next one's pixels or
 * geometry.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>

#include "app/settings.h"
#include "imu/ImuPreviewWidget.h"
#include "resources/PendrovaResources.h"

namespace {

class ImuPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initPendrovaResources();
    QSettings().clear();
  }
  void TearDown() override { QSettings().clear(); }

  // Converting to RGB32 lets pixel() be compared directly with qRgb values, whatever format the
  // grab produced.
  QImage grab(ImuPreviewWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The global position is derived from the local one with mapToGlobal, so the pair the widget
  // receives stays consistent wherever the window sits.
  void mouse(ImuPreviewWidget& w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, local, w.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  }
  // Presses at `local`, moves by `delta` (global), releases.
  void drag(ImuPreviewWidget& w, QPoint local, QPoint delta) {
    // The global target is fixed from the press point; the release's local position is mapped
    // after the move has been sent, so if the widget has already moved or resized, the release
    // still lands on the same screen point.
    const QPoint global = w.mapToGlobal(local);
    mouse(w, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, w.mapFromGlobal(global + delta), global + delta, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, w.mapFromGlobal(global + delta), global + delta, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
  }
};

// With no orientation the widget is 280 square and paints a dark grey field inside a white edge.
// Counting more than 10 non-background pixels along row 140 detects the centred hint without
// depending on the font.
TEST_F(ImuPreviewTest, PlaceholderBeforeAnOrientation) {
  ImuPreviewWidget w;
  EXPECT_EQ(w.size(), QSize(280, 280));
  EXPECT_EQ(w.windowTitle(), "IMU Preview");
  const QImage img = grab(w);
  EXPECT_EQ(img.pixel(20, 60), qRgb(40, 40, 40));
  EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(278, 140), qRgb(255, 255, 255));
  int text = 0;  // the centred hint
  for (int x = 0; x < 280; ++x) text += img.pixel(x, 140) != qRgb(40, 40, 40);
  EXPECT_GT(text, 10);
}

// With an orientation set, the top right shows the sky colour and the bottom left the ground
// colour; after switching to IMU_TAG and calling settingsChanged, more than 500 pixels differ from
// that first render.
TEST_F(ImuPreviewTest, SkyGroundAndTheModel) {
  ImuPreviewWidget w;
  settings().setIMURenderType(settings::IMUTYPE(2));
  w.setOrientation(0, 0.5, 0);
  const QImage none = grab(w);
  EXPECT_EQ(none.pixel(250, 60), qRgb(160, 200, 230));
  EXPECT_EQ(none.pixel(20, 270), qRgb(180, 155, 110));

  settings().setIMURenderType(settings::IMU_TAG);
  w.settingsChanged();
  const QImage tag = grab(w);
  int differing = 0;
  for (int y = 0; y < 280; ++y)
    for (int x = 0; x < 280; ++x) differing += tag.pixel(x, y) != none.pixel(x, y);
  EXPECT_GT(differing, 500);  // the model covers part of the scene

  w.clearOrientation();
  EXPECT_EQ(grab(w).pixel(20, 60), qRgb(40, 40, 40));
  // caption converts radians to degrees and pads the value to ten characters: -0.5 × 180 / π =
  // -28.6479, eight characters, so two spaces follow the label's own two.
  EXPECT_EQ(ImuPreviewWidget::caption("roll:  ", -0.5), "roll:    -28.6479");
}

// A right-edge drag of +30 gives a 310 square with the top left kept; a top-left drag of (-20,
// -50) gives 330, the larger of the two moves, with the bottom right kept; a drag of -250 stops at
// 150 instead of 30. A drag from the middle moves the window and stores the new position.
TEST_F(ImuPreviewTest, EdgesResizeToSquaresAndTheInsideMoves) {
  ImuPreviewWidget w;
  w.move(300, 300);
  w.show();
  const QPoint topLeft = w.geometry().topLeft();
  drag(w, {277, 140}, {30, 0});
  EXPECT_EQ(w.geometry().size(), QSize(310, 310));
  EXPECT_EQ(w.geometry().topLeft(), topLeft);

  w.setGeometry(300, 300, 280, 280);
  const QPoint bottomRight = w.geometry().bottomRight();
  drag(w, {2, 2}, {-20, -50});
  EXPECT_EQ(w.geometry().size(), QSize(330, 330));
  EXPECT_EQ(w.geometry().bottomRight(), bottomRight);

  w.setGeometry(300, 300, 280, 280);
  drag(w, {277, 140}, {-250, 0});
  EXPECT_EQ(w.geometry().size(), QSize(150, 150));

  w.setGeometry(300, 300, 280, 280);
  drag(w, {140, 140}, {15, 25});
  EXPECT_EQ(w.pos(), QPoint(315, 325));
  EXPECT_EQ(QSettings().value("imupreview/pos").toPoint(), QPoint(315, 325));

  // A right-button press neither moves nor resizes.
  mouse(w, QEvent::MouseButtonPress, {2, 140}, Qt::RightButton, Qt::RightButton);
  QMouseEvent move(QEvent::MouseMove, {60, 140}, w.mapToGlobal(QPoint(60, 140)), Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
  EXPECT_EQ(w.geometry(), QRect(315, 325, 280, 280));
}

// A stored position inside the screen is reused; one at (100000, 100000) is not.
TEST_F(ImuPreviewTest, StoredPositionsOffTheScreenAreIgnored) {
  QSettings().setValue("imupreview/pos", QPoint(20, 30));
  EXPECT_EQ(ImuPreviewWidget().pos(), QPoint(20, 30));
  QSettings().setValue("imupreview/pos", QPoint(100000, 100000));
  EXPECT_NE(ImuPreviewWidget().pos(), QPoint(100000, 100000));
}

// show and hide each emit visibilityChanged once, carrying true and then false.
TEST_F(ImuPreviewTest, VisibilityIsSignalled) {
  ImuPreviewWidget w;
  QSignalSpy spy(&w, &ImuPreviewWidget::visibilityChanged);
  w.show();
  w.hide();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_TRUE(spy.at(0).at(0).toBool());
  EXPECT_FALSE(spy.at(1).at(0).toBool());
}

}  // namespace
