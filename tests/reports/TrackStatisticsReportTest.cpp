// The basic track statistics and scatter-plot pages on generated tracks: calendar buckets,
// a hand-computed summary, heading bins and the table of scatter plots.
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "model/log.h"
#include "model/vocabulary.h"
#include "reports/BasicTrackStatisticsReportGenerator.h"
#include "app/BoxPlot.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportDialogModel.h"
#include "reports/ReportForms.h"
#include "reports/ReportGeneratorFactories.h"
#include "reports/ReportJob.h"
#include "reports/ScatterPlotReportGenerator.h"
#include "tests/reports/ReportTestSupport.h"
#include "timeviews/CalcCalendar.h"

using reporttest::Fix;
using reporttest::makeTrack;
using Gen = BasicTrackStatisticsReportGenerator;

namespace {
// Every timestamp in these tests is in milliseconds since the epoch, so kHour is 3,600,000 and
// kDay is 86,400,000.
constexpr int64_t kHour = 3600000, kDay = 24 * kHour;
constexpr int64_t kWed = 1552478400000;  // 2019-03-13 12:00 UTC, a Wednesday

// Great-circle distance on a sphere 12742 km across, which is twice a 6371 km radius. The
// hand-computed summary below equals the generator's text only if both agree to the printed
// digits.
double haversineKm(const Fix& a, const Fix& b) {
  const double r = M_PI / 180.0;
  const double s1 = std::sin((b.lat - a.lat) * r / 2), s2 = std::sin((b.lon - a.lon) * r / 2);
  return 12742.0 * std::asin(std::sqrt(s1 * s1 + std::cos(a.lat * r) * std::cos(b.lat * r) * s2 * s2));
}

// A fix every `step` ms over [from, to].
std::vector<Fix> regular(int64_t from, int64_t to, int64_t step) {
  // Longitude grows 0.01 degrees per day from `from` while latitude stays at 47, so every step has
  // the same nonzero speed. `to` is included when it lies on the step grid: a one-hour span at
  // 60000 ms gives 61 fixes.
  std::vector<Fix> f;
  for (int64_t t = from; t <= to; t += step) f.push_back({t, 8.0 + (t - from) / double(kDay) * 0.01, 47.0});
  return f;
}

// Reports whether any pixel is strongly blue (blue above 200, red and green below 80). Scanning
// every pixel makes the result independent of where the plot is drawn.
bool hasBlue(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.blue() > 200 && c.red() < 80 && c.green() < 80) return true;
    }
  return false;
}
}  // namespace

TEST(BasicTrackStatistics, BucketUnitsAndCounts) {
  // Each row is a window ending at kWed with its expected unit and count. The pairs sit on both
  // sides of each switch: 48 h is hourly and 49 h daily, 21 days daily and 22 weekly, 84 weekly
  // and 85 monthly, 730 monthly and 731 yearly. Counts are whole units rounded down, so 49 h gives
  // 2 days and 22 days gives 3 weeks.
  const struct {
    int64_t length;
    int unit;
    int count;
  } cases[] = {{48 * kHour, CalcCalendar::Hour, 48}, {49 * kHour, CalcCalendar::Day, 2},
               {21 * kDay, CalcCalendar::Day, 21},   {22 * kDay, CalcCalendar::Week, 3},
               {84 * kDay, CalcCalendar::Week, 12},  {85 * kDay, CalcCalendar::Month, 2},
               {730 * kDay, CalcCalendar::Month, 24}, {731 * kDay, CalcCalendar::Year, 2},
               {kHour - 1, CalcCalendar::Hour, 0}};
  for (const auto& c : cases) {
    const Gen::Buckets b = Gen::bucketsFor(kWed - c.length, kWed);
    // Streaming the length names the failing row.
    EXPECT_EQ(b.unit, c.unit) << c.length;
    EXPECT_EQ(b.count, c.count) << c.length;
  }
  // Under an hour: no boxes.
  auto track = makeTrack(regular(kWed - kHour, kWed, 60000));
  // A window one millisecond short of an hour has zero hourly buckets, so no boxes are made
  // although the track has fixes inside it.
  EXPECT_TRUE(Gen::speedBoxes({kWed - kHour + 1, kWed}, *track).boxes.empty());
}

