/*
 * Checks the Timestamp readers and printers against fixed millisecond values, where -1 marks a
 * rejected text. The standard reader is driven by a table, and the pattern, split-field and Qt
 * readers each get their own samples. my_timegm is compared with gmtime_r, and both printers with
 * QDateTime::toString, over random values. Sample export files, when present, must read and print
 * back to their own text.
 */
#include "model/Timestamp.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cstdint>
#include <ctime>
#include <random>
#include <string>

namespace {
// 2019-06-01 12:30:05 UTC
constexpr int64_t T = 1559392205000;

struct TextCase {
  const char* text;
  int64_t expected;
};

class TimestampStdTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimestampStdTexts, ReadsByCountingSeparators) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCStd(c.text), c.expected) << "text: '" << c.text << "'";
  EXPECT_EQ(Timestamp(std::string(c.text)).getMillis(), c.expected);
}

// Worked rows: ".123456" keeps three digits and gives T + 123, not a rounded value; "2019-6-1
// 2:30:05" takes single-digit fields and lies ten hours before T; missing seconds count as zero,
// giving T - 5000. A blank at either end is accepted but two inside are not, an uppercase T may
// join date and time but a lowercase one may not, and Z is accepted only after a T form without
// fraction.
INSTANTIATE_TEST_SUITE_P(
    Table, TimestampStdTexts,
    ::testing::Values(
        TextCase{"2019-06-01 12:30:05", T}, TextCase{"2019-06-01 12:30:05.250", T + 250},
        // The digits after the point are a decimal fraction of a second.
        TextCase{"2019-06-01 12:30:05.5", T + 500}, TextCase{"2019-06-01 12:30:05.25", T + 250},
        TextCase{"2019-06-01 12:30:05.123456", T + 123}, TextCase{"2019-06-01 12:30:05.007", T + 7},
        TextCase{"2019-06-01 12:30:05.0", T}, TextCase{"2019-06-01 12:30:05.-5", -1},
        TextCase{"2019-06-01 12:30:05.+5", -1}, TextCase{" 2019-06-01 12:30:05 ", T},
        TextCase{"2019-06-01  12:30:05", -1}, TextCase{"2019-06-01T12:30:05", T},
        TextCase{"2019-06-01T12:30:05Z", T}, TextCase{"2019-06-01T12:30:05.250", T + 250},
        TextCase{"2019-06-01T12:30:05.000Z", -1}, TextCase{"01.06.2019 12:30:05", T},
        TextCase{"01.06.2019 12:30:05.5", T + 500}, TextCase{"06/01/2019 12:30:05", T},
        TextCase{"06/01/19 12:30:05", T}, TextCase{"06/01/1969 12:30:05", -1},
        TextCase{"2019:06:01 12:30:05", T}, TextCase{"2019-06-01 12:30", T - 5000},
        TextCase{"06/01/2019 12:30", T - 5000}, TextCase{"2019-06-01 12:30:05+02", -1},
        TextCase{"2019-06-01 12:30:05.", -1}, TextCase{"2019-06-01 12:30:05x", -1},
        TextCase{"", -1}, TextCase{"   ", -1}, TextCase{"2019-6-1 2:30:05", T - 10 * 3600 * 1000},
        TextCase{"2019-13-01 12:30:05", -1}, TextCase{"2019-06-01 24:30:05", -1},
        TextCase{"2019-06-01t12:30:05", -1}, TextCase{"2019-06-01 12:30:05.250 ", T + 250},
        TextCase{"1970-01-01 00:00:00.000", 0}, TextCase{"2019-06-01 12:30:05Z", -1},
        TextCase{"12019-06-01 12:30:05", -1}));

// Fields come from the strptime-style pattern. After them only blanks, a carriage return or a
// fraction may follow, and text after the fraction is ignored; a word after blanks, or text
// shorter than the pattern, gives -1.
TEST(Timestamp, FmtReadsFractionAndTrailingBlanksOnly) {
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCFmt("2019-06-01 12:30:05 .75", "%Y-%m-%d %H:%M:%S"), T + 750);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCFmt("2019-06-01 12:30:05\r", "%Y-%m-%d %H:%M:%S"), T);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCFmt("2019-06-01 12:30:05.5abc", "%Y-%m-%d %H:%M:%S"), T + 500);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCFmt("2019-06-01 12:30:05 x", "%Y-%m-%d %H:%M:%S"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCFmt("2019-06-01", "%Y-%m-%d %H:%M:%S"), -1);
  // Fields the pattern does not set stay zero.
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCFmt("2019-06-01", "%Y-%m-%d"), T - (12 * 3600 + 30 * 60 + 5) * 1000);
}

