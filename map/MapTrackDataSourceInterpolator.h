#pragma once
// One track's position at a time, read through its data source (so smoothing applies). The
// map's follow-the-track feature centres the map on it.
#include <cstdint>

class MapTrackDataSource;

class Interpolator {
 public:
  virtual ~Interpolator();
  // True with the position at time t (ms since 1970 UTC); false, leaving lon and lat
  // unchanged, when there is none.
  virtual bool interpolate(long long t, double& lon, double& lat) = 0;
};

class MapTrackDataSourceInterpolator : public Interpolator {
 public:
  // Neither is owned; the source must outlive the interpolator.
  MapTrackDataSourceInterpolator(const MapTrackDataSource* source, int track);

  bool interpolate(long long t, double& lon, double& lat) override;

  // Finds the fixes around t in O(log n) point reads and interpolates linearly in level-0
  // web-Mercator pixels, so the position moves along the line the map draws. False for a
  // time outside the track's span and for a track of fewer than two fixes (no pair to
  // interpolate between). Two fixes stamped alike give the later one.
  bool interpolateBinSearch(long long t, double& lon, double& lat) const;

 private:
  const MapTrackDataSource* source_;
  int track_;
};