TEST(BasicTrackStatistics, LabelsAndWeeklyBoxesOfARelativeMonth) {
  // Sixty days of fixes every six hours covers the 10- and 11-day windows and the 30-day default
  // window below.
  auto track = makeTrack(regular(kWed - 60 * kDay, kWed, 6 * kHour));
  // Ten and eleven days straddle a labelling rule: at 10 every box is labelled, at 11 only boxes
  // with an odd index are.
  for (int days : {10, 11}) {
    const BoxPlotModel m = Gen::speedBoxes({kWed - days * kDay, kWed}, *track);
    ASSERT_EQ(int(m.boxes.size()), days);
    EXPECT_EQ(m.xLabel, "Day");
    EXPECT_EQ(m.yLabel, "Speed in km/h");  // the unit of the summary beside it
    for (int k = 0; k < days; ++k) {
      const BoxPlotData& b = m.boxes[size_t(k)];
      // Boxes are stored oldest first, so box k has index days - 1 - k and the last box, index 0,
      // is the day ending at kWed.
      EXPECT_EQ(b.index, days - 1 - k);  // counted back from the newest
      EXPECT_EQ(!b.label.empty(), days < 11 || b.index % 2 == 1) << days << " " << k;
    }
    // With 11 days the newest box has index 0, which is even, so its label is empty.
    EXPECT_EQ(m.boxes.back().label, days < 11 ? "2019-03-13" : "");
  }

  ReportDialogModel relative;  // the last 30 days
  const ReportDataSources s = makeReportDataSources(relative, {{"g", track.get(), nullptr}});
  // The dialog model's default period becomes the first time filter of the data sources.
  const BoxPlotModel weeks = Gen::speedBoxes(s.timeFilters[0], *track);
  EXPECT_EQ(weeks.xLabel, "Week");
  // Thirty days round down to four weeks, each labelled with its Monday; the newest label is the
  // Monday of kWed's week.
  ASSERT_EQ(weeks.boxes.size(), 4u);
  const char* mondays[] = {"2019-02-18", "2019-02-25", "2019-03-04", "2019-03-11"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(weeks.boxes[i].label, mondays[i]);
  EXPECT_GT(weeks.boxes[3].max, 0);  // the newest week holds the last fix and moves
}

TEST(BasicTrackStatistics, HandComputedSummaryAndBox) {
  // Five fixes, the third stamped as the second: its step has no speed, its interval is 0.
  const std::vector<Fix> fixes = {{kWed, 8.0, 47.0},
                                  {kWed + 60000, 8.01, 47.0},
                                  {kWed + 60000, 8.01, 47.005},
                                  {kWed + 180000, 8.03, 47.01},
                                  {kWed + 480000, 8.02, 47.02}};
  auto track = makeTrack(fixes);
  // The two-day window contains all five fixes.
  const Gen::Summary s = Gen::summarize({kWed - kDay, kWed + kDay}, *track);

  // Reference values: total km sums all four steps, including the zero-time step, which still
  // covers distance because latitude changes. The intervals keep its 0 s, but the speeds skip it,
  // leaving three speeds.
  double km = 0;
  std::vector<double> speeds, intervals;
  for (size_t k = 1; k < fixes.size(); ++k) {
    const double d = haversineKm(fixes[k - 1], fixes[k]);
    const double dt = (fixes[k].t - fixes[k - 1].t) / 1000.0;
    km += d;
    intervals.push_back(dt);
    if (dt > 0) speeds.push_back(d / (dt / 3600));
  }
  std::sort(speeds.begin(), speeds.end());
  std::sort(intervals.begin(), intervals.end());
  // Total hours span the first to the last fix: 480000 ms is 8 minutes, about 0.13 h.
  const double hours = 480000 / 3600000.0;
  // Km is printed to 6 significant digits, hours and speeds to 2 decimals. With three sorted
  // speeds, index 1 is the median. The sorted intervals are {0, 60, 120, 300} s, so the printed
  // median is intervals[2] = 120. Avg. Speed is total km over total hours, not the mean of step
  // speeds.
  const QString expected = "Number of GPS Positions: 5\nTotal Km: " + QString::number(km, 'g', 6) +
                           "km\nTotal Hours: " + QString::number(hours, 'f', 2) + "h\n\nMin Speed: " +
                           QString::number(speeds[0], 'f', 2) + "km/h\nMax Speed: " +
                           QString::number(speeds[2], 'f', 2) + "km/h\nMedian Speed: " +
                           QString::number(speeds[1], 'f', 2) + "km/h\nAvg. Speed: " +
                           QString::number(km / hours, 'f', 2) +
                           "km/h\n\nMin Time Delta: 0s\nMax Time Delta: 300s\nMedian Time Delta: " +
                           QString::number(intervals[2], 'g', 6) + "s\n\n";
  EXPECT_EQ(s.text, expected);
  // sortedIntervals holds the same ascending seconds, including the 0.
  EXPECT_EQ(s.sortedIntervals, intervals);

  // One hourly bucket holds all five: speeds in km/h as in the summary, sorted; the zero
  // step gives none.
  const BoxPlotModel m = Gen::speedBoxes({kWed - kHour, kWed + kHour}, *track);
  // Two hourly buckets: box 0 is the hour before kWed and box 1 starts at kWed and holds every
  // fix.
  ASSERT_EQ(m.boxes.size(), 2u);
  const BoxPlotData& b = m.boxes[1];
  const std::vector<double>& ms = speeds;
  // Max is compared at the summary's printed precision.
  EXPECT_EQ(QString::number(b.max, 'f', 2), QString::number(speeds[2], 'f', 2));  // the "Max Speed" line
  EXPECT_NEAR(b.min, ms[0], 1e-6 * ms[0]);
  EXPECT_NEAR(b.q1, ms[0], 1e-6 * ms[0]);  // trunc(0.25 * 3) = 0
  EXPECT_NEAR(b.median, ms[1], 1e-6 * ms[1]);
  EXPECT_NEAR(b.q3, ms[2], 1e-6 * ms[2]);  // trunc(0.75 * 3) = 2
  EXPECT_NEAR(b.max, ms[2], 1e-6 * ms[2]);
  EXPECT_TRUE(std::isfinite(b.max));
  // A bucket without fixes reports 0 rather than NaN.
  EXPECT_EQ(m.boxes[0].max, 0);  // the hour before: no fixes
}

// Over more than two years the boxes are calendar years from January 1, whatever the month
// of the last fix. A daily fix moves 0.01 degrees a day in 2025 and 0.03 in 2026: a calendar
// year's box has no spread, a box from one July to the next would mix both speeds.
TEST(BasicTrackStatistics, YearlyBoxesAreCalendarYears) {
  const int64_t jan2025 = 1735689600000;  // 2025-01-01 00:00 UTC
  // 2025 is not a leap year, so January 1, 2026 lies exactly 365 days on.
  const int64_t jan2026 = jan2025 + 365 * kDay;
  const int64_t last = 1784937600000;  // 2026-07-25 00:00 UTC
  std::vector<Fix> fixes;
  double lon = 8;
  for (int64_t t = jan2025 - 100 * kDay; t <= last; t += kDay) {
    fixes.push_back({t, lon, 0.0});
    // The step that lands on January 1, 2026 already moves 0.03 degrees. So every fix stamped in
    // 2026 arrives over a 0.03 step and every 2025 fix over a 0.01 step.
    lon += t + kDay < jan2026 ? 0.01 : 0.03;
  }
  auto track = makeTrack(fixes);
  // 800 days is more than 731, so the buckets are years.
  const BoxPlotModel m = Gen::speedBoxes({last - 800 * kDay, last}, *track);
  EXPECT_EQ(m.xLabel, "Year");
  ASSERT_EQ(m.boxes.size(), 2u);  // 800 * 24 / 8760
  EXPECT_EQ(m.boxes[0].label, "2025");
  EXPECT_EQ(m.boxes[1].label, "2026");
  for (const BoxPlotData& b : m.boxes) {
    EXPECT_GT(b.min, 0) << b.label;
    EXPECT_NEAR(b.min, b.max, 1e-6 * b.max) << b.label;
  }
  // On the equator distance is proportional to the longitude change, so the 2026 speed is exactly
  // three times the 2025 speed.
  EXPECT_NEAR(m.boxes[1].max / m.boxes[0].max, 3.0, 1e-3);
}

TEST(BasicTrackStatistics, WindowsOutsideTheTrack) {
  // Eleven hourly fixes from kWed to kWed + 10 h.
  auto track = makeTrack(regular(kWed, kWed + 10 * kHour, kHour));
  // Wholly before the track: nothing.
  const Gen::Summary before = Gen::summarize({kWed - 5 * kDay, kWed - 4 * kDay}, *track);
  // With no step there is no speed or interval section; only their blank separator lines remain.
  EXPECT_EQ(before.text, "Number of GPS Positions: 0\nTotal Km: 0km\nTotal Hours: 0.00h\n\n\n\n");
  EXPECT_TRUE(Gen::speedBoxes({kWed - 5 * kDay, kWed - 4 * kDay}, *track).boxes.empty());
  // Wholly after: the track's last fix alone.
  const Gen::Summary after = Gen::summarize({kWed + 5 * kDay, kWed + 6 * kDay}, *track);
  // A single position gives no step, so the distance is 0 and the text has the same empty sections
  // as above.
  EXPECT_EQ(after.text, "Number of GPS Positions: 1\nTotal Km: 0km\nTotal Hours: 0.00h\n\n\n\n");
}

TEST(BasicTrackStatistics, HeadingBins) {
  // One heading per fix, a minute apart; valid[4] = 0 marks the heading 0 as absent.
  const std::vector<double> headings = {123, 355, 360, -5, 0, -10, 370, NAN, 5, -9.5};
  std::vector<Fix> fixes;
  for (size_t i = 0; i < headings.size(); ++i) fixes.push_back({kWed + int64_t(i) * 60000, 8.0, 47.0});
  auto track = makeTrack(fixes);
  std::vector<char> valid(headings.size(), 1);
  valid[4] = 0;
  track->addAuxiliaryData(vocabulary::headingDegree, valid, headings);
  const Gen::Summary s = Gen::summarize({kWed, kWed + kDay}, *track);
  ASSERT_EQ(s.headingBins.size(), 36u);
  EXPECT_EQ(s.headingBins[35], 1);  // 355
  // Going by these counts, -9.5, -5 and 360 share bin 0 with 5. Meanwhile -10 and 370 are out of
  // range and counted as skipped.
  EXPECT_EQ(s.headingBins[0], 4);   // 360, -5, 5, -9.5; the first fix's 123 and the 0 not counted
  EXPECT_EQ(s.headingBins[12], 0);
  EXPECT_EQ(s.skippedHeadings, 3);  // -10, 370, NaN

  // The page: four elements; a track without headings draws a rose without a polygon.
  auto plain = makeTrack(regular(kWed, kWed + 3 * kHour, 600000));
  // calculate appends its page elements to this list.
  QList<MultiReportElement> elements;
  // Three hours at 10-minute steps gives 19 positions, minutes 0 through 180.
  Gen().calculate({kWed, kWed + 3 * kHour}, {"g", plain.get(), nullptr}, elements);
  ASSERT_EQ(elements.size(), 4);
  // Element 0 is a 640 x 320 image; elements 2 and 3 are 300 x 300 images checked for blue below.
  EXPECT_EQ(elements[0].image->size(), QSize(640, 320));
  EXPECT_TRUE(elements[1].text.startsWith("Number of GPS Positions: 19\n"));
  EXPECT_EQ(elements[2].image->size(), QSize(300, 300));
  EXPECT_TRUE(hasBlue(*elements[2].image));
  EXPECT_FALSE(hasBlue(*elements[3].image));
  // Elements hold their images by raw pointer, so the test deletes each one.
  for (const MultiReportElement& e : elements) delete e.image;
}

namespace {
// Twenty fixes a minute apart at one place, each carrying speed over ground, heading and height,
// all marked valid.
struct ScatterTrack {
  std::unique_ptr<EventSpace> track;
  ScatterTrack(bool constantHeight) {
    std::vector<Fix> fixes;
    for (int i = 0; i < 20; ++i) fixes.push_back({kWed + i * 60000, 8.0, 47.0});
    track = makeTrack(fixes);
    std::vector<double> sog, heading, height;
    for (int i = 0; i < 20; ++i) {
      // Speed and heading rise linearly, so both vary within any sub-period.
      sog.push_back(i * 0.5);
      heading.push_back(i * 17.0);
      // Varies only in the last fix, outside the period of the tests below.
      height.push_back(constantHeight ? 100.0 : (i == 19 ? 150.0 : 100.0));
    }
    track->addAuxiliaryData(vocabulary::speedOverGround, std::vector<char>(20, 1), sog);
    track->addAuxiliaryData(vocabulary::headingDegree, std::vector<char>(20, 1), heading);
    track->addAuxiliaryData(vocabulary::height, std::vector<char>(20, 1), height);
  }
};

// Returns the first QTableWidget among the form's descendants, or null.
QTableWidget* tableOf(QWidget* form) { return form->findChild<QTableWidget*>(); }
}  // namespace

TEST(ScatterPlotReport, TableOrderAndCells) {
  ScatterTrack t(false);
  // Covers fixes 0 through 10, which excludes fix 19, the only one where the height differs.
  const ReportTimeFilter period{kWed, kWed + 10 * 60000};
  ScatterPlotReportGenerator gen;
  std::unique_ptr<QWidget> form(gen.create(period, {"g", t.track.get(), nullptr}));
  QTableWidget* table = tableOf(form.get());
  ASSERT_NE(table, nullptr);
  // Three attributes give a 3 x 3 matrix of plots.
  ASSERT_EQ(table->rowCount(), 3);
  ASSERT_EQ(table->columnCount(), 3);
  EXPECT_EQ(table->columnWidth(0), 300);
  EXPECT_EQ(table->rowHeight(2), 300);
  // Every cell is plotted: the height varies over the whole track, if not in the period.
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) ASSERT_NE(qobject_cast<QLabel*>(table->cellWidget(j, k)), nullptr) << j << k;
  // Order heading, height, speed-over-ground: (0, 2) plots heading against speed.
  std::unique_ptr<QImage> expected(gen.createScatterPlot(275, 275, period, t.track.get(), &vocabulary::speedOverGround,
                                                         &vocabulary::headingDegree));
  // The plot rendered directly at 275 x 275, speed first and heading second, is what cell (0, 2)
  // must show pixel for pixel.
  ASSERT_NE(expected, nullptr);
  auto* cell = qobject_cast<QLabel*>(table->cellWidget(0, 2));
  // Converting to ARGB32 keeps a difference of pixel format from failing the comparison.
  EXPECT_EQ(cell->pixmap()->toImage().convertToFormat(QImage::Format_ARGB32), *expected);
  EXPECT_EQ(cell->contextMenuPolicy(), Qt::CustomContextMenu);
  std::unique_ptr<QImage> swapped(gen.createScatterPlot(275, 275, period, t.track.get(), &vocabulary::headingDegree,
                                                        &vocabulary::speedOverGround));
  // Swapping the two attributes changes the image, so the equality above pins the axis order.
  EXPECT_NE(*swapped, *expected);
}