// parseTimestampToMillisUTC_argos_mdY takes month-day-year with dashes and also a year-first text.
// The split reader needs a day/month/year date and a time with seconds, which may carry a
// fraction.
TEST(Timestamp, ArgosAndSplitDateTimeReaders) {
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTC_argos_mdY("06-01-2019 12:30:05"), T);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTC_argos_mdY("2019-06-01 12:30:05"), T);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTC_argos_mdY("rubbish"), -1);

  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCStd_ts("01/06/2019", "12:30:05"), T);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCStd_ts("01/06/2019", "12:30:05.25"), T + 250);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCStd_ts("2019-06-01", "12:30:05"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCStd_ts("01/06/2019", "12:30"), -1);
}

TEST(Timestamp, VectronicAndTwoDigitYearReaders) {
  const int64_t march15 = 1552658709000;  // 2019-03-15 14:05:09 UTC
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_MDY("3/15/2019", "2:05:09 PM"), march15);
  // "12:05:09 AM" is the first hour after midnight, 14 hours before 2:05:09 PM of the same day.
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_MDY("3/15/2019", "12:05:09 AM"), march15 - 14 * 3600 * 1000);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_YMD("2019-03-15", "14:05:09"), march15);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h("15-Mar-19", "2:05:09 PM"), march15);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY("15/03/19", "14:05:09"), march15);

  // Every two-digit year lands in the current century.
  const int century = QDate::currentDate().year() / 100 * 100;
  // The expectation is built with QDate, so it follows the century the test runs in: in the 2000s,
  // "99" means 2099, not 1999.
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h("15-Mar-99", "2:05:09 PM"),
            QDateTime(QDate(century + 99, 3, 15), QTime(14, 5, 9), Qt::UTC).toMSecsSinceEpoch());

  // 29 February of a leap year with two digits: the year is in its century before the date
  // is checked (1900 was no leap year). Only meaningful while the century is the 2000s.
  if (century == 2000) {
    const int64_t feb29 = 951782400000;  // 2000-02-29 00:00:00 UTC
    // 46801000 ms is (13 * 3600 + 1) * 1000, the time 13:00:01; 1:00:01 PM gives the same instant.
    EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY("29/02/00", "13:00:01"), feb29 + 46801000);
    EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h("29-Feb-00", "1:00:01 PM"), feb29 + 46801000);
    EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY("29/02/24", "0:00:00"), 1709164800000);
  }
  // 2001 is no leap year, so 29 February fails in both two-digit forms; a four-digit year fails in
  // the two-digit reader even for a real date.
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY("29/02/01", "13:00:01"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h("29-Feb-01", "1:00:01 PM"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY("29/02/2000", "13:00:01"), -1);

  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_MDY("15/3/2019", "2:05:09 PM"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_YMD("2019-03-15", "25:05:09"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h("15-Foo-19", "2:05:09 PM"), -1);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY("", "14:05:09"), -1);
}

TEST(Timestamp, ShiftToCurrentCenturyLeavesArgumentAlone) {
  const QDate read(1919, 3, 15);
  const int century = QDate::currentDate().year() / 100 * 100;
  EXPECT_EQ(Timestamp::shiftToCurrentCentury(read), QDate(century + 19, 3, 15));
  EXPECT_EQ(read, QDate(1919, 3, 15));
  EXPECT_TRUE(Timestamp::shiftToCurrentCentury(QDate()).isNull());
}

TEST(Timestamp, QtPatternReaders) {
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt(std::string("2019-06-01 12:30:05.250")), T + 250);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt(std::string("01.06.2019 12:30"), std::string("dd.MM.yyyy hh:mm")),
            T - 5000);
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt(QString("x"), QString("yyyy")), -1);
  // A time that does not exist on a wall clock with daylight saving is still a UTC time.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  EXPECT_EQ(Timestamp::parseTimestampToMillisUTCQt(std::string("2019-03-31 02:30:00.500")), 1553999400500);
  qunsetenv("TZ");
  tzset();
  // The fields 2019-06-01 12:30:05 of a value tagged local time must give T.
  EXPECT_EQ(Timestamp::timestampToMillisUTCQt(QDateTime(QDate(2019, 6, 1), QTime(12, 30, 5), Qt::LocalTime)), T);
}

