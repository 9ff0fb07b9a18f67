// The track layers besides the main one, painted into images: the position marker and its
// labels, the convex hull with its area report, the plain and the time-window polylines, the
// interpolator that map follow uses, and the map layers form.
#include "map/MapTrackDataSourceLayers.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "app/settings.h"
#include "map/ConvexHull.h"
#include "map/HullAreaStats.h"
#include "map/MapLayers.h"
#include "map/MapTrackDataSourceInterpolator.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/RealStudyTestSupport.h"
#include "map/OptimizedDrawData.h"
#include "map/TrackSourceTestSupport.h"
#include "model/utils.h"
#include "timeviews/time_widget.h"

namespace {

using maptest::FakeSource;
using maptest::Fix;
using maptest::at;
using maptest::onPixel;

// The hub with data from 0 to 1e6 ms, at time `now`, with the visible window of the box's
// entry `windowIndex` (0: "Complete Track", 1: one minute).
class Hub {
 public:
  explicit Hub(int64_t now, int windowIndex = 0)
      : hub(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()) {
    hub.setStartTimeAndEndTime({0, 1000000});
    hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(windowIndex);
    hub.set_current_time(nullptr, now);
  }
  time_widget hub;
};

struct Canvas {
  explicit Canvas(QColor background = Qt::black, int size = 200) : image(size, size, QImage::Format_ARGB32) {
    image.fill(background);
  }
  QColor at(int x, int y) const { return image.pixelColor(x, y); }
  // Pixels in the rectangle that differ from the background.
  int changed(const QRect& r, QColor background) const {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (image.pixelColor(x, y) != background) ++n;
    return n;
  }
  QImage image;
};

class TrackLayers : public ::testing::Test {
 protected:
  void SetUp() override { OptimizedDrawDataCache::global().clear(); }
  void TearDown() override { OptimizedDrawDataCache::global().clear(); }
  const mercator_projection proj = at(10);
  FakeSource source;
};

// ---------------------------------------------------------------------------------------
// Interpolator

TEST_F(TrackLayers, InterpolatorIsLinearInMercatorPixelsAndFalseOutsideTheTrack) {
  const int track = source.add({{0.0, 0.0, 0}, {10.0, 60.0, 10}, {20.0, 70.0, 20}});
  MapTrackDataSourceInterpolator interpolator(&source, track);
  const mercator_projection p0;  // pixels are linear at every level
  const double midLat = p0.y_to_lat((p0.lat_to_y(0.0) + p0.lat_to_y(60.0)) / 2);
  const struct {
    long long t;
    bool found;
    double lon, lat;
  } cases[] = {
      {0, true, 0.0, 0.0},       // the first fix
      {5, true, 5.0, midLat},    // half way between fixes 0 and 1, not 30 degrees
      {10, true, 10.0, 60.0},    // on the middle fix
      {20, true, 20.0, 70.0},    // fixes 1 and 2 at fraction 1: the last fix
      {-1, false, 99, 99},
      {21, false, 99, 99},
  };
  for (const auto& c : cases) {
    double lon = 99, lat = 99;
    EXPECT_EQ(interpolator.interpolate(c.t, lon, lat), c.found) << c.t;
    EXPECT_NEAR(lon, c.lon, 1e-7) << c.t;
    EXPECT_NEAR(lat, c.lat, 1e-7) << c.t;
  }
  EXPECT_GT(std::abs(midLat - 30.0), 1.0);
}

TEST_F(TrackLayers, InterpolatorNeedsTwoFixesAndTakesTheLaterOfTwoStampedAlike) {
  double lon = 99, lat = 99;
  EXPECT_FALSE(MapTrackDataSourceInterpolator(&source, source.add({})).interpolate(0, lon, lat));
  EXPECT_FALSE(MapTrackDataSourceInterpolator(&source, source.add({{5.0, 6.0, 500}})).interpolate(500, lon, lat));
  EXPECT_EQ(lon, 99);
  EXPECT_EQ(lat, 99);
  const int alike = source.add({{0.0, 0.0, 0}, {1.0, 1.0, 10}, {2.0, 2.0, 10}});
  ASSERT_TRUE(MapTrackDataSourceInterpolator(&source, alike).interpolate(10, lon, lat));
  EXPECT_NEAR(lon, 2.0, 1e-7);
  EXPECT_NEAR(lat, 2.0, 1e-7);
}

TEST_F(TrackLayers, InterpolatorSearchesBothEndsOfALongTrackInLogarithmicReads) {
  std::vector<Fix> fixes;
  for (int i = 0; i < 100000; ++i) fixes.push_back({i * 0.001, i * 0.0005, i * 1000LL});
  const int track = source.add(fixes);
  MapTrackDataSourceInterpolator interpolator(&source, track);
  const struct {
    long long t;
    double lon;
  } cases[] = {{0, 0.0}, {500, 0.0005}, {99998500, 99.9985}, {99999000, 99.999}};
  for (const auto& c : cases) {
    source.pointsRead = 0;
    double lon = 0, lat = 0;
    ASSERT_TRUE(interpolator.interpolate(c.t, lon, lat)) << c.t;
    EXPECT_NEAR(lon, c.lon, 1e-7) << c.t;
    EXPECT_LE(source.pointsRead, 2 + 17 + 2) << c.t;  // the ends, one per halving, the pair
  }
}

// ---------------------------------------------------------------------------------------
// Position marker

TEST_F(TrackLayers, MarkerPositionIsOnTheFixOrBetweenAndNoneOutsideTheTrack) {
  const int track = source.add({onPixel(proj, 1000, 2000, 100), onPixel(proj, 1100, 2040, 200),
                                onPixel(proj, 1200, 2040, 300)});
  const OptimizedDrawData& d = *get_optimized_draw_data(proj, source, track);
  const struct {
    int64_t t;
    bool found;
    double x, y;
  } cases[] = {
      {100, true, 1000, 2000}, {150, true, 1050, 2020}, {200, true, 1100, 2040},
      {300, true, 1200, 2040}, {99, false, 0, 0},       {301, false, 0, 0},
  };
  for (const auto& c : cases) {
    double x = 0, y = 0;
    EXPECT_EQ(positionAtTime(d, c.t, x, y), c.found) << c.t;
    if (!c.found) continue;
    EXPECT_DOUBLE_EQ(x, c.x) << c.t;
    EXPECT_DOUBLE_EQ(y, c.y) << c.t;
  }
}

TEST(PositionMarkerLabel, FollowsTheIdAndCoordinateSwitches) {
  const struct {
    bool ids, coordinates;
    const char* label;
  } cases[] = {
      {true, false, "Leroy"},
      {true, true, "Leroy:[8.68207,47.7431]"},
      {false, true, ":[8.68207,47.7431]"},
      {false, false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(positionMarkerLabel("Leroy", 8.682071, 47.743121, c.ids, c.coordinates), QString(c.label))
        << c.ids << c.coordinates;
}

TEST_F(TrackLayers, MarkerDrawsADotAndTheLabelTheMapShowSettingsAskFor) {
  source.add({onPixel(proj, 1000, 2000, 0), onPixel(proj, 1100, 2000, 1000)}, "Leroy", QColor(200, 30, 30));
  Hub time(500);
  MapTrackDataSourceInterpolationLayer marker(&source, &time.hub);
  const QRect labelArea(50 + 6, 60 - 10, 100, 16);  // the dot lies at (1050, 2000) - (1000, 1940)
  const auto paint = [&](bool ids, bool coordinates, bool individual) {
    settings s;
    s.setShowIndividualIds(ids);
    s.setShowCoordinates(coordinates);
    s.setUseIndividualColor(individual);
    Canvas c(Qt::white);
    QPainter painter(&c.image);
    marker.paint(painter, &c.image, proj, 1000, 1940);
    painter.end();
    return c;
  };
  const Canvas plain = paint(false, false, false);
  EXPECT_EQ(plain.at(50, 60), QColor(0, 0, 255));
  EXPECT_EQ(plain.changed(labelArea, Qt::white), 0);
  EXPECT_EQ(paint(false, false, true).at(50, 60), QColor(200, 30, 30));
  const int nameOnly = paint(true, false, false).changed(labelArea, Qt::white);
  const int both = paint(true, true, false).changed(labelArea, Qt::white);
  EXPECT_GT(nameOnly, 0);
  EXPECT_GT(both, nameOnly);

  // Past the last fix there is no marker.
  time.hub.set_current_time(nullptr, 1001);
  EXPECT_EQ(paint(true, true, false).changed(QRect(0, 0, 200, 200), Qt::white), 0);
}

// ---------------------------------------------------------------------------------------
// Convex hull

// The hull as gift wrapping finds it: from the westernmost point (northernmost of those),
// each step takes the next point in storage order and replaces it by any point strictly
// clockwise of it. Points in general position only.
std::vector<LonLat> giftWrap(const std::vector<LonLat>& pts) {
  size_t start = 0;
  for (size_t i = 1; i < pts.size(); ++i)
    if (pts[i].lon < pts[start].lon || (pts[i].lon == pts[start].lon && pts[i].lat > pts[start].lat)) start = i;
  std::vector<LonLat> hull;
  size_t p = start;
  do {
    hull.push_back(pts[p]);
    size_t q = (p + 1) % pts.size();
    for (size_t r = 0; r < pts.size(); ++r) {
      const double o = (pts[r].lat - pts[p].lat) * (pts[q].lon - pts[r].lon) -
                       (pts[r].lon - pts[p].lon) * (pts[q].lat - pts[r].lat);
      if (o < 0) q = r;
    }
    p = q;
  } while (p != start && hull.size() <= pts.size());
  return hull;
}

TEST(ConvexHull, GivesTheGiftWrappingVerticesInItsOrder) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  for (int round = 0; round < 50; ++round) {
    std::vector<LonLat> pts(size_t(3 + round * 7));
    for (LonLat& p : pts) p = {coordinate(random), coordinate(random)};
    EXPECT_EQ(convexHullLonLat(pts), giftWrap(pts)) << round;
  }
}

TEST(ConvexHull, LeavesOutPointsOnEdgesAndInside) {
  // A square with points on every edge and inside, in mixed storage order.
  const std::vector<LonLat> pts = {{0.5, 0.0}, {1.0, 1.0}, {0.0, 0.5}, {0.5, 0.5}, {0.0, 0.0}, {1.0, 0.5},
                                   {0.5, 1.0}, {0.0, 1.0}, {1.0, 0.0}, {0.0, 0.25}};
  const std::vector<LonLat> expected = {{0.0, 1.0}, {0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}};
  EXPECT_EQ(convexHullLonLat(pts), expected);
  // All on one line: the line's ends, no area.
  const std::vector<LonLat> line = convexHullLonLat({{1, 1}, {0, 0}, {3, 3}, {2, 2}});
  EXPECT_EQ(line, (std::vector<LonLat>{{0, 0}, {3, 3}}));
  EXPECT_EQ(hullAreaKm2(line), 0.0);
  EXPECT_TRUE(convexHullLonLat({{0, 0}, {1, 1}}).empty());
}

TEST(ConvexHull, AreaIsHeronsFormulaOnGreatCircleSides) {
  // A right triangle at the equator with legs of 0.1 degrees: sides a, a, and the diagonal.
  const std::vector<LonLat> triangle = convexHullLonLat({{10.0, 0.0}, {10.1, 0.0}, {10.0, 0.1}});
  ASSERT_EQ(triangle.size(), 3u);
  const double leg = 6371.0 * 0.1 * M_PI / 180.0;  // 11.1195 km
  EXPECT_NEAR(hullAreaKm2(triangle), leg * leg / 2, 0.01);
  // The square (two fan triangles) of that leg, with a collinear point on an edge.
  const std::vector<LonLat> square =
      convexHullLonLat({{10.0, 0.0}, {10.05, 0.0}, {10.1, 0.0}, {10.1, 0.1}, {10.0, 0.1}, {10.05, 0.05}});
  ASSERT_EQ(square.size(), 4u);
  EXPECT_NEAR(hullAreaKm2(square), leg * leg, 0.02);
}

TEST_F(TrackLayers, HullPointsAreTheWindowsFixesOncePerTenThousandthOfADegree) {
  const int track = source.add({{10.0, 0.0, 100},
                                {10.00005, 0.00005, 200},  // same cell as the first
                                {10.0, 0.5, 300},          // half a degree north: counts
                                {11.0, 0.0, 400},
                                {12.0, 0.0, 500}});  // after the window
  const std::vector<LonLat> kept = hullInputPoints(source, track, 150, 400);
  EXPECT_EQ(kept, (std::vector<LonLat>{{10.00005, 0.00005}, {10.0, 0.5}, {11.0, 0.0}}));
  EXPECT_EQ(hullInputPoints(source, track, 0, 400).size(), 3u);
}

namespace {
std::vector<QString>* g_hullWarnings = nullptr;
void collectHullWarning(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (g_hullWarnings && type == QtWarningMsg) g_hullWarnings->push_back(msg);
}
}  // namespace

TEST_F(TrackLayers, HullLeavesOutFixesWithoutPositionAndSaysHowMany) {
  const int track = source.add({{10.0, 0.0, 100}, {NAN, NAN, 150}, {10.0, 0.5, 200}, {11.0, INFINITY, 250},
                                {11.0, 0.0, 300}});
  int nonFinite = -1;
  EXPECT_EQ(hullInputPoints(source, track, 0, 400, &nonFinite),
            (std::vector<LonLat>{{10.0, 0.0}, {10.0, 0.5}, {11.0, 0.0}}));
  EXPECT_EQ(nonFinite, 2);
  std::vector<QString> warnings;
  g_hullWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(collectHullWarning);
  TrackHullCache cache;
  EXPECT_EQ(cache.get(source, track, 0, 400).vertices.size(), 3u);
  EXPECT_EQ(cache.get(source, track, 0, 350).vertices.size(), 3u);  // a new window, the same count
  qInstallMessageHandler(previous);
  g_hullWarnings = nullptr;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].contains("left out 2 fixes without a finite position")) << warnings[0].toStdString();
}