TEST(ScatterPlotReport, ConstantAttributesMissingTrackAndNoAttributes) {
  ScatterTrack t(true);
  std::unique_ptr<QWidget> form(ScatterPlotReportGenerator().create({kWed, kWed + kDay}, {"g", t.track.get(), nullptr}));
  QTableWidget* table = tableOf(form.get());
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table->cellWidget(1, i), nullptr) << i;  // height is row and column 1
    EXPECT_EQ(table->cellWidget(i, 1), nullptr) << i;
  }
  // The remaining pairs, heading and speed, are still plotted.
  EXPECT_NE(table->cellWidget(0, 0), nullptr);
  EXPECT_NE(table->cellWidget(2, 0), nullptr);

  auto bursts = reporttest::makeBursts({kWed});
  // A source with bursts but no track yields an EmptyReportForm.
  std::unique_ptr<QWidget> none(ScatterPlotReportGenerator().create({kWed, kWed}, {"g", nullptr, bursts.get()}));
  EXPECT_NE(qobject_cast<EmptyReportForm*>(none.get()), nullptr);

  // A track with only timestamps and no attached attributes still gets a table, just with no rows
  // or columns.
  auto bare = makeTrack({{kWed}, {kWed + 1000}});
  std::unique_ptr<QWidget> empty(ScatterPlotReportGenerator().create({kWed, kWed + kDay}, {"g", bare.get(), nullptr}));
  ASSERT_NE(tableOf(empty.get()), nullptr);
  EXPECT_EQ(tableOf(empty.get())->rowCount(), 0);
  EXPECT_EQ(tableOf(empty.get())->columnCount(), 0);
}

