#pragma once
// Interaction episodes: runs of close approaches of two animals. A close approach is a pair
// of fixes, one of each track, at most a time slip apart in time and a maximum distance apart
// in space; close approaches whose gaps stay within a maximum time delta form one episode.
//
// Both tracks are walked once in time order (linear in their fixes). Every episode is
// reported, the last one of the pair included: the end of the data closes it.
#include <cstdint>
#include <vector>

#include "timeviews/EpisodeDetection.h"

struct GpsData;

// One close approach.
struct Interaction {
  int32_t firstIndex = 0;
  int32_t secondIndex = 0;
  int64_t firstTime = 0;
  double firstLongitude = 0;
  double firstLatitude = 0;
  int64_t secondTime = 0;
  double secondLongitude = 0;
  double secondLatitude = 0;
  double timeDifference = 0;  // s, absolute
  double distance = 0;        // m
};

// A run of close approaches.
struct InteractionEpisode {
  double maximumDistance = 0;   // m
  double maximumTimeDelta = 0;  // s
  bool active = false;
  int64_t start = 0;
  int64_t end = 0;
  EpisodeBox box;
  int32_t count = 0;
};

// The close approaches of two tracks (fixes in time order), in walking order. Equal limits
// count as close.
std::vector<Interaction> findInteractions(const std::vector<GpsData*>& first, const std::vector<GpsData*>& second,
                                          double maxTimeSlipSeconds, double maxDistanceMeters);

// A track prepared for being paired with many others: its fixes with their points on the unit
// sphere. The straight line between two such points is never longer than the way over the
// sphere, so a pair whose line is clearly beyond the distance needs no distance computed.
class InteractionTrack {
 public:
  // The fixes must outlive this.
  explicit InteractionTrack(const std::vector<GpsData*>& fixes);
  const std::vector<GpsData*>& fixes() const { return *fixes_; }
  // Square of the straight distance between fix i and fix j of the other track, in unit-sphere
  // lengths; NaN where a position is no number.
  double chordSquared(size_t i, const InteractionTrack& other, size_t j) const {
    const double dx = x_[i] - other.x_[j], dy = y_[i] - other.y_[j], dz = z_[i] - other.z_[j];
    return dx * dx + dy * dy + dz * dz;
  }

 private:
  const std::vector<GpsData*>* fixes_;
  std::vector<double> x_, y_, z_;
};

// The same, exactly, for prepared tracks.
std::vector<Interaction> findInteractions(const InteractionTrack& first, const InteractionTrack& second,
                                          double maxTimeSlipSeconds, double maxDistanceMeters);

// Groups close approaches (in recording order) into episodes: a gap of at most
// maxTimeDeltaSeconds from the open episode's end extends it.
std::vector<InteractionEpisode> groupInteractions(const std::vector<Interaction>& interactions,
                                                  double maxDistanceMeters, double maxTimeDeltaSeconds);

EpisodeItem toEpisodeItem(const InteractionEpisode& e);

// Whether two tracks' time ranges overlap by more than an instant (ranges that only touch
// do not); writes "no intersection" or "intersection: <start> - <end>" to standard error.
bool tracksIntersect(const std::vector<GpsData*>& first, const std::vector<GpsData*>& second);