TEST(Timestamp, MyTimegmCountsLeapDays) {
  // tm_year counts from 1900 and tm_mon from 0. 2000-01-01 to 2000-03-01 is 31 + 29 = 60 days
  // because 2000 is a leap year, and 946684800 is the known epoch second of 2000-01-01.
  std::tm jan{}, mar{};
  jan.tm_year = mar.tm_year = 100;
  jan.tm_mday = mar.tm_mday = 1;
  mar.tm_mon = 2;
  EXPECT_EQ(my_timegm(mar) - my_timegm(jan), 60 * 86400);
  EXPECT_EQ(my_timegm(jan), 946684800);
  std::tm t{};
  t.tm_year = 70;
  t.tm_mday = 1;
  EXPECT_EQ(my_timegm(t), 0);
  t.tm_year = 69;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  // One second before the epoch must give -1, so dates before 1970 count backwards.
  EXPECT_EQ(my_timegm(t), -1);
  // 1900 and 2100 are not leap years.
  std::tm a{}, b{};
  a.tm_year = b.tm_year = 200;
  a.tm_mday = b.tm_mday = 1;
  b.tm_mon = 2;
  // Year 200 is 2100: 31 + 28 = 59 days.
  EXPECT_EQ(my_timegm(b) - my_timegm(a), 59 * 86400);
}

TEST(Timestamp, MyTimegmAgreesWithTheSystemOverManyDates) {
  // A fixed seed keeps any mismatch reproducible, and ASSERT stops at the first one.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> secs(-2208988800LL, 7258118400LL);  // 1900..2200
  for (int i = 0; i < 20000; ++i) {
    const time_t s = time_t(secs(rng));
    std::tm t{};
    gmtime_r(&s, &t);
    ASSERT_EQ(my_timegm(t), int64_t(s));
  }
}

TEST(Timestamp, PrintersAndRoundTrip) {
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(0), "1970-01-01 00:00:00.000");
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt_GE(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(T + 250), "2019-06-01 12:30:05.250");
  // The _GE form drops the milliseconds without rounding. A value of -1 prints as the last
  // millisecond of 1969, so negative values fall to the earlier second.
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt_GE(T + 250), "2019-06-01T12:30:05Z");
  EXPECT_EQ(Timestamp::printMillisToTimestampUTCQt(-1), "1969-12-31 23:59:59.999");

  // The fast printer gives what the Qt date-time type prints.
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> ms(-62135596800000LL, 253402300799999LL);  // years 1..9999
  for (int i = 0; i < 20000; ++i) {
    const int64_t m = ms(rng);
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(m, Qt::UTC);
    ASSERT_EQ(Timestamp::printMillisToTimestampUTCQt(m), dt.toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString());
    ASSERT_EQ(Timestamp::printMillisToTimestampUTCQt_GE(m), dt.toString("yyyy-MM-ddThh:mm:ssZ").toStdString());
    // Negative values skip the parse-back, since -1 is the reader's failure answer.
    if (m >= 0) ASSERT_EQ(Timestamp::parseTimestampToMillisUTCStd(Timestamp::printMillisToTimestampUTCQt(m)), m);
  }
}
}  // namespace

#include <QFileInfo>
#include <QProcess>

namespace {
// Every timestamp text of the real Movebank exports reads and prints back to itself.
TEST(TimestampRealData, MovebankExportsRoundTrip) {
  const QString folder = QStringLiteral(PENDROVA_SHARED_DATA_DIR "/movebank");
  for (const char* name : {"fishers.csv.gz", "leroy.csv.gz"}) {
    const QString path = folder + "/" + name;
    // GTEST_SKIP returns from the test at once, so a missing first file leaves the second
    // unchecked too.
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "sample data not present: " << path.toStdString();
    QProcess gunzip;
    gunzip.start("gzip", {"-dc", path});
    ASSERT_TRUE(gunzip.waitForFinished(60000)) << "gzip not available";
    const QList<QByteArray> lines = gunzip.readAllStandardOutput().split('\n');
    ASSERT_GT(lines.size(), 1000);
    const QList<QByteArray> header = lines[0].split(',');
    std::vector<int> columns;
    // Every column whose header ends in "timestamp" is checked, not only one named exactly so.
    for (int i = 0; i < header.size(); ++i)
      if (header[i].endsWith("timestamp")) columns.push_back(i);
    ASSERT_FALSE(columns.empty());
    int checked = 0;
    for (int l = 1; l < lines.size(); ++l) {
      const QList<QByteArray> fields = lines[l].split(',');  // no quoted commas in these columns
      for (int c : columns) {
        if (c >= fields.size() || fields[c].isEmpty()) continue;
        const std::string text = fields[c].toStdString();
        const int64_t ms = Timestamp::parseTimestampToMillisUTCStd(text);
        // Each text must read to a time after the epoch and print back byte for byte, so the files
        // use the printer's yyyy-MM-dd hh:mm:ss.zzz form.
        ASSERT_GT(ms, 0) << name << " line " << l << ": " << text;
        ASSERT_EQ(Timestamp::printMillisToTimestampUTCQt(ms), text) << name << " line " << l;
        ++checked;
      }
    }
    // Requiring over 1000 checked cells keeps a file with mostly empty timestamp columns from
    // passing.
    EXPECT_GT(checked, 1000) << name;
  }
}
}  // namespace