TEST(BasicTrackStatistics, BucketTracesOnlyAtTheDebugLevel) {
  auto track = makeTrack(regular(kWed - 2 * kHour, kWed, 600000));
  // The log level is global, so it is saved here and restored at the end.
  const int level = AppLog::logLevel_;
  for (int logLevel : {int(AppLog::LevelInfo), int(AppLog::LevelDebug)}) {
    AppLog::logLevel_ = logLevel;
    std::ostringstream err;
    // cerr is redirected into a string and restored before the check, so a failure message prints
    // normally.
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    Gen::speedBoxes({kWed - 2 * kHour, kWed}, *track);
    std::cerr.rdbuf(old);
    // Bucket 1 of the two-hour window is the hour before kWed; its 10-minute fixes at minutes 0
    // through 50 make six. The trace must appear only at the debug level.
    EXPECT_EQ(err.str().find("bucket 1: 2019-03-13 11:00:00.000 - 2019-03-13 11:59:59.999 '2019-03-13 11:00' fixes: 6") != std::string::npos,
              logLevel == AppLog::LevelDebug)
        << err.str();
  }
  AppLog::logLevel_ = level;
}

namespace {
QImage cellImage(QWidget* form, int row, int column) {
  auto* cell = qobject_cast<QLabel*>(tableOf(form)->cellWidget(row, column));
  // Returns a null image when the cell is not a QLabel, so callers can assert isNull.
  return cell ? cell->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}
}  // namespace

