/*
 * Tests how baked tracks are picked on the map: a point pick that starts a drag near a track's
 * current position, the closest point and its time on one track, and a rectangle selection that
 * highlights the track with the most fixes inside it and moves the current time. The fixture
 * writes two 100-fix tracks into a temporary scene, loads them and sets up a level-20 projection.
 * The at helper then drives the shared time widget to a given time and window before each pick.
 * The Shown stub reports hidden sensors as disabled and records every highlight, so tests can
 * check what a pick or selection reported to the studies.
 */
#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "../map/MapWidgetSupport.h"
#include "SceneWriter.h"
#include "loading/StudyInterfaces.h"
#include "map/map_widget.h"
#include "map/mercator_projection.h"
#include "ozkwidgets/mouse_manager.h"
#include "projects/BakedTracksPicking.h"
#include "projects/PendrovaCloudStudy.h"
#include "timeviews/time_widget.h"

namespace {

// Studies stub: a sensor counts as enabled unless its identity value is in hidden, and each
// highlightSensor call appends to highlighted so tests can count and compare the highlighted
// identities.
class Shown : public IStudies {
 public:
  std::set<int64_t> hidden;
  std::vector<Identity> highlighted;
  bool isSensorEnabled(const Identity& id) override { return !hidden.count(id.value()); }
  QColor getSensorColor(Identity) override { return Qt::red; }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity id) override { highlighted.push_back(id); }
};

// Base time in milliseconds for both fixture tracks; fixes are one minute (60000 ms) apart, as the
// kT0 + n * 60000 times below assume.
constexpr int64_t kT0 = 1600000000000LL;

class PickingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last column of each row names the track files a and b; the tests take bakedTracks()[0]
    // as track a and [1] as track b.
    ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "A", "2", "", "a"}, {"3", "B", "4", "", "b"}}));
    // Track a east-west at 50 N, track b the same fixes one tenth of a degree north.
    ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "a", scenetest::line(kT0, 100, 10.0, 50.0)));
    ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "b", scenetest::line(kT0, 100, 10.0, 50.1)));
    scene = std::make_unique<PendrovaCloudStudy>(tmp.path().toStdString());
    // Expected pixel positions and the picks themselves both go through this one level-20
    // projection, so both sides round the same way.
    projection.level = 20;
    projection.map_size = mercator_projection::mapSize(20);
  }
  // The hub at `now` with a visible window of `windowIndex` ("Complete Track" is 0, one hour 4).
  void at(int64_t now, int windowIndex) {
    // The range ends 99 minutes after kT0, at the last of the 100 fixes; the window is chosen
    // before the current time is set.
    hub.setStartTimeAndEndTime({kT0, kT0 + 99 * 60000});
    hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(windowIndex);
    hub.set_current_time(nullptr, now);
  }
  QTemporaryDir tmp;
  std::unique_ptr<PendrovaCloudStudy> scene;
  mercator_projection projection;
  time_widget hub{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  Shown studies;
};

