#pragma once
// Episodes: stretches of one animal's track that satisfy a rule, found by one-pass detectors
// fed the fixes of one track in time order.
//
// - Spatial (local) episodes: consecutive fixes that all stay within a radius of the
//   stretch's first fix for at least a minimum duration (LocalEpisodeDetector).
// - Speed episodes: consecutive fixes at a regular interval whose speed and turning rate lie
//   inside bands (SpeedEpisodeDetector).
//
//   LocalEpisodeDetector d(p.maxSizeInMeters_, p.minDurationInSeconds_);
//   for (const GpsData* f : space.getEvents()) d.addEvent(f->timestamp, f->longitude, f->latitude);
//   for (const Episode& e : d.episodes) items.push_back(toEpisodeItem(e));
//
// The candidate still open after the last fix is never reported by either detector.
// Distances are great-circle distances (U_LonLatCalculateDistanceKmFast) in metres.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <QMetaType>

// The parameters of episode detection; the defaults are those offered at every run.
struct LocalEpisodeParameter {
  bool spatialEpisodeEnabled_ = true;
  double maxSizeInMeters_ = 200;
  double minDurationInSeconds_ = 3600;
  bool mergeConsecutiveEpisodes_ = false;          // carried and shown, read by no detector
  double spatialOverlapGreaterThanInPercent_ = 30;  // carried and shown, read by no detector
  bool speedEpisodeEnabled_ = false;
  double minTimeDeltaInSeconds_ = 0.9;
  double maxTimeDeltaInSeconds_ = 1.1;
  double minSpeedInMeterPerSecond_ = 5;
  double maxSpeedInMeterPerSecond_ = 50;
  double minRotationSpeedInDegreePerSecond_ = 7;
  double maxRotationSpeedInDegreePerSecond_ = 30;
  bool interactionEpisodeEnabled_ = false;
  double interactionDetectionMaxTimeSlipInSeconds_ = 30;
  double interactionEpisodeMaximumTimeDeltaInSeconds_ = 600;
  double interactionEpisodeMaximumDistanceInMeters_ = 10;
};

// One line without line end: "spatialEpisodeEnabled_: 1 maxSizeInMeters_: 200 ..." (every
// field in declaration order, booleans as 0 or 1, doubles in the stream's notation).
std::ostream& operator<<(std::ostream& os, const LocalEpisodeParameter& p);

// A geographic box that grows point by point; starts empty (inverted extremes).
struct EpisodeBox {
  double minLongitude = std::numeric_limits<double>::max();
  double minLatitude = std::numeric_limits<double>::max();
  double maxLongitude = std::numeric_limits<double>::lowest();
  double maxLatitude = std::numeric_limits<double>::lowest();

  void extend(double longitude, double latitude);
  void reset(double longitude, double latitude);
  double centerLongitude() const { return (minLongitude + maxLongitude) / 2; }
  double centerLatitude() const { return (minLatitude + maxLatitude) / 2; }
  // East-west extent along the southern edge, north-south extent along the western edge (m).
  double widthMeters() const;
  double heightMeters() const;
};

// What the episode windows list and the map draws.
struct EpisodeItem {
  int64_t start = 0;  // ms since 1970 UTC
  int64_t end = 0;
  double minLongitude = 0;
  double minLatitude = 0;
  double maxLongitude = 0;
  double maxLatitude = 0;
  // Fixes after the first of a spatial or speed episode; close approaches of an interaction.
  int fixes = 0;

  EpisodeBox box() const;
};

// A spatial episode, also the detector's candidate.
struct Episode {
  bool active = false;
  int64_t start = 0;
  double anchorLongitude = 0;
  double anchorLatitude = 0;
  int count = 0;  // fixes that extended the candidate after its first
  int64_t end = 0;
  EpisodeBox box;
};

class LocalEpisodeDetector {
 public:
  LocalEpisodeDetector(double maxSizeInMeters, double minDurationInSeconds);
  void addEvent(int64_t timestamp, double longitude, double latitude);

  double maxSizeInMeters;
  double minDurationInSeconds;
  Episode current;
  std::vector<Episode> episodes;  // in the order they finished

 private:
  void startAt(int64_t timestamp, double longitude, double latitude);
};

// A speed episode, also the detector's candidate; carries its own copy of the parameters.
struct SpeedEpisode {
  double minTimeDelta = 0;
  double maxTimeDelta = 0;
  double minSpeed = 0;
  double maxSpeed = 0;
  double minRotationSpeed = 0;
  double maxRotationSpeed = 0;
  bool active = false;
  int64_t start = 0;
  double startLongitude = 0;
  double startLatitude = 0;
  double lastLongitude = 0;
  double lastLatitude = 0;
  int count = 0;  // accepted steps
  int64_t last = 0;
  EpisodeBox box;
  bool hasBearing = false;
  double previousBearing = 0;
  double previousRotationDelta = 0;

  // Whether the fix extends the episode. Updates the bearing memory also when it does not.
  // A step of zero or negative duration fails the time test before anything is divided.
  bool accept(int64_t timestamp, double longitude, double latitude);
};

class SpeedEpisodeDetector {
 public:
  SpeedEpisodeDetector(double minTimeDelta, double maxTimeDelta, double minSpeed, double maxSpeed,
                       double minRotationSpeed, double maxRotationSpeed);
  void addEvent(int64_t timestamp, double longitude, double latitude);

  // An episode is reported when more than this many steps were accepted.
  static constexpr int MIN_STEPS_EXCLUSIVE = 10;

  double minTimeDelta;
  double maxTimeDelta;
  double minSpeed;
  double maxSpeed;
  double minRotationSpeed;
  double maxRotationSpeed;
  SpeedEpisode current;
  std::vector<SpeedEpisode> episodes;

 private:
  void startAt(int64_t timestamp, double longitude, double latitude);
};

// The initial great-circle course from the first point to the second, degrees in [0, 360).
double initialBearingDegrees(double lon1, double lat1, double lon2, double lat2);

EpisodeItem makeEpisodeItem(int64_t start, int64_t end, const EpisodeBox& box, int fixes);
EpisodeItem toEpisodeItem(const Episode& e);
EpisodeItem toEpisodeItem(const SpeedEpisode& e);

// The texts shared by the episodes table and the traces.
// "<lon>, <lat>" of the box's middle, 6 decimals each.
std::string episodeCenterText(const EpisodeItem& item);
// "<east-west>m x <north-south>m", 1 decimal each.
std::string episodeDimensionText(const EpisodeItem& item);
// Whole minutes of the episode, fraction dropped.
int64_t episodeDurationMinutes(const EpisodeItem& item);

Q_DECLARE_METATYPE(EpisodeItem)

// Registers EpisodeItem for queued connections and signal spies; safe to call more than once.
void registerEpisodeMetaType();
