/*
 * Computes the quick-facts figures in two ways that give the same results. The direct path is
 * quickFactsWindow, then bucketTrack to copy the fixes per bucket, then createQuickFactsData and
 * createBoxPlotModel, which measure each pair of fixes again on every call. QuickFactsTrackPairs
 * measures every pair once per track, then finds bucket edges by binary search and keeps each
 * bucket's sorted speeds from one call to the next. QuickFactsPairsCache holds one such object per
 * shown track and drops the others.
 */
#include "timeviews/QuickFactsStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/EventSpace.h"
#include "model/utils.h"
#include "timeviews/TimeHubMath.h"

const QuickFactsContext kQuickFactsContexts[9] = {
    {"1h (6 x 10min) context", 60, 10, 6},       {"6h (6 x 1h) context", 360, 60, 6},
    {"24h (24 x 1h) context", 1440, 60, 24},     {"24h (6 x 4h) context", 1440, 240, 6},
    {"48h (6 x 8h) context", 2880, 480, 6},      {"7d (7 x 1d) context", 10080, 1440, 7},
    {"14d (7 x 2d) context", 20160, 2880, 7},    {"21d (7 x 3d) context", 30240, 4320, 7},
    {"30d (30 x 1d) context", 43200, 1440, 30},
};
const QuickFactsUnit kQuickFactsDistanceUnits[2] = {{"Dist in [m]", 1, "m"}, {"Dist in [km]", 0.001, "km"}};
const QuickFactsUnit kQuickFactsSpeedUnits[2] = {{"Speed in [m/s]", 1, "m/s"}, {"Speed in [km/h]", 3.6, "km/h"}};

QString TimeStep::as_qstr() const { return QString::number(length) + QString::fromLatin1(unit); }

// A context of up to 60 minutes stays in minutes, up to 2880 in hours, and longer ones in whole
// days: 60 gives "60min", 2880 gives "48h" and 10080 gives "7d".
TimeStep contextTimeStep(int minutes) {
  if (minutes <= 60) return {minutes, "min"};
  if (minutes <= 2880) return {minutes / 60, "h"};
  return {minutes / 1440, "d"};
}

// The thresholds are one minute lower than contextTimeStep's: 60 gives "1h" and 1440 gives "1d",
// so a bucket of a full hour or day is never shown in the smaller unit.
TimeStep bucketTimeStep(int minutes) {
  if (minutes <= 59) return {minutes, "min"};
  if (minutes <= 1439) return {minutes / 60, "h"};
  return {minutes / 1440, "d"};
}

// The population standard deviation divides by p. For the population {1, 3}, mean is 2 and sigma
// is 1, so x = 4 gives z = 2. A population with no spread, or a non-finite sigma, gives an invalid
// value rather than a division by zero.
ZScore::Value ZScore::compute(double x, const std::vector<double>& population) {
  if (population.empty()) return {};
  const double p = double(population.size());
  double sum = 0;
  for (double v : population) sum += v;
  const double mean = sum / p;
  double squares = 0;
  for (double v : population) squares += (v - mean) * (v - mean);
  const double sigma = std::sqrt(squares / p);
  if (sigma == 0 || !std::isfinite(sigma)) return {};
  return {true, (x - mean) / sigma};
}

// For 6 buckets of 480 minutes, stepMs is 28,800,000 and start lies 172,800,000 ms (48h) before
// currentTime; the product is formed in int64_t before the subtraction.
QuickFactsWindow quickFactsWindow(int64_t currentTime, int stepMinutes, int buckets) {
  QuickFactsWindow w;
  w.end = currentTime;
  w.stepMs = int64_t(stepMinutes) * 60000;
  w.buckets = buckets;
  w.start = timemath::saturatingSub(currentTime, int64_t(buckets) * w.stepMs);
  return w;
}

GpsBuckets bucketTrack(const EventSpace& track, const QuickFactsWindow& window) {
  // The search gives the last fix at or before start, or -1 when there is none, so the loop begins
  // with the fix that may lie just before the window; that fix lands in bucket -1 and is skipped.
  const int i0 = std::max(0, track.findEventNoByTime(window.start));
  const int i1 = track.findEventNoByTime(window.end);
  if (i1 < i0) return {};
  GpsBuckets buckets(size_t(window.buckets));
  for (int k = i0; k <= i1; ++k) {
    const GpsData& fix = track.getEvent(k);
    const int64_t offset = timemath::saturatingSub(fix.timestamp, window.start);
    // Floor division: a fix before the start belongs to no bucket.
    int64_t b = offset / window.stepMs;
    // C++ division truncates toward zero. An offset of -30,000 ms with a 60,000 ms step gives 0
    // with a nonzero remainder, so it is moved down to bucket -1.
    if (offset % window.stepMs != 0 && offset < 0) --b;
    if (b < 0 || b >= window.buckets) continue;
    buckets[size_t(b)].push_back(fix);
  }
  return buckets;
}

