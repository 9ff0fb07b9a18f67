// The timestamp labels: their rich text in UTC and the three click signals.
#include <QApplication>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "timeviews/timestamplabel.h"

namespace {

// Restores the application font after a test changed it.
struct FontGuard {
  QFont saved = QApplication::font();
  ~FontGuard() { QApplication::setFont(saved); }
};

QString expected(int large, int small, const QString& date, const QString& time, const QString& ms) {
  return QString("<style>.date {} .time  {font-size: %1pt} .millies {font-size: %2pt}</style>"
                 "<span class=\"date\">%3</span>&#8199;<span class=\"time\">%4</span>"
                 "<span class=\"millies\">.%5</span>")
      .arg(large)
      .arg(small)
      .arg(date, time, ms);
}

}  // namespace

TEST(TimestampLabel, ShowsUtcDateTimeAndMillisecondsSizedFromTheApplicationFont) {
  FontGuard guard;
  qputenv("TZ", "Pacific/Auckland");  // far from UTC: the label must not care
  struct Case {
    int points, large, small;
  };
  for (const Case& c : {Case{10, 13, 9}, Case{9, 11, 8}}) {
    QFont f = QApplication::font();
    f.setPointSize(c.points);
    QApplication::setFont(f);
    timestamplabel label;
    label.setFont(QFont("Roboto Condensed", 30));  // the label's own font plays no part
    label.setMSecsSinceEpochText(0);
    EXPECT_EQ(label.text(), expected(c.large, c.small, "1970-01-01", "00:00:00", "000"));
    label.setMSecsSinceEpochText(1623245707250);
    EXPECT_EQ(label.text(), expected(c.large, c.small, "2021-06-09", "13:35:07", "250"));
    label.showInvalidTimeStamp();
    EXPECT_EQ(label.text(), expected(c.large, c.small, "0000-00-00", "00:00:00", "000"));
  }
  qunsetenv("TZ");
}

TEST(TimestampLabel, ClicksBecomeSignalsAndNoContextMenuOfItsOwn) {
  timestamplabel label;
  label.resize(200, 30);
  label.show();
  QSignalSpy clicked(&label, &timestamplabel::clicked);
  QSignalSpy right(&label, &timestamplabel::right_clicked);
  QSignalSpy ctrl(&label, &timestamplabel::ctrl_clicked);

  QTest::mouseClick(&label, Qt::LeftButton);
  QTest::mouseClick(&label, Qt::MiddleButton);
  QTest::mouseClick(&label, Qt::RightButton);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(right.count(), 1);
  EXPECT_EQ(ctrl.count(), 0);

  // Control held (the application's modifiers are read, not the event's).
  QTest::keyPress(&label, Qt::Key_Control);
  QTest::mouseClick(&label, Qt::LeftButton, Qt::ControlModifier);
  QTest::keyRelease(&label, Qt::Key_Control);
  EXPECT_EQ(ctrl.count(), 1);
  EXPECT_EQ(clicked.count(), 1);

  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5));
  menu.accept();
  QApplication::sendEvent(&label, &menu);
  EXPECT_FALSE(menu.isAccepted());
}
