#include "timeviews/InteractionEpisodes.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/GpsData.h"
#include "model/Timestamp.h"
#include "model/utils.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
// The mean Earth radius of U_LonLatCalculateDistanceKmFast, in metres.
constexpr double kEarthRadiusMeters = 6371000.0;
// What the distance computation may lose to rounding, with room to spare: a pair is only
// skipped when its straight line is longer than the limit by this much.
constexpr double kRoundingMarginMeters = 1.0;
}  // namespace

InteractionTrack::InteractionTrack(const std::vector<GpsData*>& fixes) : fixes_(&fixes) {
  x_.reserve(fixes.size());
  y_.reserve(fixes.size());
  z_.reserve(fixes.size());
  for (const GpsData* f : fixes) {
    const double lat = f->latitude * kPi / 180, lon = f->longitude * kPi / 180;
    x_.push_back(std::cos(lat) * std::cos(lon));
    y_.push_back(std::cos(lat) * std::sin(lon));
    z_.push_back(std::sin(lat));
  }
}

std::vector<Interaction> findInteractions(const std::vector<GpsData*>& first, const std::vector<GpsData*>& second,
                                          double maxTimeSlipSeconds, double maxDistanceMeters) {
  return findInteractions(InteractionTrack(first), InteractionTrack(second), maxTimeSlipSeconds, maxDistanceMeters);
}

std::vector<Interaction> findInteractions(const InteractionTrack& firstTrack, const InteractionTrack& secondTrack,
                                          double maxTimeSlipSeconds, double maxDistanceMeters) {
  const std::vector<GpsData*>& first = firstTrack.fixes();
  const std::vector<GpsData*>& second = secondTrack.fixes();
  // The chord c of an arc d on the unit sphere is 2 sin(d / 2) <= d: a chord beyond the
  // limit (plus the margin) in unit lengths means a distance beyond the limit. Compared
  // squared; a limit that is no number or infinite skips nothing.
  const double far = (maxDistanceMeters + kRoundingMarginMeters) / kEarthRadiusMeters;
  const bool canSkip = std::isfinite(far) && far >= 0;
  const double farSquared = far * far;
  std::vector<Interaction> result;
  size_t i = 0, j = 0;
  while (i < first.size() && j < second.size()) {
    const GpsData& a = *first[i];
    const GpsData& b = *second[j];
    // In doubles, so no timestamps can overflow the difference.
    const double dt = std::fabs(double(a.timestamp) - double(b.timestamp)) / 1000;
    if (dt <= maxTimeSlipSeconds && !(canSkip && firstTrack.chordSquared(i, secondTrack, j) > farSquared)) {
      const double d = U_LonLatCalculateDistanceKmFast(a.longitude, a.latitude, b.longitude, b.latitude) * 1000;
      if (d <= maxDistanceMeters) {
        Interaction x;
        x.firstIndex = int32_t(i);
        x.secondIndex = int32_t(j);
        x.firstTime = a.timestamp;
        x.firstLongitude = a.longitude;
        x.firstLatitude = a.latitude;
        x.secondTime = b.timestamp;
        x.secondLongitude = b.longitude;
        x.secondLatitude = b.latitude;
        x.timeDifference = dt;
        x.distance = d;
        result.push_back(x);
      }
    }
    // The earlier fix moves on; ties move the first track.
    if (a.timestamp <= b.timestamp)
      ++i;
    else
      ++j;
  }
  return result;
}

namespace {
void openEpisode(InteractionEpisode& e, const Interaction& x) {
  e.active = true;
  e.start = std::min(x.firstTime, x.secondTime);
  e.end = std::max(x.firstTime, x.secondTime);
  e.box = EpisodeBox();
  e.box.extend(x.firstLongitude, x.firstLatitude);
  e.box.extend(x.secondLongitude, x.secondLatitude);
  e.count = 1;
}
}  // namespace

std::vector<InteractionEpisode> groupInteractions(const std::vector<Interaction>& interactions,
                                                  double maxDistanceMeters, double maxTimeDeltaSeconds) {
  std::vector<InteractionEpisode> result;
  InteractionEpisode open;
  open.maximumDistance = maxDistanceMeters;
  open.maximumTimeDelta = maxTimeDeltaSeconds;
  for (const Interaction& x : interactions) {
    if (!open.active) {
      openEpisode(open, x);
      continue;
    }
    const double gap = double(std::min(x.firstTime, x.secondTime) - open.end) / 1000;
    if (gap <= maxTimeDeltaSeconds) {
      open.end = std::max({open.end, x.firstTime, x.secondTime});
      open.box.extend(x.firstLongitude, x.firstLatitude);
      open.box.extend(x.secondLongitude, x.secondLatitude);
      ++open.count;
    } else {
      result.push_back(open);
      openEpisode(open, x);
    }
  }
  if (open.active) result.push_back(open);
  return result;
}

EpisodeItem toEpisodeItem(const InteractionEpisode& e) { return makeEpisodeItem(e.start, e.end, e.box, e.count); }

bool tracksIntersect(const std::vector<GpsData*>& first, const std::vector<GpsData*>& second) {
  if (first.empty() || second.empty()) {
    std::cerr << "no intersection" << std::endl;
    return false;
  }
  const int64_t start = std::max(first.front()->timestamp, second.front()->timestamp);
  const int64_t end = std::min(first.back()->timestamp, second.back()->timestamp);
  if (end <= start) {
    std::cerr << "no intersection" << std::endl;
    return false;
  }
  std::cerr << "intersection: " << Timestamp::printMillisToTimestampUTCQt(start) << " - "
            << Timestamp::printMillisToTimestampUTCQt(end) << std::endl;
  return true;
}
