// Calendar periods and steps in UTC: month ends, leap years, week starts, the year span.
#include <QDateTime>
#include <gtest/gtest.h>

#include <string>

#include "UtcTime.h"
#include "timeviews/CalcCalendar.h"

using timetest::utc;

namespace {

// Times are compared as UTC text with milliseconds, so a failure prints dates, and the 999 ms ends
// can be read; -1 gives "1969-12-31 23:59:59.999".
std::string text(int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
}

}  // namespace

TEST(CalcCalendar, PeriodsContainTheTimeAndEndOneMillisecondBeforeTheNext) {
  struct Case {
    int granularity;
    int64_t current;
    int64_t start;
    int64_t end;
  };
  // Worked cases: 2021-01-01 is a Friday, so its week starts on Monday 2020-12-28 and crosses the
  // year. The year period for 2021-05-20 runs from 2021-05-01 to the last millisecond of
  // 2022-04-30.
  const Case cases[] = {
      {CalcCalendar::Hour, utc(2021, 6, 9, 13, 35, 7, 250), utc(2021, 6, 9, 13), utc(2021, 6, 9, 13, 59, 59, 999)},
      {CalcCalendar::Day, utc(2020, 3, 15, 10, 30), utc(2020, 3, 15), utc(2020, 3, 15, 23, 59, 59, 999)},
      {CalcCalendar::Day, utc(1969, 12, 31, 23, 30), utc(1969, 12, 31), utc(1969, 12, 31, 23, 59, 59, 999)},
      // Weeks start on Monday, also when the time is the Monday's first or the Sunday's last ms.
      {CalcCalendar::Week, utc(2021, 6, 9, 12), utc(2021, 6, 7), utc(2021, 6, 13, 23, 59, 59, 999)},
      {CalcCalendar::Week, utc(2021, 6, 7), utc(2021, 6, 7), utc(2021, 6, 13, 23, 59, 59, 999)},
      {CalcCalendar::Week, utc(2021, 6, 13, 23, 59, 59, 999), utc(2021, 6, 7), utc(2021, 6, 13, 23, 59, 59, 999)},
      {CalcCalendar::Week, utc(2021, 1, 1, 8), utc(2020, 12, 28), utc(2021, 1, 3, 23, 59, 59, 999)},
      {CalcCalendar::Month, utc(2021, 2, 10), utc(2021, 2, 1), utc(2021, 2, 28, 23, 59, 59, 999)},
      {CalcCalendar::Month, utc(2020, 2, 10), utc(2020, 2, 1), utc(2020, 2, 29, 23, 59, 59, 999)},
      {CalcCalendar::Month, utc(2020, 12, 31, 23), utc(2020, 12, 1), utc(2020, 12, 31, 23, 59, 59, 999)},
      // The report's year runs from the first of the current month.
      {CalcCalendar::Year, utc(2021, 5, 20), utc(2021, 5, 1), utc(2022, 4, 30, 23, 59, 59, 999)},
  };
  // A fresh calendar per case keeps state from leaking between cases. update recomputes start and
  // end from current and granularity and must leave current unchanged.
  for (const Case& c : cases) {
    CalcCalendar cal;
    cal.granularity = c.granularity;
    cal.current = c.current;
    cal.update();
    EXPECT_EQ(text(cal.start), text(c.start)) << c.granularity << " " << text(c.current);
    EXPECT_EQ(text(cal.end), text(c.end)) << c.granularity << " " << text(c.current);
    EXPECT_EQ(cal.current, c.current);
  }
}

TEST(CalcCalendar, StepsKeepTheTimeOfDayAndTheDayOfTheMonthWhereItExists) {
  struct Case {
    int granularity;
    int direction;
    int64_t from;
    int64_t to;
    int64_t start;
    int64_t end;
  };
  // Worked cases: a month forward from January 31 lands on February 28 (2021) or February 29
  // (2020) and keeps 10:00. A year forward from 2020-02-29 lands on 2021-02-28, giving the period
  // 2021-02-01 to 2022-01-31.
  const Case cases[] = {
      {CalcCalendar::Day, +1, utc(2020, 3, 15, 10, 30), utc(2020, 3, 16, 10, 30), utc(2020, 3, 16),
       utc(2020, 3, 16, 23, 59, 59, 999)},
      {CalcCalendar::Day, -1, utc(2021, 3, 1, 5), utc(2021, 2, 28, 5), utc(2021, 2, 28),
       utc(2021, 2, 28, 23, 59, 59, 999)},
      {CalcCalendar::Day, -1, utc(2020, 3, 1, 5), utc(2020, 2, 29, 5), utc(2020, 2, 29),
       utc(2020, 2, 29, 23, 59, 59, 999)},
      {CalcCalendar::Hour, -1, utc(2021, 6, 7, 0, 30), utc(2021, 6, 6, 23, 30), utc(2021, 6, 6, 23),
       utc(2021, 6, 6, 23, 59, 59, 999)},
      {CalcCalendar::Week, +1, utc(2021, 12, 29, 9), utc(2022, 1, 5, 9), utc(2022, 1, 3),
       utc(2022, 1, 9, 23, 59, 59, 999)},
      {CalcCalendar::Month, +1, utc(2021, 1, 31, 10), utc(2021, 2, 28, 10), utc(2021, 2, 1),
       utc(2021, 2, 28, 23, 59, 59, 999)},
      {CalcCalendar::Month, +1, utc(2020, 1, 31, 10), utc(2020, 2, 29, 10), utc(2020, 2, 1),
       utc(2020, 2, 29, 23, 59, 59, 999)},
      {CalcCalendar::Month, -1, utc(2021, 1, 15), utc(2020, 12, 15), utc(2020, 12, 1),
       utc(2020, 12, 31, 23, 59, 59, 999)},
      {CalcCalendar::Year, +1, utc(2020, 2, 29, 12), utc(2021, 2, 28, 12), utc(2021, 2, 1),
       utc(2022, 1, 31, 23, 59, 59, 999)},
  };
  for (const Case& c : cases) {
    CalcCalendar cal;
    cal.granularity = c.granularity;
    cal.current = c.from;
    // forward and backward move current and also recompute start and end, since no update call
    // follows before the checks.
    if (c.direction > 0)
      cal.forward();
    else
      cal.backward();
    EXPECT_EQ(text(cal.current), text(c.to)) << c.granularity << " " << text(c.from);
    EXPECT_EQ(text(cal.start), text(c.start)) << c.granularity << " " << text(c.from);
    EXPECT_EQ(text(cal.end), text(c.end)) << c.granularity << " " << text(c.from);
  }
}

// A new calendar has Day granularity and the period 0 to 86400000. With granularity 7, update,
// forward and backward leave current, start and end as they were.
TEST(CalcCalendar, UnknownGranularitiesChangeNothing) {
  CalcCalendar cal;
  EXPECT_EQ(cal.granularity, CalcCalendar::Day);
  EXPECT_EQ(cal.start, 0);
  EXPECT_EQ(cal.end, 86400000);
  cal.granularity = 7;
  cal.current = utc(2021, 6, 9, 12);
  cal.update();
  cal.forward();
  cal.backward();
  EXPECT_EQ(cal.current, utc(2021, 6, 9, 12));
  EXPECT_EQ(cal.start, 0);
  EXPECT_EQ(cal.end, 86400000);
}
