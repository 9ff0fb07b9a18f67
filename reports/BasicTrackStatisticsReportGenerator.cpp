/*
 * Builds the basic track statistics of one grouping's GPS fixes within a report time filter.
 * ReportWindow::of narrows the track to the filter's fixes. bucketsFor picks a calendar unit and a
 * bucket count from the filter's span, and speedBoxes walks BucketCalendar backwards from the
 * window's last fix, giving each bucket a box of step speeds. summarize makes one pass over
 * consecutive fixes for distance, intervals, speeds and heading bins, then writes the summary
 * text.
 */
#include "reports/BasicTrackStatisticsReportGenerator.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QDebug>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "model/vocabulary.h"
#include "app/BoxPlot.h"
#include "reports/CDFPlot.h"
#include "reports/DirectionPlot.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportTrace.h"
#include "reports/ReportWindow.h"
#include "timeviews/CalcCalendar.h"

namespace {
// The bin width 360 / kHeadingBins is integer division, 10 degrees here, so the count must divide
// 360 for the bins to cover the circle exactly.
constexpr int kHeadingBins = 36;

const char* unitName(int unit) {
  switch (unit) {
    case CalcCalendar::Hour: return "Hour";
    case CalcCalendar::Day: return "Day";
    case CalcCalendar::Week: return "Week";
    case CalcCalendar::Month: return "Month";
    // Any unit other than the four above is named Year, not only Year itself.
    default: return "Year";
  }
}

QString unitLabel(int unit, int64_t start) {
  // The unit's value indexes these five formats directly, so it must lie in 0 to 4. A week's label
  // is the date its bucket starts.
  static const char* formats[] = {"yyyy-MM-dd hh:mm", "yyyy-MM-dd", "yyyy-MM-dd", "yyyy-MM", "yyyy"};
  return QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString(QString::fromLatin1(formats[unit]));
}

double distanceKm(const GpsData& a, const GpsData& b) {
  return U_LonLatCalculateDistanceKmFast(a.longitude, a.latitude, b.longitude, b.latitude);
}

// The box of a bucket's speeds in km/h, the unit of the summary beside it (zeros without
// speeds); steps without elapsed time have no speed.
BoxPlotData bucketBox(const EventSpace& track, int first, int last) {
  BoxPlotData box;
  std::vector<double> v;
  for (int j = first + 1; j <= last; ++j) {
    const GpsData& a = track.getEvent(j - 1);
    const GpsData& b = track.getEvent(j);
    const double dt = (b.timestamp - a.timestamp) / 1000.0;
    // Speed is km over hours. Steps with zero or negative elapsed time are dropped, so a bucket
    // made only of such steps yields the zero box.
    if (dt > 0) v.push_back(distanceKm(a, b) / (dt / 3600.0));
  }
  if (v.empty()) return box;
  std::sort(v.begin(), v.end());
  const size_t m = v.size();
  box.min = v[0];
  box.max = v[m - 1];
  // Quantiles take the element at the truncated position, with no interpolation. For five speeds,
  // q1 is v[1] (from 1.25), the median is v[2] and q3 is v[3] (from 3.75).
  box.median = v[m / 2];
  box.q1 = v[size_t(0.25 * double(m))];
  box.q3 = v[size_t(0.75 * double(m))];
  return box;
}

// The buckets of the box plot, newest first. Years are calendar years from January 1 (the
// shared calendar's year runs from the first of the current month); the other units are the
// shared calendar's.
class BucketCalendar {
 public:
  BucketCalendar(int unit, int64_t last) {
    cal.granularity = unit;
    cal.current = last;
    // Year buckets bypass the shared calendar's update; setYear sets start and end directly from
    // the calendar year of the last fix.
    if (unit == CalcCalendar::Year)
      setYear(QDateTime::fromMSecsSinceEpoch(last, Qt::UTC).date().year());
    else
      cal.update();
  }
  void previous() {
    if (cal.granularity == CalcCalendar::Year)
      setYear(year - 1);
    else
      cal.backward();
  }
  int64_t start() const { return cal.start; }
  int64_t end() const { return cal.end; }

