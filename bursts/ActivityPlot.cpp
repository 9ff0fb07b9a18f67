/*
 * Measures accelerometer activity in time bins over whole UTC days of a burst space and draws it
 * as a grey-scale image with one row per day. activity_calculator aligns the plot range to day
 * boundaries, feeds each burst's samples into the bin their timestamp falls in, and takes each
 * bin's mean absolute change per axis between consecutive samples. test_activity_plot builds that
 * calculator and paints each bin as a short vertical line, darker the closer it comes to the
 * highest activity, under a header and a day and hour grid.
 */
#include "bursts/ActivityPlot.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <cmath>

#include "app/buildconstants.h"
#include "model/BurstData.h"
#include "model/BurstSpace.h"

namespace {

// Rounds towards negative infinity, so floorDiv(-1, kDayMs) is -1 and a time before the epoch
// still floors to the start of its own day.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The running activity of one bin: its sample count, the sum of the consecutive
// differences and the last sample taken.
struct BinState {
  int64_t n = 0;
  double sum = 0;
  float x = 0, y = 0, z = 0;
  void add(float nx, float ny, float nz) {
    if (n > 0) {
      const float term = std::fabs(x - nx) + std::fabs(y - ny) + std::fabs(z - nz);
      sum += term;
    }
    x = nx, y = ny, z = nz;
    ++n;
  }
  // Mean absolute difference per axis: samples (0,0,0) then (1,2,3) give sum 6 over (2-1)*3, so 2.
  double value() const {
    if (n == 0) return 0.0;
    return sum * (1.0 / (static_cast<double>(n - 1) * 3.0));  // one sample: not a number
  }
};

}  // namespace

activity_calculator::activity_calculator(const BurstSpace& space) {
  const int numBursts = space.getNumBursts();
  if (numBursts == 0) return;
  plotBegin = floorDiv(space.startTimestamp_, kDayMs) * kDayMs;
  // The end is the start of the day after the last timestamp's day, so a span ending exactly at
  // midnight still gets that whole day.
  plotEnd = (floorDiv(space.endTimestamp_, kDayMs) + 1) * kDayMs;
  plotDuration = plotEnd - plotBegin;
  binCount = plotDuration / binWidth;
  qDebug() << "plot begin: " << plotBegin;
  qDebug() << "plot end: " << plotEnd;
  qDebug() << "burstSpace_ begin: " << space.startTimestamp_;
  qDebug() << "burstSpace_ end: " << space.endTimestamp_;

  // A bin gathers the samples inside it of the bursts from the last one starting at or before
  // its start (the first burst for bins before it) on, in burst and sample order. One pass
  // over the bursts in index order feeds every bin in that same order, so each burst is read
  // once however many bins it spans.
  std::vector<int> firstBurst(static_cast<size_t>(binCount));
  for (int64_t k = 0; k < binCount; ++k) {
    const int p = space.findBurstNoByTimestamp(plotBegin + k * binWidth);
    firstBurst[size_t(k)] = p < 0 ? 0 : p;
  }
  std::vector<BinState> bins(static_cast<size_t>(binCount));
  for (int b = 0; b < numBursts; ++b) {
    const BurstData* burst = space.getBurstData(b);
    const int64_t n = std::max<int32_t>(0, burst->numSamples_);
    if (burst->components_ < 3 || int64_t(burst->x_.size()) < n || int64_t(burst->y_.size()) < n ||
        int64_t(burst->z_.size()) < n)
      continue;  // no three axes to measure
    // Truncated, so 3 Hz gives 333 ms and later samples drift early by a millisecond per sample.
    const int64_t step = static_cast<int64_t>(1000.0 / burst->frequency_);  // whole milliseconds
    const int64_t start = space.entries_[size_t(b)].startTimestamp_;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t t = start + i * step;
      // Samples outside the day-aligned range have no bin.
      if (t < plotBegin || t >= plotEnd) continue;
      const int64_t k = (t - plotBegin) / binWidth;
      // Bursts older than the bin's chosen first burst are skipped, so an earlier overlapping
      // burst does not mix its samples into the bin.
      if (b < firstBurst[size_t(k)]) continue;
      bins[size_t(k)].add(burst->x_[size_t(i)], burst->y_[size_t(i)], burst->z_[size_t(i)]);
    }
  }
  binActivity.reserve(bins.size());
  for (const BinState& s : bins) {
    const double v = s.value();
    binActivity.push_back(v);
    // A NaN value from a one-sample bin never compares greater, so it cannot become the maximum.
    if (v > maxActivity) maxActivity = v;
  }
}

int U_ActivityGrey(double value, double maxActivity) {
  // Zero, negative and NaN all draw white. Otherwise the 0.3 power lifts small values: a value one
  // eighth of the maximum gives p of about 0.536 and grey 118.
  if (!(value > 0)) return 255;
  const float p = static_cast<float>(std::pow(value / maxActivity, 0.3));
  if (p > 1) return 0;
  return static_cast<int>((1 - p) * 255);
}

std::unique_ptr<QImage> test_activity_plot(const BurstSpace& space, const QString& name) {
  const activity_calculator calc(space);
  constexpr int kWidth = 512;
  const int64_t days = calc.plotDuration / activity_calculator::kDayMs;
  // Sixteen pixels per day plus a 64-pixel header for the three text lines.
  const int height = static_cast<int>(days * 16 + 64);
  auto image = std::make_unique<QImage>(kWidth, height, QImage::Format_RGB888);
  if (image->isNull()) {
    qWarning() << "activity plot: no image of" << kWidth << "x" << height << "pixels could be made";
    return image;
  }
  image->fill(Qt::white);
  QPainter painter(image.get());

  painter.drawText(QPointF(10, 16), QStringLiteral("activity plot (Pendrova - %1)").arg(QStringLiteral(PENDROVA_VERSION_TEXT)));
  painter.drawText(QPointF(10, 32), QStringLiteral("file: ") + name);
  painter.drawText(QPointF(10, 48), QStringLiteral("generated on: ") +
                                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss t")));

  for (int64_t k = 0; k < calc.binCount; ++k) {
    const int64_t o = k * calc.binWidth;
    const int d = static_cast<int>(o / activity_calculator::kDayMs);
    // The column is the bin index modulo 240, matching the 240-pixel span of the hour lines drawn
    // every 10 pixels.
    const int c = static_cast<int>((o / calc.binWidth) % 240);
    const int g = U_ActivityGrey(calc.binActivity[size_t(k)], calc.maxActivity);
    painter.setPen(QColor(g, g, g));
    painter.drawLine(c, 78 + 16 * d, c, 66 + 16 * d);
  }

  QDate date = QDateTime::fromMSecsSinceEpoch(calc.plotBegin, QTimeZone::utc()).date();
  // height / 16 is days + 4, so date labels and grid lines run four rows past the last day.
  for (int r = 0; r < height / 16; ++r) {
    painter.setPen(QColor(192, 192, 192));
    painter.drawLine(0, 80 + 16 * r, kWidth, 80 + 16 * r);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(250, 78 + 16 * r), date.toString(Qt::ISODate));
    date = date.addDays(1);
  }

  for (int i = 0; i <= 24; ++i) {
    painter.setPen(i % 6 == 0 ? QColor(64, 64, 64) : QColor(192, 192, 192));
    painter.drawLine(10 * i, 64, 10 * i, height);
  }
  return image;
}
