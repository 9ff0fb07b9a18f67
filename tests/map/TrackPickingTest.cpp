// Picking on tracks (double click, drag start, the closest point while dragging) and the
// rectangle selection that becomes the time hub's selection.
#include "map/MapTrackDataSourcePickLayer.h"

#include <gtest/gtest.h>

#include <limits>

#include "TrackLayerTestSupport.h"
#include "map/OptimizedDrawData.h"
#include "timeviews/TimeClient.h"

using namespace tracktest;

namespace {

class TrackPicking : public TrackFixture {
 protected:
  MapTrackDataSourcePickLayer pickLayer{&source, &hub};
};

}  // namespace

TEST_F(TrackPicking, DoubleClickReturnsTheSegmentsWithinThreePixels) {
  source.add({"A", Qt::red, true, {{100, 100, 1000}, {200, 100, 2000}}, {}});
  PickState on;
  pickLayer.pick(source.projection(), 100, 100, on);
  ASSERT_EQ(on.timestamps.size(), 1u);
  EXPECT_EQ(on.timestamps[0], 1000);
  EXPECT_NEAR(on.longitudes[0], source.projection().x_to_lon(100), 1e-12);
  EXPECT_NEAR(on.latitudes[0], source.projection().y_to_lat(100), 1e-12);
  EXPECT_EQ(on.groupingNames[0], "A");

  PickState between;
  pickLayer.pick(source.projection(), 150, 103, between);
  ASSERT_EQ(between.timestamps.size(), 1u);
  EXPECT_EQ(between.timestamps[0], 1500);

  PickState away;
  pickLayer.pick(source.projection(), 150, 104, away);
  EXPECT_TRUE(away.timestamps.empty());

  // Where two segments meet both answer; a disabled track never does.
  source.add({"B", Qt::blue, true, {{300, 300, 0}, {310, 300, 1000}, {310, 310, 2000}}, {}});
  source.add({"C", Qt::blue, false, {{310, 300, 0}, {320, 300, 1000}}, {}});
  PickState corner;
  pickLayer.pick(source.projection(), 310, 300, corner);
  ASSERT_EQ(corner.timestamps.size(), 2u);
  EXPECT_EQ(corner.timestamps[0], 1000);
  EXPECT_EQ(corner.timestamps[1], 1000);
  EXPECT_EQ(corner.groupingNames[1], "B");
}

TEST_F(TrackPicking, DragStartPicksTracksWhoseCurrentPositionIsUnderTheMouse) {
  source.add({"A", Qt::red, true, {{100, 100, 1000}, {200, 100, 2000}}, {}});
  source.add({"B", Qt::red, true, {{150, 100, 0}, {150, 200, 1400}}, {}});  // ended before 1500
  hub.set_current_time(nullptr, 1500);

  DragStartPickState here;
  pickLayer.pick(source.projection(), 152, 97, here);
  ASSERT_EQ(here.objects.size(), 1u);
  EXPECT_EQ(static_cast<PickObjectMapTrackDataSource*>(here.objects[0].get())->track(), 0);

  DragStartPickState off;
  pickLayer.pick(source.projection(), 154, 100, off);
  EXPECT_TRUE(off.objects.empty());
}

TEST_F(TrackPicking, ClosestPointIsFoundInALaterChunkWhoseBoxIsFartherThanAnEarlierBox) {
  // Chunk 0 (kept points 0..1000) runs along y = 500 and then down to (1500, 1500): its box
  // holds the mouse at (1000, 1000) but its segments stay about 500 pixels away. Chunk 1
  // comes back to within a few pixels of the mouse, and its box lies outside it.
  Track track{"A", Qt::red, true, {}, {}};
  for (int i = 0; i < 1000; ++i) track.points.push_back({double(500 + i), 500, i * 1000LL});
  track.points.push_back({1500, 1500, 1000000});
  track.points.push_back({1005, 1005, 2000000});
  source.add(track);
  const OptimizedDrawData* d = get_optimized_draw_data(source.projection(), source, 0);
  ASSERT_EQ(d->xs.size(), 1002u);
  ASSERT_EQ(d->chunkBoxes.size(), 2u);

  PickObjectMapTrackDataSource object(&source, 0);
  double distanceSquared = 0, px = 0, py = 0;
  int64_t t = 0;
  object.findClosestPoint(1000, 1000, source.projection(), distanceSquared, t, px, py);
  EXPECT_NEAR(distanceSquared, 50, 1e-9);
  EXPECT_EQ(t, 2000000);
  EXPECT_EQ(px, 1005);
  EXPECT_EQ(py, 1005);
}