namespace {
double pairDistance(const GpsData& a, const GpsData& b) {
  // The helper returns kilometres; times 1000 gives the metres every figure here uses.
  return U_LonLatCalculateDistanceKmFast(a.longitude, a.latitude, b.longitude, b.latitude) * 1000;
}
}  // namespace

std::vector<double> bucketSpeeds(const std::vector<GpsData>& fixes) {
  std::vector<double> speeds;
  for (size_t j = 1; j < fixes.size(); ++j) {
    // Timestamps are in milliseconds, so dt is in seconds and the speed comes out in m/s. Writing
    // !(dt > 0) also skips a NaN dt, not just zero or negative gaps.
    const double dt = double(fixes[j].timestamp - fixes[j - 1].timestamp) / 1000;
    if (!(dt > 0)) continue;
    const double v = pairDistance(fixes[j - 1], fixes[j]) / dt;
    if (std::isfinite(v)) speeds.push_back(v);  // no NaN may reach a sort
  }
  return speeds;
}

double bucketDistance(const std::vector<GpsData>& fixes) {
  double sum = 0;
  for (size_t j = 1; j < fixes.size(); ++j) {
    const double d = pairDistance(fixes[j - 1], fixes[j]);
    if (std::isfinite(d)) sum += d;
  }
  return sum;
}

QuickFactsData createQuickFactsData(const std::string& name, const GpsBuckets& buckets) {
  std::vector<double> distances, medians;
  for (const std::vector<GpsData>& bucket : buckets) {
    distances.push_back(bucketDistance(bucket));
    std::vector<double> speeds = bucketSpeeds(bucket);
    std::sort(speeds.begin(), speeds.end());
    // The lower median is taken at index (n - 1) / 2, so four speeds give the second smallest. A
    // bucket without any speed counts as median 0.
    medians.push_back(speeds.empty() ? 0 : speeds[(speeds.size() - 1) / 2]);
  }
  QuickFactsData data;
  data.name = name;
  // The last bucket is the current one; it is removed from the lists so that it is scored only
  // against the buckets before it. With one bucket both populations are empty and the z-scores
  // stay invalid.
  if (buckets.empty()) return data;
  data.distance = distances.back();
  data.medianSpeed = medians.back();
  distances.pop_back();
  medians.pop_back();
  data.distanceZScore = ZScore::compute(data.distance, distances);
  data.medianSpeedZScore = ZScore::compute(data.medianSpeed, medians);
  return data;
}

BoxPlotData createBoxPlotData(double speedFactor, const std::string& label, const std::vector<GpsData>& fixes) {
  BoxPlotData box;
  box.label = label;
  std::vector<double> speeds = bucketSpeeds(fixes);
  if (speeds.empty()) return box;
  for (double& s : speeds) s *= speedFactor;
  std::sort(speeds.begin(), speeds.end());
  // Quartiles are read at truncated ranks. Five speeds (i = 4) give indices 1, 2 and 3 for q1,
  // median and q3; four speeds (i = 3) give 0, 1 and 2. Sorting after scaling keeps the order
  // right even for a negative factor.
  const double i = double(speeds.size() - 1);
  box.min = speeds.front();
  box.max = speeds.back();
  box.median = speeds[size_t(0.5 * i)];
  box.q1 = speeds[size_t(0.25 * i)];
  box.q3 = speeds[size_t(0.75 * i)];
  return box;
}

BoxPlotModel createBoxPlotModel(double speedFactor, const std::string& speedUnit, const TimeStep& bucketStep,
                                const GpsBuckets& buckets) {
  BoxPlotModel model;
  if (buckets.empty()) return model;
  model.xLabel = std::string("Steps in ") + bucketStep.unit;
  model.yLabel = "Speed in " + speedUnit;
  const size_t n = buckets.size();
  for (size_t b = 0; b < n; ++b) {
    // The label is the bucket's age in steps: with 6 buckets of 8h, bucket 0 reads "-48h" and the
    // current bucket 5 reads "-8h".
    const std::string label = "-" + std::to_string(int64_t(n - b) * bucketStep.length) + bucketStep.unit;
    model.boxes.push_back(createBoxPlotData(speedFactor, label, buckets[b]));
  }
  return model;
}