// The viewer builds the page each time it comes into view: the plots are made once per run,
// on a pool thread behind the progress dialog; showing the page again reuses them.
TEST(ScatterPlotReport, PlotsAreMadeOnceOffTheGuiThread) {
  ScatterTrack t(false);
  const ReportTimeFilter period{kWed, kWed + 10 * 60000};
  const ReportDataSource source{"g", t.track.get(), nullptr};
  ScatterPlotReportGeneratorFactory factory;
  reporttest::RecordingRunner record;
  // The recording runner captures how often the job runs, on which thread, and the progress it
  // reports.
  factory.runJob = record.runner();
  std::unique_ptr<QWidget> first(factory.create(period, source));
  // A second page for the same period and source.
  std::unique_ptr<QWidget> again(factory.create(period, source));
  // Only one run, so the second page reuses the plots made for the first.
  EXPECT_EQ(record.runs, 1);
  ASSERT_EQ(record.threads.size(), 1u);
  EXPECT_NE(record.threads[0], QThread::currentThread());
  ASSERT_FALSE(record.progress.empty());
  EXPECT_EQ(record.progress.back(), 100);
  // Progress never goes back and ends at 100.
  EXPECT_TRUE(std::is_sorted(record.progress.begin(), record.progress.end()));

  // A page made by the generator directly, without the factory, is the reference each cached cell
  // must equal.
  std::unique_ptr<QWidget> direct(ScatterPlotReportGenerator().create(period, source));
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) {
      ASSERT_FALSE(cellImage(first.get(), j, k).isNull());
      EXPECT_EQ(cellImage(first.get(), j, k), cellImage(direct.get(), j, k)) << j << k;
      EXPECT_EQ(cellImage(again.get(), j, k), cellImage(direct.get(), j, k)) << j << k;
    }

  // Another period of the same track is another page.
  std::unique_ptr<QWidget> other(factory.create({kWed, kWed + 15 * 60000}, source));
  // A different period triggers a new run, so the reuse depends on the period.
  EXPECT_EQ(record.runs, 2);
}