TEST_F(TrackPicking, ClosestPointOnOneSegmentAndOnATrackWithoutSegment) {
  source.add({"A", Qt::red, true, {{100, 100, 0}, {200, 100, 10000}}, {}});
  source.add({"one", Qt::red, true, {{100, 100, 0}}, {}});
  double d2 = 0, px = 0, py = 0;
  int64_t t = 0;
  PickObjectMapTrackDataSource(&source, 0).findClosestPoint(130, 90, source.projection(), d2, t, px, py);
  EXPECT_EQ(d2, 100);
  EXPECT_EQ(t, 3000);
  EXPECT_EQ(px, 130);
  EXPECT_EQ(py, 100);
  PickObjectMapTrackDataSource(&source, 1).findClosestPoint(130, 90, source.projection(), d2, t, px, py);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(d2, std::numeric_limits<double>::max());
}

namespace {

// Fixes given in degrees for the selection, which reads the source's positions.
class RectangleSelection : public TrackPicking {
 protected:
  // A track whose fixes lie at the given longitudes (latitude 10) and times.
  void addTrack(const std::string& name, std::vector<std::pair<double, long long>> fixes) {
    Track track{name, Qt::red, true, {}, {}};
    for (const auto& [lon, t] : fixes)
      track.points.push_back({source.projection().lon_to_x(lon) - 0.5, source.projection().lat_to_y(10) - 0.5, t});
    source.add(track);
  }
  bounding_box box(double lon0, double lon1) {
    bounding_box b;
    b.xmin = lon0;
    b.xmax = lon1;
    b.ymin = 9;
    b.ymax = 11;
    return b;
  }

  TimeClient mapClient;
  MapTrackDataSourceRectangleSelectionHandler handler{&source, &hub, &mapClient};
};

}  // namespace

TEST_F(RectangleSelection, RunsEndAtTrackBoundaries) {
  addTrack("A", {{1, 1000}, {2, 2000}, {20, 3000}, {3, 4000}, {4, 5000}});
  addTrack("B", {{5, 6000}, {6, 7000}});
  std::vector<std::pair<TimeClient*, std::vector<time_range>>> sent;
  QObject::connect(&hub, &time_widget::send_time_selection_range,
                   [&](TimeClient* s, std::vector<time_range> r) { sent.emplace_back(s, r); });

  handler.select(box(0, 10), MapSelectionPolicy(1), MapSelectionType(0));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, &mapClient);
  // A's last fix and B's first fix are both inside, yet B starts its own run.
  const std::vector<time_range> runs{{1000, 2000}, {4000, 5000}, {6000, 7000}};
  EXPECT_EQ(sent[0].second, runs);
  EXPECT_EQ(hub.selection, runs);

  handler.select(box(0, 10), MapSelectionPolicy(0), MapSelectionType(0));
  EXPECT_EQ(hub.selection, (std::vector<time_range>{{999, 7001}}));

  // Other policies send nothing.
  handler.select(box(0, 10), MapSelectionPolicy(2), MapSelectionType(0));
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(RectangleSelection, EmptyRectangleSendsAnEmptySelection) {
  addTrack("A", {{1, 1000}, {2, 2000}});
  for (int policy : {0, 1}) {
    hub.receive_time_selection_range(nullptr, {time_range{1, 2}});
    handler.select(box(50, 60), MapSelectionPolicy(policy), MapSelectionType(0));
    EXPECT_TRUE(hub.selection.empty()) << policy;
  }
  // An inverted box holds nothing either.
  hub.receive_time_selection_range(nullptr, {time_range{1, 2}});
  handler.select(bounding_box(), MapSelectionPolicy(1), MapSelectionType(0));
  EXPECT_TRUE(hub.selection.empty());
}

TEST_F(RectangleSelection, AddingMergesWithTheStoredSelection) {
  addTrack("A", {{1, 1000}, {2, 2000}, {20, 3000}, {3, 4000}, {4, 5000}});
  hub.receive_time_selection_range(nullptr, {time_range{1500, 3000}});
  handler.select(box(0, 10), MapSelectionPolicy(1), MapSelectionType(1));
  EXPECT_EQ(hub.selection, (std::vector<time_range>{{1000, 3000}, {4000, 5000}}));
}
