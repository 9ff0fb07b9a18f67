/*
 * Implements the one-pass episode detectors and the conversions and texts used to show their
 * results. Each detector keeps one open candidate. addEvent either grows the candidate with the
 * new fix or closes it, keeps it in episodes if it qualifies, and starts a new candidate at the
 * fix that ended it. The spatial detector tests distance from the first fix and total duration.
 * The speed detector leaves the test to SpeedEpisode::accept, which checks time step, speed and
 * turning rate.
 */
#include "timeviews/EpisodeDetection.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "model/log.h"
#include "model/Timestamp.h"
#include "model/utils.h"

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

double distanceMeters(double lon1, double lat1, double lon2, double lat2) {
  // Multiplied by 1000 so the result is in metres, the unit of the size and speed parameters.
  return U_LonLatCalculateDistanceKmFast(lon1, lat1, lon2, lat2) * 1000;
}

// One trace line written at once, at the debug log level only: the speed detector writes one
// per fix (millions on a long track), so at other levels it is not even formatted.
class TraceLine {
 public:
  // The level is sampled once at construction, so a line keeps its on or off state even if the
  // level changes while the line is being built.
  TraceLine() : on_(AppLog::logLevel_.load(std::memory_order_relaxed) >= AppLog::LevelDebug) {}
  bool on() const { return on_; }
  template <class T>
  TraceLine& operator<<(const T& value) {
    if (on_) out_ << value;
    return *this;
  }
  void write() {
    if (!on_) return;
    const std::string text = out_.str() + '\n';
    std::cerr.write(text.data(), std::streamsize(text.size()));
  }

 private:
  bool on_;
  std::ostringstream out_;
};
}  // namespace

std::ostream& operator<<(std::ostream& os, const LocalEpisodeParameter& p) {
  os << "spatialEpisodeEnabled_: " << p.spatialEpisodeEnabled_ << " maxSizeInMeters_: " << p.maxSizeInMeters_
     << " minDurationInSeconds_: " << p.minDurationInSeconds_
     << " mergeConsecutiveEpisodes_: " << p.mergeConsecutiveEpisodes_
     << " spatialOverlapGreaterThanInPercent_: " << p.spatialOverlapGreaterThanInPercent_
     << " speedEpisodeEnabled_: " << p.speedEpisodeEnabled_ << " minTimeDeltaInSeconds_: " << p.minTimeDeltaInSeconds_
     << " maxTimeDeltaInSeconds_: " << p.maxTimeDeltaInSeconds_
     << " minSpeedInMeterPerSecond_: " << p.minSpeedInMeterPerSecond_
     << " maxSpeedInMeterPerSecond_: " << p.maxSpeedInMeterPerSecond_
     << " minRotationSpeedInDegreePerSecond_: " << p.minRotationSpeedInDegreePerSecond_
     << " maxRotationSpeedInDegreePerSecond_: " << p.maxRotationSpeedInDegreePerSecond_
     << " interactionEpisodeEnabled_: " << p.interactionEpisodeEnabled_
     << " interactionDetectionMaxTimeSlipInSeconds_: " << p.interactionDetectionMaxTimeSlipInSeconds_
     << " interactionEpisodeMaximumTimeDeltaInSeconds_: " << p.interactionEpisodeMaximumTimeDeltaInSeconds_
     << " interactionEpisodeMaximumDistanceInMeters_: " << p.interactionEpisodeMaximumDistanceInMeters_;
  return os;
}

// ---------------------------------------------------------------------------------------
// Boxes and items

void EpisodeBox::extend(double longitude, double latitude) {
  // Each bound is checked on its own. On the empty defaults, the first point sets all four
  // extremes.
  if (longitude < minLongitude) minLongitude = longitude;
  if (longitude > maxLongitude) maxLongitude = longitude;
  if (latitude < minLatitude) minLatitude = latitude;
  if (latitude > maxLatitude) maxLatitude = latitude;
}

void EpisodeBox::reset(double longitude, double latitude) {
  minLongitude = maxLongitude = longitude;
  minLatitude = maxLatitude = latitude;
}

double EpisodeBox::widthMeters() const { return distanceMeters(minLongitude, minLatitude, maxLongitude, minLatitude); }

double EpisodeBox::heightMeters() const {
  return distanceMeters(minLongitude, minLatitude, minLongitude, maxLatitude);
}

EpisodeBox EpisodeItem::box() const {
  EpisodeBox b;
  b.minLongitude = minLongitude;
  b.minLatitude = minLatitude;
  b.maxLongitude = maxLongitude;
  b.maxLatitude = maxLatitude;
  return b;
}

