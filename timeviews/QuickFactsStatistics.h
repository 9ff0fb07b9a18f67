#pragma once
// How each enabled GPS track moved in the most recent step of time compared with the steps
// before it: a context ending at the current time is cut into equal buckets; per bucket the
// travelled distance and the median speed, for the current (last) bucket a z-score against
// the earlier ones, and the speeds of every bucket as a box plot. Free of widgets.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/GpsData.h"
#include "app/BoxPlot.h"

class EventSpace;

// One entry of the context-length box: its text and context, step length and bucket count.
struct QuickFactsContext {
  const char* text;
  int contextMinutes;
  int stepMinutes;
  int buckets;
};
extern const QuickFactsContext kQuickFactsContexts[9];
constexpr int kQuickFactsDefaultContext = 4;  // "48h (6 x 8h) context"

// A unit choice: factor from metres (per second) to the shown unit, and its label.
struct QuickFactsUnit {
  const char* text;
  double factor;
  const char* label;
};
extern const QuickFactsUnit kQuickFactsDistanceUnits[2];
extern const QuickFactsUnit kQuickFactsSpeedUnits[2];

// A length with its unit ("min", "h" or "d"), for captions and box labels.
struct TimeStep {
  int length;
  const char* unit;
  QString as_qstr() const;  // "8h", "10min", "2d"
};
// The caption step of a context length and the step of a bucket length, in minutes; the
// two use different thresholds (60 minutes is "60min" as a context but "1h" as a bucket).
TimeStep contextTimeStep(int minutes);
TimeStep bucketTimeStep(int minutes);

struct ZScore {
  struct Value {
    bool valid = false;  // false for an empty population or one without spread
    double value = 0;
  };
  // (x - mean) / standard deviation of the population (divided by its size, not size - 1).
  static Value compute(double x, const std::vector<double>& population);
};

// One row of the quick-facts table.
struct QuickFactsData {
  std::string name;       // UTF-8 grouping name
  double distance = 0;    // metres travelled in the current bucket
  ZScore::Value distanceZScore;
  double medianSpeed = 0; // m/s, lower median of the current bucket
  ZScore::Value medianSpeedZScore;
};

// The statistics window: (start, end] cut into `buckets` steps of stepMs, ending at the
// current time.
struct QuickFactsWindow {
  int64_t start = 0;
  int64_t end = 0;
  int64_t stepMs = 1;
  int buckets = 1;
};
QuickFactsWindow quickFactsWindow(int64_t currentTime, int stepMinutes, int buckets);

using GpsBuckets = std::vector<std::vector<GpsData>>;

// The track's fixes by bucket, oldest bucket first, each in time order: fix k goes to
// bucket floor((t_k - start) / step); fixes before the start and at or after the end are
// left out. Empty (no buckets at all) when the track has no fix at or before the end that
// is not older than the last fix at or before the start.
GpsBuckets bucketTrack(const EventSpace& track, const QuickFactsWindow& window);

// The speeds (m/s) between consecutive fixes; a pair whose time does not advance (or whose
// positions are no numbers) has no speed and is left out.
std::vector<double> bucketSpeeds(const std::vector<GpsData>& fixes);
// The sum of the great-circle distances between consecutive fixes, in metres.
double bucketDistance(const std::vector<GpsData>& fixes);

// Statistics of the last bucket against the earlier ones; buckets must not be empty.
QuickFactsData createQuickFactsData(const std::string& name, const GpsBuckets& buckets);
// The five speed figures of one bucket, times speedFactor; all 0 without a speed.
BoxPlotData createBoxPlotData(double speedFactor, const std::string& label, const std::vector<GpsData>& fixes);
// One box per bucket, labelled "-" + its age in steps; empty captions and no boxes for no
// buckets.
BoxPlotModel createBoxPlotModel(double speedFactor, const std::string& speedUnit, const TimeStep& bucketStep,
                                const GpsBuckets& buckets);

// A track's figures per pair of consecutive fixes, read once: the row and the box plot of any
// window then follow without copying fixes or measuring a distance again. Gives exactly what
// bucketTrack, createQuickFactsData and createBoxPlotModel give (same sums in the same order,
// same order statistics).
class QuickFactsTrackPairs {
 public:
  explicit QuickFactsTrackPairs(const EventSpace& track);

  // Whether these figures were read from this track as it is now.
  bool isOf(const EventSpace& track) const;
  void compute(const std::string& name, const QuickFactsWindow& window, double speedFactor,
               const std::string& speedUnit, const TimeStep& bucketStep, QuickFactsData& data,
               BoxPlotModel& model) const;

 private:
  const EventSpace* track_;
  int64_t identity_;
  std::vector<int64_t> searchTimes_;  // the track's timestamp index, searched as the track does
  std::vector<int64_t> fixTimes_;     // the fixes' own times, bucketed as bucketTrack does
  // For pair j (fixes j - 1 and j; entry 0 unused): the distance in metres, and the speed
  // in m/s or NaN where the pair has none.
  std::vector<double> distance_;
  std::vector<double> speed_;

  // The finite speeds of the pairs first .. end - 1, sorted: the order statistics of a bucket
  // read off by index. Kept per bucket from the last window, so a window that moved by a
  // little only takes out and puts in the pairs at the buckets' edges.
  struct SortedSpeeds {
    int first = 0;
    int end = 0;
    std::vector<double> sorted;
  };
  void sortedSpeeds(SortedSpeeds& s, int first, int end) const;
  mutable std::vector<SortedSpeeds> sortedByBucket_;
};

// The pairs of the tracks last shown, by track; tracks no longer shown are dropped.
class QuickFactsPairsCache {
 public:
  const QuickFactsTrackPairs& of(const EventSpace& track);
  // Keeps only the figures of these tracks.
  void keepOnly(const std::vector<const EventSpace*>& tracks);

 private:
  std::vector<std::unique_ptr<QuickFactsTrackPairs>> pairs_;
};

// factor x value with one decimal and the unit directly after it ("12.3km").
QString printNiceSpeed(double factor, const QString& unit, double value);
QString printNiceDistance(double factor, const QString& unit, double value);
// "-1.234sd", or "N/A" when invalid.
QString printNiceZScore(const ZScore::Value& z);
