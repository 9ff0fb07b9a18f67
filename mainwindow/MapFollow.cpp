/*
 * Pulls a stored map centre part of the way towards each new target during playback, and returns
 * the smoothed centre through lon and lat.
 */
#include "mainwindow/MapFollow.h"

void mapFollowStep(int& count, double& storedLon, double& storedLat, double smoothing, bool playback, double& lon,
                   double& lat) {
  if (!playback) return;
  if (count == 0) {
    storedLon = lon;
    storedLat = lat;
  } else {
    // With smoothing 0.25, a stored value of 10 and a target of 14, the stored and shown longitude
    // both become 11.
    storedLon += (lon - storedLon) * smoothing;
    storedLat += (lat - storedLat) * smoothing;
    lon = storedLon;
    lat = storedLat;
  }
  ++count;
}