 private:
  void setYear(int y) {
    year = y;
    const QDateTime first(QDate(y, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime next(QDate(y + 1, 1, 1), QTime(0, 0), Qt::UTC);
    if (!first.isValid() || !next.isValid()) return;
    cal.start = first.toMSecsSinceEpoch();
    // The end is inclusive, one millisecond before the next year starts, which matches the
    // upper_bound search in speedBoxes.
    cal.end = next.toMSecsSinceEpoch() - 1;
  }
  CalcCalendar cal;
  int year = 0;
};

QImage* newImage(int w, int h) {
  auto* img = new QImage(w, h, QImage::Format_ARGB32);
  img->fill(Qt::white);
  return img;
}
}  // namespace

BasicTrackStatisticsReportGenerator::Buckets BasicTrackStatisticsReportGenerator::bucketsFor(int64_t start,
                                                                                              int64_t end) {
  // H is whole hours, truncated, and D is whole days of those hours. A 30-day span gives H = 720
  // and D = 30, so weeks with 720 / 168 = 4 buckets. A 100-day span gives months, 2400 / 720 = 3.
  // A span of 48 hours or less gives one bucket per hour, possibly zero.
  const int H = int((end - start) / 3600000);
  const int D = H / 24;
  if (H <= 48) return {CalcCalendar::Hour, H};
  if (D < 22) return {CalcCalendar::Day, D};
  if (D < 85) return {CalcCalendar::Week, H / 168};
  if (D < 731) return {CalcCalendar::Month, H / 720};
  return {CalcCalendar::Year, H / 8760};
}

BoxPlotModel BasicTrackStatisticsReportGenerator::speedBoxes(const ReportTimeFilter& filter, const EventSpace& track) {
  BoxPlotModel model;
  model.yLabel = "Speed in km/h";
  const Buckets b = bucketsFor(filter.start, filter.end);
  model.xLabel = unitName(b.unit);
  const ReportWindow w = ReportWindow::of(track, filter);
  const bool trace = reports::tracing();
  if (trace)
    std::cerr << "window: " << w.firstIndex << " - " << w.lastIndex << ", "
              << Timestamp::printMillisToTimestampUTCQt(w.firstTime) << " - "
              << Timestamp::printMillisToTimestampUTCQt(w.lastTime) << std::endl;
  // No fixes in the window, or a span under one hour (zero buckets), gives axis titles without
  // boxes.
  if (w.count() == 0 || b.count <= 0) return model;

  const auto& ts = track.getTimestamps();
  // Anchored at the last fix rather than the filter's end, so bucket 0 holds the newest fixes. The
  // timestamps must be ascending for the binary searches below.
  BucketCalendar cal(b.unit, w.lastTime);
  std::vector<BoxPlotData> boxes;
  for (int i = 0; i < b.count; ++i) {
    // The window's fixes within [start, end], found by binary search.
    const int first = std::max(w.firstIndex, int(std::lower_bound(ts.begin(), ts.end(), cal.start()) - ts.begin()));
    const int last = std::min(w.lastIndex, int(std::upper_bound(ts.begin(), ts.end(), cal.end()) - ts.begin()) - 1);
    // Fewer than two fixes give no step and so a zero box, but the bucket still keeps its place on
    // the axis.
    BoxPlotData box = last - first + 1 >= 2 ? bucketBox(track, first, last) : BoxPlotData{};
    // The index counts from the newest bucket, which is 0, and keeps that value after the reversal
    // below.
    box.index = i;
    // From 11 buckets on, only odd-numbered buckets are labelled, which is every other bucket
    // counting from the newest.
    if (b.count < 11 || i % 2 == 1) box.label = unitLabel(b.unit, cal.start()).toStdString();
    if (trace)
      std::cerr << "bucket " << i << ": " << Timestamp::printMillisToTimestampUTCQt(cal.start()) << " - "
                << Timestamp::printMillisToTimestampUTCQt(cal.end()) << " '" << box.label
                << "' fixes: " << std::max(0, last - first + 1) << " min " << box.min << " q1 " << box.q1
                << " median " << box.median << " q3 " << box.q3 << " max " << box.max << std::endl;
    boxes.push_back(box);
    cal.previous();
  }
  model.boxes.assign(boxes.rbegin(), boxes.rend());  // oldest first
  return model;
}

BasicTrackStatisticsReportGenerator::Summary BasicTrackStatisticsReportGenerator::summarize(
    const ReportTimeFilter& filter, const EventSpace& track) {
  Summary s;
  s.headingBins.assign(kHeadingBins, 0.0);
  const ReportWindow w = ReportWindow::of(track, filter);
  const int headingSlot = track.findAuxiliaryIndex(&vocabulary::headingDegree);
  const std::vector<double>* headings =
      headingSlot >= 0 ? &track.getAuxiliaryValues()[size_t(headingSlot)] : nullptr;

  double totalKm = 0;
  std::vector<double> speeds;
  // Intervals keep every step, zero and negative ones included, while speeds keep only steps with
  // elapsed time, so the two vectors can differ in length.
  for (int k = w.firstIndex + 1; k <= w.lastIndex; ++k) {
    const GpsData& a = track.getEvent(k - 1);
    const GpsData& b = track.getEvent(k);
    const double d = distanceKm(a, b);
    totalKm += d;
    const double dt = (b.timestamp - a.timestamp) / 1000.0;
    s.sortedIntervals.push_back(dt);
    if (dt > 0) speeds.push_back(d / (dt / 3600.0));
    if (headings) {
      // Each step bins the heading of its later fix, so the heading of the window's first fix is
      // never counted.
      const double h = (*headings)[size_t(k)];
      if (h == 0) continue;  // the loader's mark of an absent value
      // With 10-degree bins, 355 falls in bin 35, and 360 gives 36, which wraps to 0. 370 gives 37
      // and is skipped. -5 truncates to -0 and lands in bin 0, while -15 gives -1 and is skipped.
      // The finite and magnitude check keeps the int conversion in range for NaN or huge values.
      const double binF = std::trunc(h / (360 / kHeadingBins));
      int bin = std::isfinite(binF) && std::abs(binF) < 1000 ? int(binF) : -1;
      if (bin == kHeadingBins) bin = 0;
      if (bin < 0 || bin >= kHeadingBins) {
        ++s.skippedHeadings;
        continue;
      }
      s.headingBins[size_t(bin)] += 1;
    }
  }
  if (s.skippedHeadings > 0)
    qWarning().noquote() << "Basic Track Statistics of" << QString::fromStdString(track.getGroupingName()) << ":"
                         << s.skippedHeadings << "headings outside 0 to 360 degrees were skipped";
  std::sort(s.sortedIntervals.begin(), s.sortedIntervals.end());
  std::sort(speeds.begin(), speeds.end());

  // Hours between the window's first and last fix, not the sum of the step intervals.
  const double totalHours = w.count() > 0 ? (w.lastTime - w.firstTime) / 3600000.0 : 0.0;
  auto f2 = [](double v) { return QString::number(v, 'f', 2); };
  auto g6 = [](double v) { return QString::number(v, 'g', 6); };
  QString& t = s.text;
  t += "Number of GPS Positions: " + QString::number(w.count()) + "\n";
  t += "Total Km: " + g6(totalKm) + "km\n";
  t += "Total Hours: " + f2(totalHours) + "h\n";
  t += "\n";
  if (!speeds.empty()) {
    t += "Min Speed: " + f2(speeds.front()) + "km/h\n";
    t += "Max Speed: " + f2(speeds.back()) + "km/h\n";
    // The median is the element at size / 2, the upper of the two middle values for an even count;
    // four values give index 2.
    t += "Median Speed: " + f2(speeds[speeds.size() / 2]) + "km/h\n";
    // Total distance over total hours, so zero-time steps still add their distance to this
    // average.
    t += "Avg. Speed: " + f2(totalKm / totalHours) + "km/h\n";
  }
  t += "\n";
  if (!s.sortedIntervals.empty()) {
    t += "Min Time Delta: " + g6(s.sortedIntervals.front()) + "s\n";
    t += "Max Time Delta: " + g6(s.sortedIntervals.back()) + "s\n";
    t += "Median Time Delta: " + g6(s.sortedIntervals[s.sortedIntervals.size() / 2]) + "s\n";
  }
  t += "\n";
  return s;
}

void BasicTrackStatisticsReportGenerator::calculateBoxPlotReport(const ReportTimeFilter& filter,
                                                                 const ReportDataSource& source,
                                                                 QList<MultiReportElement>& out) {
  const BoxPlotModel model = speedBoxes(filter, *source.eventSpace);
  QImage* img = newImage(640, 320);
  QPainter p(img);
  p.setPen(Colors::blue);
  BoxPlotPainter{img->width(), img->height()}.paint(&p, model);
  p.end();
  out.append(MultiReportElement{QString(), img, nullptr});
}

CDFPlotModel BasicTrackStatisticsReportGenerator::intervalModel(const Summary& summary) {
  return CDFPlotModel{"Sample Rate CDF", "Sorted Samples", "Time (s)", summary.sortedIntervals};
}

void BasicTrackStatisticsReportGenerator::calculate(const ReportTimeFilter& filter, const ReportDataSource& source,
                                                    QList<MultiReportElement>& out) {
  calculateBoxPlotReport(filter, source, out);
  const Summary s = summarize(filter, *source.eventSpace);
  out.append(MultiReportElement{s.text, nullptr, nullptr});

  const CDFPlotModel cdf = intervalModel(s);
  QImage* cdfImage = newImage(300, 300);
  QPainter p(cdfImage);
  p.setRenderHint(QPainter::Antialiasing);
  CDFPlotPainter{cdfImage->width(), cdfImage->height()}.paint(&p, cdf);
  p.end();
  out.append(MultiReportElement{QString(), cdfImage, nullptr});

  // The rose takes the 36 counts as binned above, with bin 0 starting at 0 degrees.
  DirectionPlotModel rose{"GPS Heading Plot", kHeadingBins, s.headingBins};
  QImage* roseImage = newImage(300, 300);
  QPainter q(roseImage);
  q.setRenderHint(QPainter::Antialiasing);
  DirectionPlotPainter{roseImage->width(), roseImage->height()}.paint(&q, rose);
  q.end();
  out.append(MultiReportElement{QString(), roseImage, nullptr});
}
