#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace timetest {

// Milliseconds since 1970 of a UTC date-time.
inline int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

}  // namespace timetest
