#include "timeviews/QuickFactsStatistics.h"

#include <algorithm>
#include <cmath>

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

TimeStep contextTimeStep(int minutes) {
  if (minutes <= 60) return {minutes, "min"};
  if (minutes <= 2880) return {minutes / 60, "h"};
  return {minutes / 1440, "d"};
}

TimeStep bucketTimeStep(int minutes) {
  if (minutes <= 59) return {minutes, "min"};
  if (minutes <= 1439) return {minutes / 60, "h"};
  return {minutes / 1440, "d"};
}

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

QuickFactsWindow quickFactsWindow(int64_t currentTime, int stepMinutes, int buckets) {
  QuickFactsWindow w;
  w.end = currentTime;
  w.stepMs = int64_t(stepMinutes) * 60000;
  w.buckets = buckets;
  w.start = timemath::saturatingSub(currentTime, int64_t(buckets) * w.stepMs);
  return w;
}

GpsBuckets bucketTrack(const EventSpace& track, const QuickFactsWindow& window) {
  const int i0 = std::max(0, track.findEventNoByTime(window.start));
  const int i1 = track.findEventNoByTime(window.end);
  if (i1 < i0) return {};
  GpsBuckets buckets(size_t(window.buckets));
  for (int k = i0; k <= i1; ++k) {
    const GpsData& fix = track.getEvent(k);
    const int64_t offset = timemath::saturatingSub(fix.timestamp, window.start);
    // Floor division: a fix before the start belongs to no bucket.
    int64_t b = offset / window.stepMs;
    if (offset % window.stepMs != 0 && offset < 0) --b;
    if (b < 0 || b >= window.buckets) continue;
    buckets[size_t(b)].push_back(fix);
  }
  return buckets;
}

namespace {
double pairDistance(const GpsData& a, const GpsData& b) {
  return U_LonLatCalculateDistanceKmFast(a.longitude, a.latitude, b.longitude, b.latitude) * 1000;
}
}  // namespace

std::vector<double> bucketSpeeds(const std::vector<GpsData>& fixes) {
  std::vector<double> speeds;
  for (size_t j = 1; j < fixes.size(); ++j) {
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
    medians.push_back(speeds.empty() ? 0 : speeds[(speeds.size() - 1) / 2]);
  }
  QuickFactsData data;
  data.name = name;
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
    const std::string label = "-" + std::to_string(int64_t(n - b) * bucketStep.length) + bucketStep.unit;
    model.boxes.push_back(createBoxPlotData(speedFactor, label, buckets[b]));
  }
  return model;
}

QString printNiceSpeed(double factor, const QString& unit, double value) {
  return QString::number(factor * value, 'f', 1) + unit;
}

QString printNiceDistance(double factor, const QString& unit, double value) {
  return printNiceSpeed(factor, unit, value);
}

QString printNiceZScore(const ZScore::Value& z) {
  return z.valid ? QString::number(z.value, 'f', 3) + QStringLiteral("sd") : QStringLiteral("N/A");
}
