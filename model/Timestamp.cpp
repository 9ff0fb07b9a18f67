/*
 * Converts between text timestamps and UTC milliseconds since the epoch. A small pattern reader
 * together with my_timegm handles the fixed numeric formats, and parseTimestampToMillisUTCStd
 * picks the pattern from separator counts. Qt's C-locale parsers handle the 12-hour, month-name
 * and two-digit-year variants through qtPair. Printing splits milliseconds into calendar fields
 * and writes the digits directly, falling back to QDateTime for years outside 1-9999. Parsers
 * return -1 on failure.
 */
#include "model/Timestamp.h"

#include <QLocale>
#include <QTime>

#include <iostream>

namespace {

// Whitespace as a C-locale character stream sees it.
inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to maxDigits decimal digits at text[pos] into value, which must lie in [lo, hi].
bool readNumber(std::string_view text, size_t& pos, int maxDigits, int lo, int hi, int& value) {
  // Reading stops at maxDigits, so "20240" read with 4 digits yields 2024 and leaves pos at the
  // final 0 for the next field.
  int v = 0, n = 0;
  while (pos < text.size() && n < maxDigits && isDigit(text[pos])) {
    v = v * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  if (n == 0 || v < lo || v > hi) return false;
  value = v;
  return true;
}

// A strptime subset: %Y %y %m %d %H %M %S and %%; a blank in the pattern matches any run
// of whitespace (also none); other characters must match exactly. Blanks before the first
// field are skipped. Fields may be written without their leading zero.
bool readPattern(std::string_view text, size_t& pos, std::string_view pattern, std::tm& t) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  // pos ends just past the matched text, so the caller can read a fraction from there.
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char p = pattern[i];
    // A lone '%' at the end of the pattern falls through to the literal branch and must match a
    // '%' in the text.
    if (p == '%' && i + 1 < pattern.size()) {
      const char conv = pattern[++i];
      int v = 0;
      switch (conv) {
        case 'Y':
          if (!readNumber(text, pos, 4, 0, 9999, v)) return false;
          t.tm_year = v - 1900;
          break;
        case 'y':
          // POSIX: 69-99 are 1969-1999, 00-68 are 2000-2068.
          if (!readNumber(text, pos, 2, 0, 99, v)) return false;
          // Example: "24" gives tm_year 124 (2024); "85" gives 85 (1985).
          t.tm_year = v < 69 ? v + 100 : v;
          break;
        case 'm':
          if (!readNumber(text, pos, 2, 1, 12, v)) return false;
          t.tm_mon = v - 1;
          break;
        case 'd':
          if (!readNumber(text, pos, 2, 1, 31, v)) return false;
          t.tm_mday = v;
          break;
        case 'H':
          if (!readNumber(text, pos, 2, 0, 23, v)) return false;
          t.tm_hour = v;
          break;
        case 'M':
          if (!readNumber(text, pos, 2, 0, 59, v)) return false;
          t.tm_min = v;
          break;
        case 'S':
          // 60 admits a leap second; my_timegm then counts it as the first second of the next
          // minute.
          if (!readNumber(text, pos, 2, 0, 60, v)) return false;
          t.tm_sec = v;
          break;
        case '%':
          if (pos >= text.size() || text[pos] != '%') return false;
          ++pos;
          break;
        default:
          return false;
      }
    } else if (isSpace(p)) {
      while (pos < text.size() && isSpace(text[pos])) ++pos;
    } else {
      if (pos >= text.size() || text[pos] != p) return false;
      ++pos;
    }
  }
  return true;
}

// What may follow the pattern: nothing but blanks (0 ms), or a point and a decimal
// fraction of a second. Digits past the third are dropped; what follows the digits is
// not examined. Returns -1 for anything else.
int readFraction(std::string_view text, size_t pos) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  // Example: after "12:34:56", the rest ".5" yields 500, ".123456" yields 123, and blanks or
  // nothing yield 0. Blanks after the point are also accepted.
  if (pos == text.size()) return 0;
  if (text[pos] != '.') return -1;
  ++pos;
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  if (pos >= text.size() || !isDigit(text[pos])) return -1;
  int ms = 0, scale = 100;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    ms += (text[pos] - '0') * scale;
    // Integer division brings scale to 0 after three digits, so later digits add nothing.
    scale /= 10;
  }
  return ms;
}

int64_t readWithFraction(std::string_view text, size_t pos, const std::tm& t) {
  const int ms = readFraction(text, pos);
  if (ms < 0) return -1;
  return my_timegm(t) * 1000 + ms;
}

