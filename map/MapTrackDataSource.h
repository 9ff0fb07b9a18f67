#pragma once
// The read-only view of a set of tracks through which the track layers, the draw-data cache,
// picking and rectangle selection read positions, times, colours and per-point attributes.
// Tracks are addressed 0 .. getNumTracks() - 1, points 0 .. getTrackNumPoints(track) - 1 in
// time order; indices outside those ranges are the caller's fault and are not checked.
//
// Every operation is const: a source may bring derived data up to date behind them
// (prepare(), the modification stacks). GUI thread only.
#include <QColor>
#include <QString>

#include <cstdint>
#include <string>

#include "model/EventSpaceModificationStack.h"

class Attribute;
class DoubleAttribute;

// Identifies one state of a track's derived data. Implementations take their tokens from
// EventSpaceModificationLayerCacheToken::make() (the one process-wide counter), so the tokens
// of two sources, or of two states of one track, never coincide.
using MapTrackCacheToken = EventSpaceModificationLayerCacheToken;

class MapTrackDataSource {
 public:
  virtual ~MapTrackDataSource();

  // Brings the track list up to date; called before a paint.
  virtual void prepare() const = 0;
  virtual int getNumTracks() const = 0;
  // The first track of that name, -1 when none.
  virtual int getTrackIndexByName(const std::string& name) const = 0;
  virtual bool isTrackEnabled(int track) const = 0;
  virtual QColor getTrackColor(int track) const = 0;
  virtual int getTrackNumPoints(int track) const = 0;
  // Longitude and latitude in degrees, the timestamp in ms since 1970 UTC.
  virtual void getTrackPoint(int track, int point, double& lon, double& lat, long long& timestamp) const = 0;
  virtual void getTrackPoint3D(int track, int point, double& lon, double& lat, double& height,
                               long long& timestamp) const = 0;
  // Changes whenever the track's derived data change.
  virtual MapTrackCacheToken getTrackCacheToken(int track) const = 0;
  virtual QString getTrackName(int track) const = 0;
  // Per-point colours are in use.
  virtual bool isTrackPointColorEnabled(int track) const = 0;
  virtual QColor getTrackPointColor(int track, int point) const = 0;
  // The pen size of coloured points.
  virtual float getTrackPointSizeColored(int track) const = 0;
  virtual bool isTrackPointAttributeAvailable(int track, const Attribute* attribute) const = 0;
  virtual double getTrackPointDoubleAttributeValue(int track, int point, const DoubleAttribute* attribute) const = 0;

  // Points first .. first + count - 1 into the three arrays, as getTrackPoint gives them.
  // Readers of whole tracks (the draw-data cache) use it so that a source can serve a pass
  // in one go; the default asks getTrackPoint point by point.
  virtual void getTrackPoints(int track, int first, int count, double* lon, double* lat, long long* timestamp) const;
  // The per-point colours of points first .. first + count - 1 as opaque 0xFFRRGGBB, the
  // values getTrackPointColor gives while per-point colours are enabled, for sources whose
  // point colours depend on the track's cache token alone. The draw-data cache keeps them
  // with a level's pixels, so a paint reads no colour through the source. False (nothing
  // written) when the source has no such colours for the track; the default.
  virtual bool getTrackPointColors(int track, int first, int count, uint32_t* argb) const;
  // Whether different tracks may be read (getTrackNumPoints, getTrackPoints,
  // getTrackPointColors) on different threads at once, one thread per track, while the GUI
  // thread waits, after getTrackCacheToken was asked on the GUI thread. False by default.
  virtual bool canReadTracksConcurrently() const;
};

// The window's track settings, shared by pointer with the track data source of every
// opened study.
struct MapTrackSettings {
  int lineWidth = 2;  // kept with the record; no track layer reads it
  int pointSizeColored = 7;
  bool smoothingEnabled = false;
  int smoothingWindowSize = 4;
};
