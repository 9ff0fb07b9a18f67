#pragma once
// Points in time: signed 64-bit milliseconds since 1970-01-01 00:00:00 UTC.
// Every conversion between text and that count lives here. All texts are read and
// printed as UTC; readers that check their input return -1 for a text they cannot read.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class Timestamp {
 public:
  explicit Timestamp(int64_t millis) : millis_(millis) {}
  // Reads the text with parseTimestampToMillisUTCStd (-1 when unreadable).
  explicit Timestamp(const std::string& text);

  int64_t getMillis() const { return millis_; }

  // General reader: picks the pattern by counting the separators of the text.
  static int64_t parseTimestampToMillisUTCStd(std::string_view text);

  // Reads the text with a strptime pattern ("%Y", "%m", "%d", "%H", "%M", "%S", "%y"),
  // followed by an optional decimal fraction of a second (".5" is 500 ms; digits past
  // the third are dropped).
  static int64_t parseTimestampToMillisUTCFmt(std::string_view text, std::string_view pattern);

  // Argos "%m-%d-%Y %H:%M:%S", falling back to the general reader.
  static int64_t parseTimestampToMillisUTC_argos_mdY(std::string_view text);

  // Separate date "%d/%m/%Y" and time "%H:%M:%S" (with optional fraction) texts.
  static int64_t parseTimestampToMillisUTCStd_ts(std::string_view date, std::string_view time);

  // Vectronic date/time column pairs; -1 and a line on standard error when unreadable.
  static int64_t parseTimestampToMillisUTCQt_vt_MDY(const std::string& date, const std::string& time);
  static int64_t parseTimestampToMillisUTCQt_vt_YMD(const std::string& date, const std::string& time);
  static int64_t parseTimestampToMillisUTCQt_vt_m3l_y2d_12h(const std::string& date, const std::string& time);
  // Date "d/MM/yy" (two-digit year) and 24-hour time "h:mm:ss".
  static int64_t parseTimestampToMillisUTCQt_y2d_24h_DMY(const std::string& date, const std::string& time);

  // Qt-pattern readers; -1 for an invalid text.
  static int64_t parseTimestampToMillisUTCQt(const std::string& text);  // "yyyy-MM-dd hh:mm:ss.z"
  static int64_t parseTimestampToMillisUTCQt(const std::string& text, const std::string& format);
  static int64_t parseTimestampToMillisUTCQt(const QString& text, const QString& format);
  // The date and time fields of the value taken as UTC; -1 for an invalid value.
  static int64_t timestampToMillisUTCQt(const QDateTime& dateTime);

  // Moves a date read with a two-digit year (in the 1900s) into the current century.
  // The argument is left unchanged; an invalid date gives a null date.
  static QDate shiftToCurrentCentury(const QDate& date);

  // "yyyy-MM-dd hh:mm:ss.zzz" in UTC.
  static std::string printMillisToTimestampUTCQt(int64_t millis);
  // "yyyy-MM-ddThh:mm:ssZ" in UTC (KML time stamps; drops the milliseconds).
  static std::string printMillisToTimestampUTCQt_GE(int64_t millis);

 private:
  int64_t millis_;
};

// Seconds since 1970-01-01 UTC of a broken-down time (tm_year since 1900, tm_mon 0-11,
// tm_mday 1-31). No field is validated or normalised; tm_isdst is ignored.
int64_t my_timegm(const std::tm& t);