TEST_F(PickingTest, ADragStartsWithinThreePixelsOfTheCurrentPosition) {
  const int64_t now = kT0 + 50 * 60000 + 30000;  // half way between fixes 50 and 51
  at(now, 4);
  const BakedTrack& a = *scene->bakedTracks()[0];
  const BakedPoint p = a.point(50), q = a.point(51);
  // Pixel midpoint between fixes 50 and 51, where the current position at now lies; every case
  // below is an offset from it.
  const double X = (projection.lon_to_x(p.lon) + projection.lon_to_x(q.lon)) / 2;
  const double Y = (projection.lat_to_y(p.lat) + projection.lat_to_y(q.lat)) / 2;
  // Track b is hidden, so any hit can only come from track a.
  studies.hidden = {scene->bakedTracks()[1]->identity().value()};
  BakedTracksPickLayer layer(scene->bakedTracks(), hub, studies);
  // Pointer positions at most 3 pixels from the position on both axes hit; beyond, they miss.
  const int64_t ry = std::llround(Y);
  // Each case gives a pointer pixel and the expected number of picked objects. ceil(X - 3) and
  // floor(X + 3) stay within 3 pixels, while floor(X - 3) - 1 and ceil(Y + 3) + 1 land beyond 3 on
  // one axis. For example, with X = 100.4, ceil(97.4) = 98 is 2.4 away and floor(97.4) - 1 = 96 is
  // 4.4 away.
  const struct {
    int64_t x, y;
    size_t hits;
  } cases[] = {{std::llround(X), ry, 1},
               {int64_t(std::ceil(X - 3)), int64_t(std::ceil(Y - 3)), 1},
               {int64_t(std::floor(X + 3)), int64_t(std::floor(Y + 3)), 1},
               {int64_t(std::floor(X - 3)) - 1, ry, 0},
               {std::llround(X), int64_t(std::ceil(Y + 3)) + 1, 0}};
  for (const auto& c : cases) {
    DragStartPickState state;
    layer.pick(projection, c.x, c.y, state);
    EXPECT_EQ(state.objects.size(), c.hits) << c.x - X << "," << c.y - Y;
  }
  // "Complete Track" starts before the first fix, and a short track is still dragged.
  at(now, 0);
  DragStartPickState whole;
  layer.pick(projection, std::llround(X), ry, whole);
  EXPECT_EQ(whole.objects.size(), 1u);
}

TEST_F(PickingTest, ClosestPointsAndTheirTimes) {
  at(kT0 + 50 * 60000, 4);
  const BakedTrack& a = *scene->bakedTracks()[0];
  BakedTrackPickObject object(a, hub);
  const BakedPoint p = a.point(40), q = a.point(41);
  const double mx = (projection.lon_to_x(p.lon) + projection.lon_to_x(q.lon)) / 2;
  const double my = (projection.lat_to_y(p.lat) + projection.lat_to_y(q.lat)) / 2;
  double d2 = 0, px = 0, py = 0;
  int64_t t = 0;
  // The pointer sits at the pixel midpoint of fixes 40 and 41, so the expected squared distance is
  // below one pixel and the time about half a minute after fix 40, within two seconds.
  object.findClosestPoint(int64_t(std::llround(mx)), int64_t(std::llround(my)), projection, d2, t, px, py);
  EXPECT_LT(d2, 1.0);
  EXPECT_NEAR(double(t), double(kT0 + 40 * 60000 + 30000), 2000.0);

  // More than 20,000 points in the window: no point at all.
  QTemporaryDir big;
  ASSERT_TRUE(scenetest::writeGroupings(big.path(), {{"1", "A", "2", "", "c"}}));
  // 60000 one-minute fixes spread 30000 minutes either side of kT0. A 30-day window is 43200
  // minutes, so whether it ends at kT0 or is centred on it, it holds more than the 20000-point
  // limit.
  ASSERT_TRUE(scenetest::writeTrack(big.path(), "c", scenetest::line(kT0 - 30000LL * 60000, 60000)));
  PendrovaCloudStudy many(big.path().toStdString());
  hub.setStartTimeAndEndTime({kT0 - 30000LL * 60000, kT0 + 30000LL * 60000});
  hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(15);  // 30 days
  hub.set_current_time(nullptr, kT0);
  BakedTrackPickObject tooMany(*many.bakedTracks()[0], hub);
  tooMany.findClosestPoint(0, 0, projection, d2, t, px, py);
  // When there are too many points, d2 is left at the largest double and t at 0.
  EXPECT_EQ(d2, std::numeric_limits<double>::max());
  EXPECT_EQ(t, 0);
}

