#pragma once
// Tracks placed on exact world pixels of one level for the track layer and picking tests,
// and a time hub set up as a test needs it.
#include <QColor>
#include <QComboBox>
#include <QString>
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "map/MapTrackDataSource.h"
#include "map/OptimizedDrawData.h"
#include "map/mercator_projection.h"
#include "timeviews/time_widget.h"

namespace tracktest {

inline mercator_projection level(int z) {
  mercator_projection p;
  p.level = z;
  p.map_size = mercator_projection::mapSize(z);
  return p;
}

struct Point {
  double x;  // world pixel at the level of the tracks
  double y;
  long long t;
};

struct Track {
  std::string name;
  QColor colour = Qt::red;
  bool enabled = true;
  std::vector<Point> points;
  std::vector<QColor> pointColours;  // per-point colours when not empty
};

class TrackSource : public MapTrackDataSource {
 public:
  explicit TrackSource(int z = 10) : projection_(level(z)) {}

  int add(Track track) {
    tracks.push_back(std::move(track));
    tokens.push_back(MapTrackCacheToken::make());
    return int(tracks.size()) - 1;
  }

  std::vector<Track> tracks;
  std::vector<MapTrackCacheToken> tokens;
  mutable int prepared = 0;

  void prepare() const override { ++prepared; }
  int getNumTracks() const override { return int(tracks.size()); }
  int getTrackIndexByName(const std::string& name) const override {
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i].name == name) return int(i);
    return -1;
  }
  bool isTrackEnabled(int i) const override { return tracks[size_t(i)].enabled; }
  QColor getTrackColor(int i) const override { return tracks[size_t(i)].colour; }
  int getTrackNumPoints(int i) const override { return int(tracks[size_t(i)].points.size()); }
  // The centre of the point's world pixel, so it projects back onto that pixel.
  void getTrackPoint(int i, int j, double& lon, double& lat, long long& t) const override {
    const Point& p = tracks[size_t(i)].points[size_t(j)];
    lon = projection_.x_to_lon(p.x + 0.5);
    lat = projection_.y_to_lat(p.y + 0.5);
    t = p.t;
  }
  void getTrackPoint3D(int i, int j, double& lon, double& lat, double& h, long long& t) const override {
    getTrackPoint(i, j, lon, lat, t);
    h = 0;
  }
  MapTrackCacheToken getTrackCacheToken(int i) const override { return tokens[size_t(i)]; }
  QString getTrackName(int i) const override { return QString::fromStdString(tracks[size_t(i)].name); }
  bool isTrackPointColorEnabled(int i) const override { return !tracks[size_t(i)].pointColours.empty(); }
  QColor getTrackPointColor(int i, int j) const override { return tracks[size_t(i)].pointColours[size_t(j)]; }
  float getTrackPointSizeColored(int) const override { return 7.f; }
  bool isTrackPointAttributeAvailable(int, const Attribute*) const override { return false; }
  double getTrackPointDoubleAttributeValue(int, int, const DoubleAttribute*) const override { return 0; }

  const mercator_projection& projection() const { return projection_; }

 private:
  mercator_projection projection_;
};

// Chooses the visible window of the hub by its value in ms ("Complete Track" is INT64_MAX).
inline void setTimeWindow(time_widget& hub, qint64 window) {
  auto* box = hub.findChild<QComboBox*>(QStringLiteral("comboBox_time_window"));
  box->setCurrentIndex(box->findData(QVariant::fromValue<qint64>(window)));
}

// A source, a hub with data from 0 to 8000 s, and an empty draw-data cache.
class TrackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    OptimizedDrawDataCache::global().clear();
    hub.setStartTimeAndEndTime(time_range{0, 8000000});
  }
  void TearDown() override { OptimizedDrawDataCache::global().clear(); }

  TrackSource source;
  time_widget hub{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
};

}  // namespace tracktest