class RecordingStats : public IHullAreaStats {
 public:
  QStringList calls;
  QString highlight;
  void resetHullData() override { calls << "reset"; }
  QString getHighlightGrouping() const override {
    const_cast<RecordingStats*>(this)->calls << "highlight";
    return highlight;
  }
  void setHullArea(const QString& name, double area, const QColor& colour) override {
    calls << QString("%1=%2 %3").arg(name).arg(area, 0, 'f', 1).arg(colour.name());
  }
  void listRefresh() override { calls << "refresh"; }
};

class HullLayer : public TrackLayers {
 protected:
  HullLayer() {
    // A square of 0.1 degrees at the equator, and a track of two fixes.
    square = source.add({{10.0, 0.1, 0}, {10.0, 0.0, 10}, {10.1, 0.0, 20}, {10.1, 0.1, 30}, {10.05, 0.05, 40}}, "sq",
                        QColor(0, 200, 0));
    source.add({{10.0, 0.0, 0}, {10.02, 0.0, 10}}, "two", QColor(0, 0, 200));
    x0 = int64_t(proj.lon_to_x(10.0)) - 20;
    y0 = int64_t(proj.lat_to_y(0.1)) - 20;
  }
  Canvas paint(MapTrackDataSourceLayerConvexHull& layer) {
    Canvas c;
    QPainter painter(&c.image);
    layer.paint(painter, &c.image, proj, x0, y0);
    return c;
  }
  int square = 0;
  int64_t x0 = 0;
  int64_t y0 = 0;
  RecordingStats stats;
};

