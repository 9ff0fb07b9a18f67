#pragma once
// The track of one grouping over the report period on an OpenStreetMap background, painted
// off screen into a 512 x 512 picture that the track fills.
#include <QDir>

#include <cstdint>

#include "map/MapTrackDataSource.h"
#include "map/TileSources.h"
#include "reports/ReportWindow.h"

class EventSpace;
class QWidget;
struct ReportDataSource;
struct ReportTimeFilter;

// The period's fixes of one track as the map's only track, red, under a cache token of its
// own, so its projected points are never taken for another track's.
class TrackOnMapTrackDataSource : public MapTrackDataSource {
 public:
  TrackOnMapTrackDataSource(const EventSpace* track, const ReportTimeFilter& filter);
  ~TrackOnMapTrackDataSource() override;

  void prepare() const override {}
  int getNumTracks() const override { return 1; }
  int getTrackIndexByName(const std::string&) const override { return 0; }
  bool isTrackEnabled(int) const override { return true; }
  QColor getTrackColor(int) const override;
  int getTrackNumPoints(int) const override { return window_.count(); }
  // Throws std::invalid_argument "index out of range" beyond the window.
  void getTrackPoint(int track, int point, double& lon, double& lat, long long& timestamp) const override;
  void getTrackPoint3D(int, int, double&, double&, double&, long long&) const override {}
  MapTrackCacheToken getTrackCacheToken(int) const override { return token_; }
  QString getTrackName(int track) const override { return QStringLiteral("[track %1]").arg(track); }
  bool isTrackPointColorEnabled(int) const override { return false; }
  QColor getTrackPointColor(int, int) const override;
  float getTrackPointSizeColored(int) const override { return 1.0f; }
  bool isTrackPointAttributeAvailable(int, const Attribute*) const override { return false; }
  double getTrackPointDoubleAttributeValue(int, int, const DoubleAttribute*) const override { return 0.0; }

  const ReportWindow& window() const { return window_; }

 private:
  const EventSpace* track_;
  ReportWindow window_;
  MapTrackCacheToken token_;
};

class TrackOnMapReportGenerator {
 public:
  // Tiles come from and go to `tileCacheDir`; missing ones are fetched from `server` for at
  // most `tileWaitMs` before the picture is painted with the tiles at hand.
  explicit TrackOnMapReportGenerator(const QDir& tileCacheDir, TileServer server = TileServer::osm(),
                                     int tileWaitMs = 10000);
  // The "Track" picture, or "No Report" without a track. Owned by the caller. While tiles
  // download, events are processed but user input waits until the picture is done.
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source);

  struct View {
    int level = 0;
    int64_t originX = 128;
    int64_t originY = 128;
  };
  // The deepest level at which the window's fixes, widened by 5 % each side, fit 512 x 512
  // pixels, centred on them; level 0 at the world's centre without fixes.
  static View fit(const TrackOnMapTrackDataSource& data);

 private:
  QDir tileCacheDir_;
  TileServer server_;
  int tileWaitMs_;
};