EpisodeItem makeEpisodeItem(int64_t start, int64_t end, const EpisodeBox& box, int fixes) {
  EpisodeItem item;
  item.start = start;
  item.end = end;
  item.minLongitude = box.minLongitude;
  item.minLatitude = box.minLatitude;
  item.maxLongitude = box.maxLongitude;
  item.maxLatitude = box.maxLatitude;
  item.fixes = fixes;
  return item;
}

namespace {
std::string fixed(double value, int decimals) {
  char buffer[64];
  // %.*f takes the number of decimals from the argument: 13.4049999 with 6 gives "13.405000".
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}
}  // namespace

EpisodeItem toEpisodeItem(const Episode& e) { return makeEpisodeItem(e.start, e.end, e.box, e.count); }
// A speed episode ends at its last accepted fix, so `last` becomes the item's end.
EpisodeItem toEpisodeItem(const SpeedEpisode& e) { return makeEpisodeItem(e.start, e.last, e.box, e.count); }

std::string episodeCenterText(const EpisodeItem& item) {
  const EpisodeBox b = item.box();
  return fixed(b.centerLongitude(), 6) + ", " + fixed(b.centerLatitude(), 6);
}

std::string episodeDimensionText(const EpisodeItem& item) {
  const EpisodeBox b = item.box();
  return fixed(b.widthMeters(), 1) + "m x " + fixed(b.heightMeters(), 1) + "m";
}

// Integer division drops the fraction: 119999 ms gives 1.
int64_t episodeDurationMinutes(const EpisodeItem& item) { return (item.end - item.start) / 60000; }

// ---------------------------------------------------------------------------------------
// Spatial episodes

LocalEpisodeDetector::LocalEpisodeDetector(double maxSize, double minDuration)
    : maxSizeInMeters(maxSize), minDurationInSeconds(minDuration) {}

// The first fix is the anchor and seeds the box. count stays 0 because it counts only the fixes
// added after it.
void LocalEpisodeDetector::startAt(int64_t timestamp, double longitude, double latitude) {
  current.active = true;
  current.start = current.end = timestamp;
  current.anchorLongitude = longitude;
  current.anchorLatitude = latitude;
  current.count = 0;
  current.box.reset(longitude, latitude);
}

void LocalEpisodeDetector::addEvent(int64_t timestamp, double longitude, double latitude) {
  if (!current.active) {
    startAt(timestamp, longitude, latitude);
    return;
  }
  // Measured from the first fix, so a slow drift ends the candidate.
  const double d = distanceMeters(current.anchorLongitude, current.anchorLatitude, longitude, latitude);
  // Example with 200 m and 3600 s: fixes 150 m and 190 m from the anchor extend the candidate, and
  // one at 250 m ends it.
  if (maxSizeInMeters >= d) {
    current.end = timestamp;
    ++current.count;
    current.box.extend(longitude, latitude);
    return;
  }
  // Duration runs from the first to the last accepted fix; the fix that ended the candidate is not
  // part of it.
  if (double(current.end - current.start) / 1000 >= minDurationInSeconds) {
    TraceLine line;
    line << "finish episode: center: (" << current.box.centerLongitude() << ", " << current.box.centerLatitude()
         << "), dimension: (" << current.box.widthMeters() << "m x " << current.box.heightMeters()
         << "m), fixes: " << current.count << ", duration: " << (current.end - current.start) / 60000 << "min";
    line.write();
    episodes.push_back(current);
  }
  // The far fix becomes the next anchor whether or not the candidate was kept, so no fix is
  // skipped.
  startAt(timestamp, longitude, latitude);
}

// ---------------------------------------------------------------------------------------
// Speed episodes

double initialBearingDegrees(double lon1, double lat1, double lon2, double lat2) {
  const double phi1 = lat1 * kDegToRad;
  const double phi2 = lat2 * kDegToRad;
  const double dLambda = (lon2 - lon1) * kDegToRad;
  // Standard initial-course formula in radians. Due east along the equator gives atan2(sin
  // dLambda, 0), which is 90 degrees. atan2 returns (-180, 180], so the loops map a result such as
  // -90 to 270.
  double bearing = std::atan2(std::cos(phi2) * std::sin(dLambda),
                              std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda)) *
                   kRadToDeg;
  while (bearing < 0) bearing += 360;
  while (bearing >= 360) bearing -= 360;
  return bearing;
}