TEST_F(PickingTest, TheTrackWithMostFixesInTheRectangleWinsEarlierOnTies) {
  time_widget time{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  time.setStartTimeAndEndTime({kT0, kT0 + 99 * 60000});
  // This uses a separate time widget, so the time that the selection sets can be read back; no map
  // is passed.
  BakedTracksRectangleSelectionHandler handler(nullptr, scene->bakedTracks(), &time, studies);
  // Both tracks have fixes 10..19 inside: a tie, the first track wins.
  bounding_box both;
  // Fixes lie 1e-4 degrees of longitude apart from 10.0, so this spans fixes 10 to 19 of both
  // tracks, with latitudes 49.9 to 50.2 covering 50.0 and 50.1. The 1e-6 margin keeps the two end
  // fixes inside despite rounding.
  both.extend(10.0 + 10 * 1e-4 - 1e-6, 49.9);
  both.extend(10.0 + 19 * 1e-4 + 1e-6, 50.2);
  handler.select(both, MapSelectionPolicy{}, MapSelectionType{});
  ASSERT_EQ(studies.highlighted.size(), 1u);
  EXPECT_EQ(studies.highlighted[0], scene->bakedTracks()[0]->identity());
  // The current time moves to the earliest fix in the box, fix 10, ten minutes after kT0.
  EXPECT_EQ(time.get_current_time(), kT0 + 10 * 60000);
  // A rectangle without fixes changes nothing.
  bounding_box empty;
  empty.extend(-5, -5);
  empty.extend(-4, -4);
  handler.select(empty, MapSelectionPolicy{}, MapSelectionType{});
  EXPECT_EQ(studies.highlighted.size(), 1u);
  EXPECT_EQ(toISODate(1556712000000LL), "2019-05-01T12:00:00Z");
}

TEST_F(PickingTest, AShiftDragOnTheMapZoomsToTheWinningTrack) {
  maptest::MapHost host(400, 300);
  map_widget& map = *host.map;
  map.show();
  map.set_level(12);
  const mercator_projection p12 = map.getProjection();
  // Track a near the top right corner of the view; track b is far outside.
  const double midLon = 10.0 + 99 * 1e-4 / 2, midLat = 50.0 + 99 * 5e-5 / 2;
  // The centre is placed so that track a's midpoint is 150 px right of and 100 px above the centre
  // of the 400x300 view, at about (350, 50), inside the shift-drag from (320, 20) to (385, 80).
  map.setCenter(int64_t(p12.lon_to_x(midLon)) - 150, int64_t(p12.lat_to_y(midLat)) + 100);
  at(kT0, 0);
  BakedTracksRectangleSelectionHandler handler(&map, scene->bakedTracks(), &hub, studies);
  map.rectangleSelectionHandler = &handler;
  QSignalSpy levels(&map, &map_widget::level_changed);

  // A left press with Shift, two moves and a release make up the rectangle drag that reaches the
  // selection handler.
  QTest::mousePress(&map, Qt::LeftButton, Qt::ShiftModifier, QPoint(320, 20));
  maptest::sendMove(&map, QPoint(350, 50), Qt::LeftButton, Qt::ShiftModifier);
  maptest::sendMove(&map, QPoint(385, 80), Qt::LeftButton, Qt::ShiftModifier);
  QTest::mouseRelease(&map, Qt::LeftButton, Qt::ShiftModifier, QPoint(385, 80));
  // The zoom may arrive later through the event loop, so the test waits for level_changed only if
  // it has not fired yet.
  if (levels.isEmpty()) {
    ASSERT_TRUE(levels.wait(10000));
  }

  ASSERT_EQ(studies.highlighted.size(), 1u);
  EXPECT_EQ(studies.highlighted[0], scene->bakedTracks()[0]->identity());
  // All 100 fixes fit the view at level 15 at most; two levels out from there.
  EXPECT_EQ(map.getLevel(), 13);
  const mercator_projection p = map.getProjection();
  EXPECT_NEAR(double(map.getCenterX()), p.lon_to_x(midLon), 2.0);
  EXPECT_NEAR(double(map.getCenterY()), p.lat_to_y(midLat), 2.0);
  EXPECT_FALSE(map.mouseManager().active);
  // handler is destroyed before host, so the map must stop pointing at it first.
  map.rectangleSelectionHandler = nullptr;
}

}  // namespace