int64_t qtPair(const QDate& date, const std::string& dateText, const QTime& time, const std::string& timeText) {
  // The date is checked before the time, so only the first invalid part is reported. The parts are
  // combined as a UTC wall-clock time.
  if (!date.isValid()) {
    std::cerr << "failed to read date: '" << dateText << "'" << std::endl;
    return -1;
  }
  if (!time.isValid()) {
    std::cerr << "failed to read time: '" << timeText << "'" << std::endl;
    return -1;
  }
  return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  // The offset moves day 0 to 1 March of year 0, so each leap day falls at the end of a shifted
  // year. An era is one 400-year cycle of 146097 days, floored for negative input.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March (0) to February (11). Trace for z = 0: doe 135080, yoe 369, doy
  // 306, mp 10, d 1, m 1, and the increment below makes y 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  if (m <= 2) ++y;
}

inline char* put2(char* p, int v) {
  p[0] = char('0' + v / 10);
  p[1] = char('0' + v % 10);
  return p + 2;
}

// Writes "YYYY-MM-DD<sep>hh:mm:ss" (19 characters, year 1-9999) and returns the end.
char* putDateTime(char* p, int64_t y, int mo, int d, char sep, int h, int mi, int s) {
  // The year is written as two digit pairs ("20", "24"), which only works for the four-digit years
  // splitMillis admits.
  p = put2(p, int(y / 100));
  p = put2(p, int(y % 100));
  *p++ = '-';
  p = put2(p, mo);
  *p++ = '-';
  p = put2(p, d);
  *p++ = sep;
  p = put2(p, h);
  *p++ = ':';
  p = put2(p, mi);
  *p++ = ':';
  return put2(p, s);
}

// Splits a count of milliseconds into calendar fields; false for years outside 1-9999,
// which the Qt printer handles.
bool splitMillis(int64_t millis, int64_t& y, int& mo, int& d, int& h, int& mi, int& s, int& ms) {
  // Division truncates toward zero, and the adjustment floors it. Example: -1 ms becomes day -1
  // with rest 86399999, that is 1969-12-31 23:59:59.999.
  int64_t days = millis / 86400000;
  int64_t rest = millis % 86400000;
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  civilFromDays(days, y, mo, d);
  if (y < 1 || y > 9999) return false;
  ms = int(rest % 1000);
  rest /= 1000;
  s = int(rest % 60);
  rest /= 60;
  mi = int(rest % 60);
  h = int(rest / 60);
  return true;
}

}  // namespace