TEST_F(HullLayer, ReportsEveryEnabledTracksAreaAndOutlinesTheHighlightedInWhite) {
  Hub time(1000);
  MapTrackDataSourceLayerConvexHull layer(&source, &time.hub, &stats);
  const Canvas plain = paint(layer);
  // The two-fix track has no hull and so no area.
  EXPECT_EQ(stats.calls, (QStringList{"reset", "highlight", "sq=123.6 #00c800", "refresh"}));
  // The west edge runs down x = 20; the inside is the track colour at alpha 64 over black.
  EXPECT_EQ(plain.at(20, 40), QColor(0, 200, 0));
  const QColor inside = plain.at(40, 40);
  EXPECT_EQ(inside.red(), 0);
  EXPECT_NEAR(inside.green(), 200 * 64 / 255, 2);

  stats.calls.clear();
  stats.highlight = "sq";
  const Canvas highlighted = paint(layer);
  // 7 pixels wide; the fill goes over its inner half.
  EXPECT_EQ(highlighted.at(17, 40), QColor(Qt::white));
  EXPECT_EQ(highlighted.at(18, 40), QColor(Qt::white));
  EXPECT_NE(plain.at(17, 40), QColor(Qt::white));
}

TEST_F(HullLayer, CountsOnlyFixesUpToTheCurrentTimeAndCachesByTokenAndWindow) {
  Hub time(25);  // the fourth corner and the middle point are still to come
  MapTrackDataSourceLayerConvexHull layer(&source, &time.hub, &stats);
  paint(layer);
  EXPECT_EQ(stats.calls[2], "sq=61.8 #00c800");  // the triangle: half the square

  // The same time and window again (a pan, a zoom) reads no fix.
  source.pointsRead = 0;
  stats.calls.clear();
  paint(layer);
  EXPECT_EQ(source.pointsRead, 0);
  EXPECT_EQ(stats.calls[2], "sq=61.8 #00c800");
  // A new state of the track is read again.
  source.tokens[size_t(square)] = MapTrackCacheToken::make();
  paint(layer);
  EXPECT_GT(source.pointsRead, 0);

  // A one-minute window that holds no fix at all: no hull, no area.
  Hub late(100000, 1);
  MapTrackDataSourceLayerConvexHull lateLayer(&source, &late.hub, &stats);
  stats.calls.clear();
  paint(lateLayer);
  EXPECT_EQ(stats.calls, (QStringList{"reset", "highlight", "refresh"}));
}

