#pragma once
// Stand-ins for the track layers' tests: the study tree as the track data source asks it (a
// colour per sensor identity, black for others, every sensor enabled unless listed as off),
// and a track data source of fixed tracks.
#include <QColor>
#include <QString>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "loading/StudyInterfaces.h"
#include "map/MapTrackDataSource.h"
#include "map/mercator_projection.h"

namespace maptest {

class FakeStudies : public IStudies {
 public:
  std::map<int64_t, QColor> colours;
  std::vector<Identity> off;

  bool isSensorEnabled(const Identity& id) override { return std::find(off.begin(), off.end(), id) == off.end(); }
  QColor getSensorColor(Identity id) override {
    const auto it = colours.find(id.value());
    return it == colours.end() ? QColor(Qt::black) : it->second;
  }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

struct Fix {
  double lon;
  double lat;
  long long t;
};

inline mercator_projection at(int level) {
  mercator_projection p;
  p.level = level;
  p.map_size = mercator_projection::mapSize(level);
  return p;
}

// The fix on the centre of world pixel (x, y) at the projection's level.
inline Fix onPixel(const mercator_projection& p, double x, double y, long long t) {
  return {p.x_to_lon(x + 0.5), p.y_to_lat(y + 0.5), t};
}

// Tracks given as fixes, red, enabled and unnamed unless the test says otherwise; each
// track's token is set by the test. Counts the points read.
class FakeSource : public MapTrackDataSource {
 public:
  std::vector<std::vector<Fix>> tracks;
  std::vector<MapTrackCacheToken> tokens;
  std::vector<QString> names;
  std::vector<QColor> colours;
  std::vector<bool> enabled;
  mutable int pointsRead = 0;

  int add(std::vector<Fix> fixes, const QString& name = {}, QColor colour = Qt::red) {
    tracks.push_back(std::move(fixes));
    tokens.push_back(MapTrackCacheToken::make());
    names.push_back(name);
    colours.push_back(colour);
    enabled.push_back(true);
    return int(tracks.size()) - 1;
  }

  void prepare() const override {}
  int getNumTracks() const override { return int(tracks.size()); }
  int getTrackIndexByName(const std::string&) const override { return -1; }
  bool isTrackEnabled(int track) const override { return enabled[size_t(track)]; }
  QColor getTrackColor(int track) const override { return colours[size_t(track)]; }
  int getTrackNumPoints(int track) const override { return int(tracks[size_t(track)].size()); }
  void getTrackPoint(int track, int point, double& lon, double& lat, long long& t) const override {
    const Fix& f = tracks[size_t(track)][size_t(point)];
    lon = f.lon;
    lat = f.lat;
    t = f.t;
    ++pointsRead;
  }
  void getTrackPoint3D(int track, int point, double& lon, double& lat, double& h, long long& t) const override {
    getTrackPoint(track, point, lon, lat, t);
    h = 0;
  }
  MapTrackCacheToken getTrackCacheToken(int track) const override { return tokens[size_t(track)]; }
  QString getTrackName(int track) const override { return names[size_t(track)]; }
  bool isTrackPointColorEnabled(int) const override { return false; }
  QColor getTrackPointColor(int, int) const override { return {}; }
  float getTrackPointSizeColored(int) const override { return 7.f; }
  bool isTrackPointAttributeAvailable(int, const Attribute*) const override { return false; }
  double getTrackPointDoubleAttributeValue(int, int, const DoubleAttribute*) const override { return 0; }
};

}  // namespace maptest
