// The time shuttle: a horizontal drag becomes the hub's shuttle value.
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <limits>

#include "timeviews/TimeShuttleWidget.h"
#include "timeviews/time_widget.h"

TEST(TimeShuttle, DragDistanceGivesASignedSpeedAndReleaseStopsIt) {
  // Both limits of the hub are set to the extreme qint64 values, so no clamp at either end can
  // alter the values checked below.
  time_widget hub(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min());
  TimeShuttleWidget shuttle(&hub);
  shuttle.resize(200, 40);
  shuttle.show();
  // Mouse tracking means moves arrive even with no button held; the next two lines show such moves
  // are ignored.
  EXPECT_TRUE(shuttle.testAttribute(Qt::WA_MouseTracking));

  // Moves without a press change nothing.
  QTest::mouseMove(&shuttle, QPoint(150, 20));
  EXPECT_EQ(hub.getShuttleValue(), 60000);

  // The press point becomes the zero point, and the shuttle value drops to 0 at once.
  QTest::mousePress(&shuttle, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
  EXPECT_EQ(hub.getShuttleValue(), 0);
  struct Case {
    int x;
    qint64 value;
  };
  // The sign follows the direction from the press point. Each tenfold distance multiplies the
  // value by about 15.85: 1 px gives 100, 10 px gives 1584 and 100 px gives 25118. Returning to
  // the press point gives 0.
  for (const Case& c : {Case{110, 1584}, Case{90, -1584}, Case{100, 0}, Case{101, 100}, Case{200, 25118}}) {
    // Built by hand so that the move event reports the left button as still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(c.x, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shuttle, &move);
    EXPECT_EQ(hub.getShuttleValue(), c.value) << c.x;
  }
  // Releasing stops the shuttle, and the later unpressed move leaves it at 0.
  QTest::mouseRelease(&shuttle, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
  EXPECT_EQ(hub.getShuttleValue(), 0);
  QTest::mouseMove(&shuttle, QPoint(20, 20));
  EXPECT_EQ(hub.getShuttleValue(), 0);
}