// searchTimes_ comes from the track's timestamp index and fixTimes_ from the fixes themselves, so
// searching and bucketing each use the same times as the direct path.
QuickFactsTrackPairs::QuickFactsTrackPairs(const EventSpace& track)
    : track_(&track), identity_(track.getIdentity().value()), searchTimes_(track.getTimestamps()) {
  const int n = track.getNumEvents();
  fixTimes_.resize(size_t(n));
  for (int j = 0; j < n; ++j) fixTimes_[size_t(j)] = track.getEvent(j).timestamp;
  distance_.assign(size_t(n), 0.0);
  speed_.assign(size_t(n), std::numeric_limits<double>::quiet_NaN());
  for (int j = 1; j < n; ++j) {
    const GpsData& a = track.getEvent(j - 1);
    const GpsData& b = track.getEvent(j);
    // As bucketDistance and bucketSpeeds measure a pair.
    const double d = pairDistance(a, b);
    distance_[size_t(j)] = d;
    const double dt = double(b.timestamp - a.timestamp) / 1000;
    // A pair whose time does not advance keeps its NaN speed, just as bucketSpeeds leaves it out.
    // Its distance is still stored, and compute adds it only when it is finite, as bucketDistance
    // does.
    if (dt > 0) speed_[size_t(j)] = d / dt;
  }
}

bool QuickFactsTrackPairs::isOf(const EventSpace& track) const {
  // The identity tells a new track at a freed address from the old one.
  return track_ == &track && identity_ == track.getIdentity().value() &&
         fixTimes_.size() == size_t(track.getNumEvents());
}

