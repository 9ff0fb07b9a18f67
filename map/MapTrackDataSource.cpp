/*
 * Default bodies for the optional bulk reads. Points are read one by one through getTrackPoint,
 * and neither per-point colours nor concurrent reads are offered.
 */
#include "map/MapTrackDataSource.h"

MapTrackDataSource::~MapTrackDataSource() = default;

void MapTrackDataSource::getTrackPoints(int track, int first, int count, double* lon, double* lat,
                                        long long* timestamp) const {
  for (int k = 0; k < count; ++k) getTrackPoint(track, first + k, lon[k], lat[k], timestamp[k]);
}

bool MapTrackDataSource::getTrackPointColors(int, int, int, uint32_t*) const { return false; }

bool MapTrackDataSource::canReadTracksConcurrently() const { return false; }