bool SpeedEpisode::accept(int64_t timestamp, double longitude, double latitude) {
  if (!active) return false;
  const double dt = double(timestamp - last) / 1000;
  const double dist = distanceMeters(lastLongitude, lastLatitude, longitude, latitude);
  const double bearing = initialBearingDegrees(lastLongitude, lastLatitude, longitude, latitude);
  // The raw difference lies in (-360, 360); bearings grow clockwise, so a positive value is a
  // clockwise turn.
  double rotationDelta = bearing - previousBearing;
  if (hasBearing) {
    // Turning across north: the smaller turn in the direction the track was turning.
    if (previousRotationDelta <= 0 && rotationDelta > 180) {
      // Example: previous bearing 10 and new bearing 350 give +340; if the track was not turning
      // clockwise, this becomes -20.
      rotationDelta -= 360;
      (TraceLine() << " fix rotationDelta").write();
    } else if (previousRotationDelta > 0 && rotationDelta < -180) {
      // Example: previous bearing 350 and new bearing 10 give -340; after a clockwise turn, this
      // becomes +20.
      rotationDelta += 360;
      (TraceLine() << " fix rotationDelta").write();
    }
  }
  // Stored before any test. A rejected fix, though, makes SpeedEpisodeDetector::addEvent start a
  // new candidate, which resets this memory.
  previousRotationDelta = rotationDelta;
  previousBearing = bearing;

  TraceLine line;
  if (line.on()) line << Timestamp::printMillisToTimestampUTCQt(timestamp);
  line << ", time delta: " << dt << ", distance: " << dist;
  // Fixes without a positive time step have no speed: the time test rejects them before any
  // division.
  if (!(dt > 0) || dt < minTimeDelta || dt > maxTimeDelta) {
    line << ", bearing: " << bearing << ", rotDelta: " << rotationDelta << "\n time delta not accepted";
    line.write();
    return false;
  }
  // Reached only with dt above 0 and inside the time band: 12 m in 1.0 s gives 12 m/s, inside the
  // default band of 5 to 50.
  const double speed = dist / dt;
  // Degrees per second, signed. Only its magnitude is tested, so left and right turns count alike.
  const double rotationSpeed = rotationDelta / dt;
  line << ", speed: " << speed << ", bearing: " << bearing << ", rotDelta: " << rotationDelta
       << ", rotSpeed: " << rotationSpeed;
  if (speed < minSpeed || speed > maxSpeed) {
    line << "\n speed not accepted";
    line.write();
    return false;
  }
  if (!hasBearing) {
    // The first step has no earlier heading to turn from.
    hasBearing = true;
    line.write();
    return true;
  }
  // With the defaults, a 20-degree turn in 1 s passes, while 5 degrees (below 7) or 40 degrees
  // (above 30) ends the episode.
  if (std::fabs(rotationSpeed) < minRotationSpeed || std::fabs(rotationSpeed) > maxRotationSpeed) {
    line << "\n rotation speed not accepted";
    line.write();
    return false;
  }
  line.write();
  return true;
}

SpeedEpisodeDetector::SpeedEpisodeDetector(double minTd, double maxTd, double minS, double maxS, double minRs,
                                           double maxRs)
    : minTimeDelta(minTd),
      maxTimeDelta(maxTd),
      minSpeed(minS),
      maxSpeed(maxS),
      minRotationSpeed(minRs),
      maxRotationSpeed(maxRs) {}

void SpeedEpisodeDetector::startAt(int64_t timestamp, double longitude, double latitude) {
  // The bands are copied into the candidate because accept reads only its own copies; a change to
  // the detector's fields applies from the next candidate on.
  current.minTimeDelta = minTimeDelta;
  current.maxTimeDelta = maxTimeDelta;
  current.minSpeed = minSpeed;
  current.maxSpeed = maxSpeed;
  current.minRotationSpeed = minRotationSpeed;
  current.maxRotationSpeed = maxRotationSpeed;
  current.active = true;
  current.start = current.last = timestamp;
  current.startLongitude = current.lastLongitude = longitude;
  current.startLatitude = current.lastLatitude = latitude;
  current.count = 0;
  current.box.reset(longitude, latitude);
  current.hasBearing = false;
  current.previousBearing = 0;
  current.previousRotationDelta = 0;
}

void SpeedEpisodeDetector::addEvent(int64_t timestamp, double longitude, double latitude) {
  if (!current.active) {
    startAt(timestamp, longitude, latitude);
    return;
  }
  if (current.accept(timestamp, longitude, latitude)) {
    // Only an accepted fix moves the reference point, because accept leaves position and time
    // untouched.
    current.lastLongitude = longitude;
    current.lastLatitude = latitude;
    current.last = timestamp;
    ++current.count;
    current.box.extend(longitude, latitude);
    return;
  }
  // More than 10 accepted steps are needed, so at least 12 fixes; at the default 1 s spacing that
  // is about 11 s of movement. The rejected fix then starts the next candidate.
  if (current.count > MIN_STEPS_EXCLUSIVE) episodes.push_back(current);
  startAt(timestamp, longitude, latitude);
}

void registerEpisodeMetaType() { qRegisterMetaType<EpisodeItem>("EpisodeItem"); }