void QuickFactsTrackPairs::sortedSpeeds(SortedSpeeds& s, int first, int end) const {
  std::vector<double>& sorted = s.sorted;
  bool lost = false;  // a speed to take out was not there: the list is read afresh
  const auto take = [&](int j) {
    const double v = speed_[size_t(j)];
    if (!std::isfinite(v)) return;
    // Equal speeds are equal doubles (no NaN, no negative zero), so any of them will do.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), v);
    if (it == sorted.end() || *it != v)
      lost = true;
    else
      sorted.erase(it);
  };
  const auto put = [&](int j) {
    const double v = speed_[size_t(j)];
    if (std::isfinite(v)) sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), v), v);
  };
  // Moving from pairs [10, 20) to [12, 22) gives changed = 4 and overlap [12, 20). Pairs 10 and 11
  // are taken out and pairs 20 and 21 are put in. A default entry of [0, 0) has no overlap, so it
  // is always sorted afresh.
  const int overlapFirst = std::max(first, s.first);
  const int overlapEnd = std::min(end, s.end);
  const int changed = std::abs(first - s.first) + std::abs(end - s.end);
  // Each edit moves the tail of the list: past a few dozen of them a fresh sort is cheaper.
  const bool slide = overlapFirst < overlapEnd && changed <= 32;
  if (slide) {
    for (int j = s.first; j < overlapFirst; ++j) take(j);
    for (int j = overlapEnd; j < s.end; ++j) take(j);
    for (int j = first; j < overlapFirst; ++j) put(j);
    for (int j = overlapEnd; j < end; ++j) put(j);
  }
  if (!slide || lost) {
    sorted.clear();
    for (int j = first; j < end; ++j) {
      const double v = speed_[size_t(j)];
      if (std::isfinite(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
  }
  s.first = first;
  s.end = end;
}

void QuickFactsTrackPairs::compute(const std::string& name, const QuickFactsWindow& window, double speedFactor,
                                   const std::string& speedUnit, const TimeStep& bucketStep, QuickFactsData& data,
                                   BoxPlotModel& model) const {
  data = QuickFactsData{name, 0, {}, 0, {}};
  model = BoxPlotModel();
  // The bucket edges must come from the same search the direct path makes, so it is repeated here
  // on searchTimes_.
  const auto byTime = [&](int64_t t) {
    // EventSpace::findEventNoByTime: the first fix stamped t, else the last one before.
    const auto it = std::lower_bound(searchTimes_.begin(), searchTimes_.end(), t);
    const int idx = int(it - searchTimes_.begin());
    return it != searchTimes_.end() && *it == t ? idx : idx - 1;
  };
  const int i0 = std::max(0, byTime(window.start));
  const int i1 = byTime(window.end);
  if (i1 < i0) return;

  // bucketTrack's bucket of fix k; it grows with k, so bucket b is the run of fixes from
  // the first whose bucket is at least b to the first whose bucket is at least b + 1.
  const auto bucketOf = [&](int k) {
    const int64_t offset = timemath::saturatingSub(fixTimes_[size_t(k)], window.start);
    int64_t bucket = offset / window.stepMs;
    if (offset % window.stepMs != 0 && offset < 0) --bucket;
    return bucket;
  };
  const size_t buckets = size_t(window.buckets);
  std::vector<int> boundary(buckets + 1);
  // boundary[b] is the lower bound of bucket b among fixes i0..i1. Each search starts at the
  // previous edge because bucket numbers never decrease with k. boundary[0] skips the fix before
  // start, and boundary[buckets] leaves out fixes at or after the end.
  for (size_t b = 0; b <= buckets; ++b) {
    int lo = b == 0 ? i0 : boundary[b - 1], hi = i1 + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (bucketOf(mid) < int64_t(b))
        lo = mid + 1;
      else
        hi = mid;
    }
    boundary[b] = lo;
  }

  std::vector<double> distances, medians;
  model.xLabel = std::string("Steps in ") + bucketStep.unit;
  model.yLabel = "Speed in " + speedUnit;
  // Entries are kept per bucket index across calls, so the next window on this track can slide
  // each bucket's list. resize keeps the existing entries.
  sortedByBucket_.resize(buckets);
  for (size_t b = 0; b < buckets; ++b) {
    const int from = boundary[b];
    const int to = boundary[b + 1];
    double sum = 0;
    for (int j = from + 1; j < to; ++j) {
      const double d = distance_[size_t(j)];
      if (std::isfinite(d)) sum += d;
    }
    distances.push_back(sum);
    // The pairs inside the bucket: j joins fixes j - 1 and j.
    SortedSpeeds& speeds = sortedByBucket_[b];
    // For an empty bucket from equals to, and the min keeps first no greater than end, giving an
    // empty range.
    sortedSpeeds(speeds, std::min(from + 1, to), to);
    const std::vector<double>& s = speeds.sorted;
    BoxPlotData box;
    box.label = "-" + std::to_string(int64_t(buckets - b) * bucketStep.length) + bucketStep.unit;
    if (s.empty()) {
      medians.push_back(0);
    } else {
      const size_t last = s.size() - 1;
      // The median stored for the table is taken before any scaling, because QuickFactsData holds
      // m/s.
      medians.push_back(s[last / 2]);
      // Scaling keeps the order (a negative factor turns it round), so the k-th smallest
      // scaled speed is a scaled rank of the list.
      const auto scaled = [&](size_t k) { return s[speedFactor < 0 ? last - k : k] * speedFactor; };
      const double i = double(last);
      box.min = scaled(0);
      box.max = scaled(last);
      box.median = scaled(size_t(0.5 * i));
      box.q1 = scaled(size_t(0.25 * i));
      box.q3 = scaled(size_t(0.75 * i));
    }
    model.boxes.push_back(box);
  }
  // distances holds one entry per bucket with the current one last, matching createQuickFactsData.
  data.distance = distances.back();
  data.medianSpeed = medians.back();
  distances.pop_back();
  medians.pop_back();
  data.distanceZScore = ZScore::compute(data.distance, distances);
  data.medianSpeedZScore = ZScore::compute(data.medianSpeed, medians);
}

const QuickFactsTrackPairs& QuickFactsPairsCache::of(const EventSpace& track) {
  // The search is linear over the shown tracks. An entry that no longer matches stays in place
  // until keepOnly removes it.
  for (const auto& p : pairs_)
    if (p->isOf(track)) return *p;
  pairs_.push_back(std::make_unique<QuickFactsTrackPairs>(track));
  return *pairs_.back();
}

void QuickFactsPairsCache::keepOnly(const std::vector<const EventSpace*>& tracks) {
  pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                              [&](const std::unique_ptr<QuickFactsTrackPairs>& p) {
                                // An entry survives only if some listed, non-null track still
                                // matches it, so figures of a track that changed are dropped too.
                                return std::none_of(tracks.begin(), tracks.end(),
                                                    [&](const EventSpace* t) { return t && p->isOf(*t); });
                              }),
               pairs_.end());
}

QString printNiceSpeed(double factor, const QString& unit, double value) {
  // With factor 3.6 and value 2.5, the text is "9.0km/h".
  return QString::number(factor * value, 'f', 1) + unit;
}

QString printNiceDistance(double factor, const QString& unit, double value) {
  // Distances use the same one-decimal format, only with their own factor and unit.
  return printNiceSpeed(factor, unit, value);
}

QString printNiceZScore(const ZScore::Value& z) {
  return z.valid ? QString::number(z.value, 'f', 3) + QStringLiteral("sd") : QStringLiteral("N/A");
}
