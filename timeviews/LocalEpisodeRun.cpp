/*
 * Checks a track selection against the enabled episode kind and runs the matching detection.
 * Spatial and speed detection feed each fix of one track (timestamp, longitude, latitude), in
 * event order, into a detector and convert its episodes to EpisodeItem. Interaction detection
 * wraps each track in an InteractionTrack, skips pairs whose fixes do not intersect, then finds
 * and groups interactions. detectEpisodes runs just the first enabled kind and files non-empty
 * episode lists under the track name or pair name.
 */
#include "timeviews/LocalEpisodeRun.h"

#include <iostream>

#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "timeviews/InteractionEpisodes.h"

EpisodeSelection checkEpisodeSelection(const LocalEpisodeParameter& p, size_t trackCount) {
  // An empty selection is reported first, whichever kind is enabled.
  if (trackCount == 0) return EpisodeSelection::NoData;
  // Example: speed enabled with three tracks returns NeedsOneTrack here, before the interaction
  // check. With no kind enabled, any non-zero count is Ok.
  if ((p.spatialEpisodeEnabled_ || p.speedEpisodeEnabled_) && trackCount != 1)
    return EpisodeSelection::NeedsOneTrack;
  if (p.interactionEpisodeEnabled_ && trackCount == 1) return EpisodeSelection::NeedsTwoTracks;
  return EpisodeSelection::Ok;
}

std::vector<EpisodeItem> detectSpatialEpisodes(const LocalEpisodeParameter& p, const EventSpace& track) {
  // The detector is built from the size limit in metres and the minimum duration in seconds.
  LocalEpisodeDetector detector(p.maxSizeInMeters_, p.minDurationInSeconds_);
  // Fixes are passed in the order getEvents returns them.
  for (const GpsData* f : track.getEvents()) detector.addEvent(f->timestamp, f->longitude, f->latitude);
  // The episode count is written to stderr as a diagnostic.
  std::cerr << "total spatial episodes: " << detector.episodes.size() << std::endl;
  std::vector<EpisodeItem> items;
  for (const Episode& e : detector.episodes) items.push_back(toEpisodeItem(e));
  return items;
}

std::vector<EpisodeItem> detectSpeedEpisodes(const LocalEpisodeParameter& p, const EventSpace& track) {
  SpeedEpisodeDetector detector(p.minTimeDeltaInSeconds_, p.maxTimeDeltaInSeconds_, p.minSpeedInMeterPerSecond_,
                                p.maxSpeedInMeterPerSecond_, p.minRotationSpeedInDegreePerSecond_,
                                p.maxRotationSpeedInDegreePerSecond_);
  for (const GpsData* f : track.getEvents()) detector.addEvent(f->timestamp, f->longitude, f->latitude);
  std::cerr << "total speed episodes: " << detector.episodes.size() << std::endl;
  std::vector<EpisodeItem> items;
  for (const SpeedEpisode& e : detector.episodes) items.push_back(toEpisodeItem(e));
  return items;
}

namespace {
std::vector<EpisodeItem> interactionEpisodes(const LocalEpisodeParameter& p, const InteractionTrack& first,
                                             const InteractionTrack& second) {
  std::vector<EpisodeItem> items;
  // When tracksIntersect reports false, the pair yields no items and no pairwise search runs.
  if (!tracksIntersect(first.fixes(), second.fixes())) return items;
  // Interactions are found within the maximum time slip and the maximum distance.
  const std::vector<Interaction> interactions = findInteractions(
      first, second, p.interactionDetectionMaxTimeSlipInSeconds_, p.interactionEpisodeMaximumDistanceInMeters_);
  // Grouping receives the same distance limit again, together with the episode time delta.
  for (const InteractionEpisode& e : groupInteractions(interactions, p.interactionEpisodeMaximumDistanceInMeters_,
                                                       p.interactionEpisodeMaximumTimeDeltaInSeconds_))
    items.push_back(toEpisodeItem(e));
  return items;
}
}  // namespace

std::vector<EpisodeItem> detectInteractionEpisodes(const LocalEpisodeParameter& p, const EventSpace& first,
                                                   const EventSpace& second) {
  // Both InteractionTracks are built for this single pair; detectEpisodes instead prepares each
  // track once and reuses it across pairs.
  return interactionEpisodes(p, InteractionTrack(first.getEvents()), InteractionTrack(second.getEvents()));
}

EpisodeResult detectEpisodes(const LocalEpisodeParameter& p, const std::vector<const EventSpace*>& tracks) {
  EpisodeResult result;
  // Empty lists are dropped, so a name enters the map only with episodes. Appending rather than
  // assigning keeps the episodes of a name that occurs twice, such as two tracks sharing a
  // grouping name.
  auto keep = [&result](const std::string& name, std::vector<EpisodeItem> items) {
    if (!items.empty()) {
      std::vector<EpisodeItem>& list = result[name];
      list.insert(list.end(), items.begin(), items.end());
    }
  };
  // This is an else-if chain, so only the first enabled kind runs.
  if (p.spatialEpisodeEnabled_) {
    // With any count other than one track, spatial or speed detection adds nothing and the result
    // stays empty.
    if (tracks.size() == 1) keep(tracks[0]->getGroupingName(), detectSpatialEpisodes(p, *tracks[0]));
  } else if (p.speedEpisodeEnabled_) {
    if (tracks.size() == 1) keep(tracks[0]->getGroupingName(), detectSpeedEpisodes(p, *tracks[0]));
  } else if (p.interactionEpisodeEnabled_) {
    // Each track is prepared once for all its pairs.
    std::vector<InteractionTrack> prepared;
    prepared.reserve(tracks.size());
    for (const EventSpace* t : tracks) prepared.emplace_back(t->getEvents());
    // With three tracks A, B and C, the pairs run in the order (A,B), (A,C), (B,C) and are filed
    // as "A / B" and so on. Zero or one track runs no pair.
    for (size_t i = 0; i < tracks.size(); ++i)
      for (size_t j = i + 1; j < tracks.size(); ++j)
        keep(tracks[i]->getGroupingName() + " / " + tracks[j]->getGroupingName(),
             interactionEpisodes(p, prepared[i], prepared[j]));
  }
  return result;
}