int64_t my_timegm(const std::tm& t) {
  // Day of the year on which each month starts in a common year.
  static const int firstDay[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int64_t year = int64_t(t.tm_year) + 1900;
  int mon = t.tm_mon;
  // Example: tm_mon 13 becomes month 1 of the next year; tm_mon -1 becomes month 11 of the
  // previous year.
  if (mon < 0 || mon > 11) {  // keep the table lookup in bounds
    year += mon / 12;
    mon %= 12;
    if (mon < 0) {
      mon += 12;
      --year;
    }
  }
  const auto leaps = [](int64_t n) { return n / 4 - n / 100 + n / 400; };
  // 477 is leaps(1969), so the difference counts leap days from 1970 up to the year before.
  // Example: 2000-03-01 gives 10950 + 7 + 59 = 11016, plus the 2000 leap day below makes 11017.
  int64_t days = (year - 1970) * 365 + leaps(year - 1) - 477 + firstDay[mon] + (t.tm_mday - 1);
  if (mon >= 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ++days;
  return ((days * 24 + t.tm_hour) * 60 + t.tm_min) * 60 + t.tm_sec;
}

Timestamp::Timestamp(const std::string& text) : millis_(parseTimestampToMillisUTCStd(text)) {}

int64_t Timestamp::parseTimestampToMillisUTCFmt(std::string_view text, std::string_view pattern) {
  std::tm t{};
  size_t pos = 0;
  // Text that matches the pattern but is followed by anything other than a fraction or blanks
  // fails in readFraction.
  if (!readPattern(text, pos, pattern, t)) return -1;
  return readWithFraction(text, pos, t);
}

int64_t Timestamp::parseTimestampToMillisUTCStd(std::string_view text) {
  if (text.empty()) return -1;
  int blanks = 0, dashes = 0, points = 0, slashes = 0, colons = 0, tees = 0, zeds = 0;
  // Separators are counted before any parsing. Example: "2024-03-05 12:00:00.5" has 2 dashes, 2
  // colons, 1 point and 1 inner blank, which selects the ISO pattern with a blank.
  for (const char c : text) {
    switch (c) {
      case ' ': ++blanks; break;
      case '-': ++dashes; break;
      case '.': ++points; break;
      case '/': ++slashes; break;
      case ':': ++colons; break;
      case 'T': ++tees; break;
      case 'Z': ++zeds; break;
      default: break;
    }
  }
  // Only blanks between other characters count.
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  if (first == text.size()) return -1;
  size_t last = text.size();
  while (last > first && text[last - 1] == ' ') --last;
  // Edge blanks were counted above and are subtracted here, so "  2024-03-05 12:00:00 " keeps one
  // blank.
  blanks -= int(first) + int(text.size() - last);

  // At most one point is allowed, for the fraction; the dotted day.month.year form below needs at
  // least two.
  const bool fraction = points <= 1;
  if (dashes == 2 && colons == 2 && fraction && slashes == 0 && zeds == 0) {
    if (tees == 0 && blanks == 1) return parseTimestampToMillisUTCFmt(text, "%Y-%m-%d %H:%M:%S");
    if (tees == 1 && blanks == 0) return parseTimestampToMillisUTCFmt(text, "%Y-%m-%dT%H:%M:%S");
    return -1;
  }
  if (dashes == 2 && colons == 2 && fraction && slashes == 0 && tees == 1 && zeds == 1 && blanks == 0)
    return parseTimestampToMillisUTCFmt(text, "%Y-%m-%dT%H:%M:%SZ");
  // Every format below needs exactly one inner blank and no 'T' or 'Z'.
  if (tees != 0 || zeds != 0 || blanks != 1) return -1;
  if (dashes == 0 && colons == 2 && points >= 2 && slashes == 0)
    return parseTimestampToMillisUTCFmt(text, "%d.%m.%Y %H:%M:%S");
  if (dashes == 0 && colons == 2 && fraction && slashes == 2) {
    // %Y also accepts two digits, so "3/5/24 12:00:00" first reads the year as 24. That result is
    // negative, so the %y attempt runs and gives 2024.
    const int64_t r = parseTimestampToMillisUTCFmt(text, "%m/%d/%Y %H:%M:%S");
    if (r >= 0) return r;
    return parseTimestampToMillisUTCFmt(text, "%m/%d/%y %H:%M:%S");
  }
  // Four colons: the colon-separated date form, as in "2024:03:05 12:00:00".
  if (dashes == 0 && colons == 4 && fraction && slashes == 0)
    return parseTimestampToMillisUTCFmt(text, "%Y:%m:%d %H:%M:%S");
  if (dashes == 2 && colons == 1 && fraction && slashes == 0)
    return parseTimestampToMillisUTCFmt(text, "%Y-%m-%d %H:%M");
  if (dashes == 0 && colons == 1 && fraction && slashes == 2)
    return parseTimestampToMillisUTCFmt(text, "%m/%d/%Y %H:%M");
  return -1;
}

int64_t Timestamp::parseTimestampToMillisUTC_argos_mdY(std::string_view text) {
  const int64_t r = parseTimestampToMillisUTCFmt(text, "%m-%d-%Y %H:%M:%S");
  if (r >= 0) return r;
  return parseTimestampToMillisUTCStd(text);
}

int64_t Timestamp::parseTimestampToMillisUTCStd_ts(std::string_view date, std::string_view time) {
  std::tm t{};
  size_t pos = 0;
  // Both parts fill the same tm. pos is reset because the time is a separate string, and only the
  // time may carry a fraction.
  if (!readPattern(date, pos, "%d/%m/%Y", t)) return -1;
  pos = 0;
  if (!readPattern(time, pos, "%H:%M:%S", t)) return -1;
  return readWithFraction(time, pos, t);
}

int64_t Timestamp::parseTimestampToMillisUTCQt_vt_MDY(const std::string& date, const std::string& time) {
  const QLocale c = QLocale::c();
  return qtPair(c.toDate(QString::fromStdString(date), QStringLiteral("M/d/yyyy")), date,
                c.toTime(QString::fromStdString(time), QStringLiteral("h:mm:ss A")), time);
}

int64_t Timestamp::parseTimestampToMillisUTCQt_vt_YMD(const std::string& date, const std::string& time) {
  const QLocale c = QLocale::c();
  return qtPair(c.toDate(QString::fromStdString(date), QStringLiteral("yyyy-MM-dd")), date,
                c.toTime(QString::fromStdString(time), QStringLiteral("HH:mm:ss")), time);
}

namespace {
// A date whose pattern ends in a two-digit year ("yy") after `separator`. The year is placed in
// the current century before the date is validated: read in the 1900s first, 29 February 2000
// ("29/02/00") would be the invalid 29 February 1900. Other texts take the plain road.
QDate readTwoDigitYearDate(const std::string& date, const QString& format, char separator) {
  const QLocale c = QLocale::c();
  const size_t n = date.size();
  // Example: in the 2000s, "05-Mar-24" ends in "-24", so it is read as "05-Mar-2024" with the
  // format "dd-MMM-yyyy".
  const bool twoDigits = n >= 3 && date[n - 3] == separator && date[n - 2] >= '0' && date[n - 2] <= '9' &&
                         date[n - 1] >= '0' && date[n - 1] <= '9';
  // Without a final two-digit year, the date is read as written and then moved forward by
  // centuries until it is no earlier than the start of the current century.
  if (!twoDigits) return Timestamp::shiftToCurrentCentury(c.toDate(QString::fromStdString(date), format));
  const int year = QDate::currentDate().year() / 100 * 100 + (date[n - 2] - '0') * 10 + (date[n - 1] - '0');
  const QString text = QString::fromStdString(date.substr(0, n - 2)) + QString::number(year);
  return c.toDate(text, format + QStringLiteral("yy"));
}
}  // namespace

int64_t Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h(const std::string& date, const std::string& time) {
  const QLocale c = QLocale::c();
  return qtPair(readTwoDigitYearDate(date, QStringLiteral("dd-MMM-yy"), '-'), date,
                c.toTime(QString::fromStdString(time), QStringLiteral("h:mm:ss A")), time);
}

int64_t Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY(const std::string& date, const std::string& time) {
  const QLocale c = QLocale::c();
  return qtPair(readTwoDigitYearDate(date, QStringLiteral("d/MM/yy"), '/'), date,
                c.toTime(QString::fromStdString(time), QStringLiteral("h:mm:ss")), time);
}

int64_t Timestamp::parseTimestampToMillisUTCQt(const std::string& text) {
  return parseTimestampToMillisUTCQt(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd hh:mm:ss.z"));
}

int64_t Timestamp::parseTimestampToMillisUTCQt(const std::string& text, const std::string& format) {
  return parseTimestampToMillisUTCQt(QString::fromStdString(text), QString::fromStdString(format));
}

int64_t Timestamp::parseTimestampToMillisUTCQt(const QString& text, const QString& format) {
  // Read as UTC from the start: read as local time, a wall-clock time that falls into a
  // daylight-saving gap of the machine's zone would be rejected.
  if (!format.contains(QLatin1Char('t')))
    return timestampToMillisUTCQt(QLocale::c().toDateTime(text + QStringLiteral(" UTC"), format + QStringLiteral(" t")));
  return timestampToMillisUTCQt(QLocale::c().toDateTime(text, format));
}

int64_t Timestamp::timestampToMillisUTCQt(const QDateTime& dateTime) {
  if (!dateTime.isValid()) return -1;
  // Keeps the parsed date and time fields and reinterprets them as UTC, whatever zone the parse
  // assigned.
  return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC).toMSecsSinceEpoch();
}

QDate Timestamp::shiftToCurrentCentury(const QDate& date) {
  if (!date.isValid()) return QDate();
  const int centuryStart = QDate::currentDate().year() / 100 * 100;
  QDate moved = date;
  while (moved.isValid() && moved.year() < centuryStart) moved = moved.addYears(100);
  return moved;
}

std::string Timestamp::printMillisToTimestampUTCQt(int64_t millis) {
  int64_t y;
  int mo, d, h, mi, s, ms;
  // splitMillis fails only for years outside 1-9999, which the fixed four-digit writer cannot
  // hold.
  if (!splitMillis(millis, y, mo, d, h, mi, s, ms))
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
        .toStdString();
  // 19 date-and-time characters, a point and three millisecond digits fill exactly 23 bytes.
  char buf[23];
  char* p = putDateTime(buf, y, mo, d, ' ', h, mi, s);
  *p++ = '.';
  *p++ = char('0' + ms / 100);
  // Milliseconds are written as a hundreds digit and a pair, so 7 ms becomes "007".
  p = put2(p, ms % 100);
  return std::string(buf, size_t(p - buf));
}

std::string Timestamp::printMillisToTimestampUTCQt_GE(int64_t millis) {
  int64_t y;
  int mo, d, h, mi, s, ms;
  if (!splitMillis(millis, y, mo, d, h, mi, s, ms))
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))
        .toStdString();
  // 19 characters plus 'Z' fill all 20 bytes; the string is built from the length, so no
  // terminator is needed.
  char buf[20];
  char* p = putDateTime(buf, y, mo, d, 'T', h, mi, s);
  *p++ = 'Z';
  return std::string(buf, size_t(p - buf));
}