TEST(ScatterPlotReport, ACancelledPageIsMadeAgainNextTime) {
  ScatterTrack t(false);
  const ReportTimeFilter period{kWed, kWed + 10 * 60000};
  const ReportDataSource source{"g", t.track.get(), nullptr};
  ScatterPlotReportGeneratorFactory factory;
  // A progress object that reports cancellation whenever it is asked.
  struct Cancelling : BackgroundProgressEmpty {
    bool backgroundProgressCancelled() override { return true; }
  };
  int runs = 0;
  // Runs the job synchronously under the cancelling progress, then finishes it, counting each run.
  factory.runJob = [&](BackgroundJob* job) {
    ++runs;
    Cancelling cancel;
    job->run(cancel);
    job->onFinished(true);
  };
  std::unique_ptr<QWidget> cancelled(factory.create(period, source));
  auto* note = qobject_cast<DummyReportForm*>(cancelled.get());
  ASSERT_NE(note, nullptr);
  // The cancelled page is a note, not a table.
  EXPECT_EQ(note->findChild<QLabel*>("label")->text(), "Report cancelled");
  EXPECT_EQ(tableOf(cancelled.get()), nullptr);

  // The default runner is not counted, so runs stays 1. Yet a table is made, which shows the
  // cancelled result was not kept for reuse.
  factory.runJob = defaultReportJobRunner();
  std::unique_ptr<QWidget> made(factory.create(period, source));
  ASSERT_NE(tableOf(made.get()), nullptr);
  EXPECT_FALSE(cellImage(made.get(), 0, 2).isNull());
  EXPECT_EQ(runs, 1);
}
