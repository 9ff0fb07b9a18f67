#include "mainwindow/MapFollow.h"

#include "model/EventSpace.h"

bool interpolateEventSpace(const EventSpace& space, int64_t t, double& lon, double& lat) {
  const int n = space.getNumEvents();
  if (n == 0 || t < space.getFirstTimestamp() || t > space.getLastTimestamp()) return false;
  const int i = space.findEventNoByTime(t);
  if (i < 0) return false;
  const GpsData& a = space.getEvent(i);
  if (a.timestamp == t || i + 1 >= n) {
    lon = a.longitude;
    lat = a.latitude;
    return true;
  }
  const GpsData& b = space.getEvent(i + 1);
  const double f = static_cast<double>(t - a.timestamp) / static_cast<double>(b.timestamp - a.timestamp);
  lon = a.longitude + (b.longitude - a.longitude) * f;
  lat = a.latitude + (b.latitude - a.latitude) * f;
  return true;
}

void mapFollowStep(int& count, double& storedLon, double& storedLat, double smoothing, bool playback, double& lon,
                   double& lat) {
  if (!playback) return;
  if (count == 0) {
    storedLon = lon;
    storedLat = lat;
  } else {
    storedLon += (lon - storedLon) * smoothing;
    storedLat += (lat - storedLat) * smoothing;
    lon = storedLon;
    lat = storedLat;
  }
  ++count;
}