TEST_F(HullLayer, RefusesAnInactivePainterAndSkipsDisabledTracks) {
  Hub time(1000);
  MapTrackDataSourceLayerConvexHull layer(&source, &time.hub, &stats);
  QPainter idle;
  QImage image;
  try {
    layer.paint(idle, &image, proj, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "painter not active");
  }
  source.enabled[size_t(square)] = false;
  stats.calls.clear();
  const Canvas c = paint(layer);
  EXPECT_EQ(stats.calls, (QStringList{"reset", "highlight", "refresh"}));
  EXPECT_EQ(c.changed(QRect(0, 0, 200, 200), Qt::black), 0);
}

// The fishers study: every track gets a hull of a home range's size, drawn where its fixes are,
// and a marker at the current time.
TEST(TrackLayersRealData, FishersHullsAndMarkers) {
  QTemporaryDir dir;
  maptest::FakeStudies tree;
  const std::unique_ptr<mbstudy> study = maptest::loadSharedStudy(dir, "fishers.csv.gz", tree);
  if (!study) GTEST_SKIP() << "shared Movebank data not available";
  MapTrackSettings trackSettings;
  MapTrackDataSourceMbStudySmoothingImpl source(*study, &tree, &trackSettings);
  source.prepare();
  ASSERT_EQ(source.getNumTracks(), 8);

  // The view centres on the track that ends last, at its end: the current time.
  int latest = 0;
  int64_t last = std::numeric_limits<int64_t>::min();
  for (int i = 0; i < source.getNumTracks(); ++i) {
    double lon = 0, lat = 0;
    long long t = 0;
    source.getTrackPoint(i, source.getTrackNumPoints(i) - 1, lon, lat, t);
    if (t > last) {
      last = t;
      latest = i;
    }
  }
  const mercator_projection p = at(12);
  OptimizedDrawDataCache::global().clear();
  const OptimizedDrawData* end = get_optimized_draw_data(p, source, latest);
  const int64_t x0 = end->xs.back() - 400;
  const int64_t y0 = end->ys.back() - 300;
  time_widget hub(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min());
  hub.setStartTimeAndEndTime({0, last});
  hub.set_current_time(nullptr, last);

  RecordingStats stats;
  MapTrackDataSourceLayerConvexHull hull(&source, &hub, &stats);
  MapTrackDataSourceInterpolationLayer marker(&source, &hub);
  QImage image(800, 600, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  hull.paint(painter, &image, p, x0, y0);
  marker.paint(painter, &image, p, x0, y0);
  painter.end();

  // Every track reported, each fisher's range between a hectare and a thousand km².
  ASSERT_EQ(stats.calls.size(), 2 + 8 + 1);
  for (int i = 2; i < 10; ++i) {
    const double area = stats.calls[i].section('=', 1).section(' ', 0, 0).toDouble();
    EXPECT_GT(area, 0.01) << stats.calls[i].toStdString();
    EXPECT_LT(area, 1000) << stats.calls[i].toStdString();
  }
  // The marker of the track that ends last sits on its last fix.
  EXPECT_EQ(image.pixelColor(400, 300), QColor(0, 0, 255));
  if (qEnvironmentVariableIsSet("PENDROVA_SAVE_PICTURES")) image.save(qEnvironmentVariable("PENDROVA_SAVE_PICTURES"));
}

// ---------------------------------------------------------------------------------------
// Polylines

TEST_F(TrackLayers, SimpleLayerDrawsEachEnabledTrackAsOnePolyline) {
  source.add({onPixel(proj, 1010, 2010, 0), onPixel(proj, 1100, 2010, 10), onPixel(proj, 1100, 2100, 20)}, "a",
             QColor(250, 0, 0));
  const int off = source.add({onPixel(proj, 1010, 2150, 0), onPixel(proj, 1150, 2150, 10)}, "b", QColor(0, 250, 0));
  source.enabled[size_t(off)] = false;
  MapTrackDataSourceLayerSimple layer(&source);
  Canvas c;
  QPainter painter(&c.image);
  layer.paint(painter, &c.image, proj, 1000, 2000);
  painter.end();
  for (const QPoint p : {QPoint(10, 10), QPoint(55, 10), QPoint(100, 10), QPoint(100, 55), QPoint(100, 100)})
    EXPECT_EQ(c.at(p.x(), p.y()), QColor(250, 0, 0)) << p.x() << "," << p.y();
  EXPECT_EQ(c.at(55, 55), QColor(Qt::black));  // a polyline, not a closed shape
  EXPECT_EQ(c.changed(QRect(0, 140, 200, 20), Qt::black), 0);

  QPainter idle;
  EXPECT_THROW(layer.paint(idle, &c.image, proj, 0, 0), std::logic_error);
}

TEST_F(TrackLayers, MultiSegmentLayerEmphasisesTheSelectedStretch) {
  // One fix per 10 pixels eastwards, one per second.
  std::vector<Fix> fixes;
  for (int i = 0; i < 20; ++i) fixes.push_back(onPixel(proj, 1000 + 10 * i, 2050, 1000LL * i));
  source.add(fixes, "a", QColor(250, 0, 0));
  Hub time(10000, 1);  // a one-minute window: every fix
  MapTrackDataSourceLayerMultiSeg layer(&source, &time.hub);
  const auto paint = [&] {
    Canvas c;
    QPainter painter(&c.image);
    layer.paint(painter, &c.image, proj, 1000, 2000);
    return c;
  };
  const Canvas whole = paint();
  EXPECT_EQ(whole.at(5, 50), QColor(250, 0, 0));
  EXPECT_EQ(whole.at(185, 50), QColor(250, 0, 0));

  time.hub.selection = {time_range{5000, 8000}};  // fixes 5 .. 8, drawn from 4 to 9
  const Canvas selected = paint();
  EXPECT_EQ(selected.at(45, 50), QColor(250, 0, 0));
  EXPECT_EQ(selected.at(65, 50), QColor(250, 0, 0));
  EXPECT_EQ(selected.at(85, 50), QColor(250, 0, 0));
  EXPECT_LT(selected.at(25, 50).red(), 100);  // outside the stretch: faint
  EXPECT_LT(selected.at(125, 50).red(), 100);
  EXPECT_GT(selected.at(25, 50).red(), 0);
}

// ---------------------------------------------------------------------------------------
// Map layers form

TEST(MapLayersForm, EachButtonAsksForItsLayer) {
  MapLayers form;
  EXPECT_EQ(form.windowTitle(), "Form");
  const struct {
    const char* button;
    const char* text;
    void (MapLayers::*signal)();
  } cases[] = {
      {"showWindLayer", "Show Wind Overlay Layer", &MapLayers::showWindLayer},
      {"pushButton_showOSMBaseLayer", "Show OSM Base Layer", &MapLayers::showOSMBaseLayer},
      {"pushButton_showNDVIBaseLayer", "Show NDVI Base Layer", &MapLayers::showNDVIBaseLayer},
      {"pushButton_showSunElevationLayer", "Show Sun Elevation Layer", &MapLayers::showSunElevationLayer},
  };
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (const auto& c : cases) spies.push_back(std::make_unique<QSignalSpy>(&form, c.signal));
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto* button = form.findChild<QPushButton*>(cases[i].button);
    ASSERT_NE(button, nullptr) << cases[i].button;
    EXPECT_EQ(button->text(), cases[i].text);
    QTest::mouseClick(button, Qt::LeftButton);
    for (size_t j = 0; j < spies.size(); ++j) EXPECT_EQ(spies[j]->count(), j <= i ? 1 : 0) << i << " " << j;
  }
}

}  // namespace
