#pragma once
// The actogram of one three-axis burst space: one row per UTC day, one pixel column per
// 6-minute bin, each pixel shaded by how much the three axes change within the bin (the
// activity measure of the burst calculations over the bin's samples).
//
// Days are UTC days from the first burst's day to the last burst's day, rows labelled with
// the same UTC dates, so the plot and its labels agree and no burst falls outside whatever
// the machine's time zone.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class BurstSpace;
class QImage;

class activity_calculator {
 public:
  static constexpr int64_t kDayMs = 86400000;
  static constexpr int64_t kBinMs = 360000;  // 6 minutes: 240 bins a day

  // Computes every bin, reading each burst once. An empty space gives no bins.
  explicit activity_calculator(const BurstSpace& space);

  int64_t plotBegin = 0;     // 00:00 UTC of the first burst's UTC day
  int64_t plotEnd = 0;       // 00:00 UTC of the day after the last burst's UTC day
  int64_t plotDuration = 0;  // plotEnd - plotBegin
  int64_t binWidth = kBinMs;
  int64_t binCount = 0;
  double maxActivity = 0;    // largest bin value (NaN bins ignored)
  // Per bin in time order: 0 without samples, not a number with a single sample.
  std::vector<double> binActivity;
};

// The plot image (512 pixels wide, 16 per day plus a 64-pixel caption naming `name`).
std::unique_ptr<QImage> test_activity_plot(const BurstSpace& space, const QString& name);

// The grey level of a bin: 255 (white) for no activity, 0 (black) for the maximum, between
// them by (value / maximum) ^ 0.3.
int U_ActivityGrey(double value, double maxActivity);
