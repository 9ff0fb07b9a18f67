/*
 * Derives the UTC calendar period around the millisecond time `current` and moves that time by
 * whole units. update sets start and end from current. step shifts current and then calls update,
 * so start and end are recomputed after every step.
 */
#include "timeviews/CalcCalendar.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QTime>

namespace {

QDateTime utc(int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

}  // namespace

void CalcCalendar::update() {
  const QDateTime now = utc(current);
  QDateTime first;
  QDateTime next;
  switch (granularity) {
    case Hour:
      first = QDateTime(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
      next = first.addSecs(3600);
      break;
    case Day:
      first = QDateTime(now.date(), QTime(0, 0), Qt::UTC);
      next = first.addDays(1);
      break;
    case Week: {
      QDate d = now.date();
      while (d.isValid() && d.dayOfWeek() != 1) d = d.addDays(-1);
      first = QDateTime(d, QTime(0, 0), Qt::UTC);
      next = first.addDays(7);
      break;
    }
    case Month:
      first = QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0), Qt::UTC);
      next = first.addMonths(1);
      break;
    case Year:
      // The year that begins with the current month (the box-plot report's span).
      first = QDateTime(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0), Qt::UTC);
      next = first.addYears(1);
      break;
    default:
      return;
  }
  // Outside the calendar's range of dates there is no period to give.
  if (!first.isValid() || !next.isValid()) return;
  qDebug() << "CalcCalendar start:" << first;
  qDebug() << "CalcCalendar next:" << next;
  start = first.toMSecsSinceEpoch();
  // Example for Day: current 90000000 lies in the day starting at 86400000, so start is 86400000
  // and end is 172799999.
  end = next.toMSecsSinceEpoch() - 1;
}

void CalcCalendar::step(int direction) {
  const QDateTime now = utc(current);
  QDateTime moved;
  switch (granularity) {
    case Hour:
      moved = now.addSecs(3600 * direction);
      break;
    case Day:
      moved = now.addDays(direction);
      break;
    case Week:
      moved = now.addDays(7 * direction);
      break;
    case Month:
      moved = now.addMonths(direction);
      break;
    case Year:
      moved = now.addYears(direction);
      break;
    default:
      return;
  }
  // If the moved time falls outside the calendar, current stays where it was, yet update still
  // runs.
  if (moved.isValid()) current = moved.toMSecsSinceEpoch();
  update();
}

void CalcCalendar::backward() { step(-1); }
void CalcCalendar::forward() { step(1); }
