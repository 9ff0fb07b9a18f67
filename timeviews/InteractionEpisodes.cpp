#include "timeviews/InteractionEpisodes.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/GpsData.h"
#include "model/Timestamp.h"
#include "model/utils.h"

std::vector<Interaction> findInteractions(const std::vector<GpsData*>& first, const std::vector<GpsData*>& second,
                                          double maxTimeSlipSeconds, double maxDistanceMeters) {
  std::vector<Interaction> result;
  size_t i = 0, j = 0;
  while (i < first.size() && j < second.size()) {
    const GpsData& a = *first[i];
    const GpsData& b = *second[j];
    // In doubles, so no timestamps can overflow the difference.
    const double dt = std::fabs(double(a.timestamp) - double(b.timestamp)) / 1000;
    if (dt <= maxTimeSlipSeconds) {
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
