#pragma once
// One run of episode detection over the selected tracks, as the "Calculate Local Episodes"
// command does it: check the selection against the chosen kind, then detect one kind only
// (spatial before speed before interaction) and collect the episodes by name.
//
//   if (checkEpisodeSelection(p, tracks.size()) == EpisodeSelection::Ok)
//     EpisodeResult r = detectEpisodes(p, tracks);  // name -> episodes, names ascending
#include <map>
#include <string>
#include <vector>

#include "timeviews/EpisodeDetection.h"

class EventSpace;

// Episodes by track name (a pair: "<first> / <second>"); a name enters with its first episode.
using EpisodeResult = std::map<std::string, std::vector<EpisodeItem>>;

enum class EpisodeSelection {
  Ok,
  NoData,          // no track
  NeedsOneTrack,   // spatial or speed episodes need exactly one track
  NeedsTwoTracks,  // interaction episodes need more than one track
};

EpisodeSelection checkEpisodeSelection(const LocalEpisodeParameter& p, size_t trackCount);

// Spatial episodes of one track, speed episodes of one track or interaction episodes of
// every pair (i < j, in track order), whichever kind is enabled first; empty when none is.
EpisodeResult detectEpisodes(const LocalEpisodeParameter& p, const std::vector<const EventSpace*>& tracks);

// The parts of detectEpisodes.
std::vector<EpisodeItem> detectSpatialEpisodes(const LocalEpisodeParameter& p, const EventSpace& track);
std::vector<EpisodeItem> detectSpeedEpisodes(const LocalEpisodeParameter& p, const EventSpace& track);
std::vector<EpisodeItem> detectInteractionEpisodes(const LocalEpisodeParameter& p, const EventSpace& first,
                                                   const EventSpace& second);
