#pragma once
// Following the tracks with the map while the user moves through time: how far the map
// centre moves towards the tracks' position in one step (MapTrackDataSourceInterpolator
// gives the position).
#include <cstdint>

// One follow step towards the target (lon, lat), which becomes the centre to show. During
// playback the first step after a start (count 0) jumps to the target; each later one moves
// the stored centre by `smoothing` of its distance to the target. Outside playback the target
// is used as it is and the stored centre and count stay.
void mapFollowStep(int& count, double& storedLon, double& storedLat, double smoothing, bool playback, double& lon,
                   double& lat);
