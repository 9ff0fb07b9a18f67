#pragma once
// Following the tracks with the map while the user moves through time: where the tracks are
// at a time, and how far the map centre moves towards them in one step.
#include <cstdint>

class MapTrackDataSource;

// The position of the source's track at time t, linear between the fixes around it, read
// through the source (so smoothing applies) with O(log n) point reads. A fix stamped exactly
// t is taken as it is. False, leaving lon and lat unchanged, when t lies outside the track's
// time span.
bool interpolateTrack(const MapTrackDataSource& source, int track, int64_t t, double& lon, double& lat);

// One follow step towards the target (lon, lat), which becomes the centre to show. During
// playback the first step after a start (count 0) jumps to the target; each later one moves
// the stored centre by `smoothing` of its distance to the target. Outside playback the target
// is used as it is and the stored centre and count stay.
void mapFollowStep(int& count, double& storedLon, double& storedLat, double smoothing, bool playback, double& lon,
                   double& lat);
