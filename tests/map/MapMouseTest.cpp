// The map's mouse behaviour with real events on a shown widget: panning, following a picked
// track, the selection rectangle, the location menu, hover information, the time shuttle,
// the double-click pick and the wheel zoom around the cursor.
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

#include "MapWidgetSupport.h"
#include "map/map_widget_handlers.h"
#include "ozkwidgets/mouse_manager.h"

using maptest::MapHost;
using maptest::sendMove;
using maptest::sendWheel;

namespace {

// Records each call to the selection handler so the tests can check its box, policy and type in
// call order.
class RecordingSelection : public IRectangleSelectionHandler {
 public:
  void select(bounding_box const& box, MapSelectionPolicy policy, MapSelectionType type) override {
    boxes.push_back(box);
    policies.push_back(int(policy));
    types.push_back(int(type));
  }
  std::vector<bounding_box> boxes;
  std::vector<int> policies;
  std::vector<int> types;
};

// A track along one row of world pixels: its point nearest to (x, y) is (x, row), at the
// time x * 1000.
class RowTrack : public IPickObject {
 public:
  explicit RowTrack(int64_t row) : row_(row) {}
  // The squared distance is only the vertical offset from the row. The returned time grows with x,
  // so a followed drag reports a time of x * 1000.
  void findClosestPoint(int64_t x, int64_t y, mercator_projection const&, double& d2, int64_t& t, double& px,
                        double& py) override {
    px = double(x);
    py = double(row_);
    d2 = double(y - row_) * double(y - row_);
    t = x * 1000;
  }

 private:
  int64_t row_;
};

// Picks within 5 world pixels of one point.
class PointPickLayer : public PickLayer {
 public:
  PointPickLayer(int64_t x, int64_t y) : x_(x), y_(y) {}
  // Matches inside a square of plus or minus 5 pixels around the point, not a circle, and adds
  // exactly one pick entry with a fixed timestamp.
  void pick(mercator_projection const&, int64_t x, int64_t y, PickState& s) override {
    if (std::abs(x - x_) > 5 || std::abs(y - y_) > 5)
      return;
    s.timestamps.push_back(1700000000000);
    s.longitudes.push_back(0);
    s.latitudes.push_back(0);
    s.groupingNames.push_back("Leroy");
  }
  // A drag that starts near the point receives a RowTrack lying on the point's own row.
  void pick(mercator_projection const&, int64_t x, int64_t y, DragStartPickState& s) override {
    if (std::abs(x - x_) <= 5 && std::abs(y - y_) <= 5)
      s.objects.push_back(std::make_unique<RowTrack>(y_));
  }

 private:
  int64_t x_, y_;
};

class InfoOverlay : public layer, public ILonLatInfo {
 public:
  void paint(QPainter&, QImage*, mercator_projection const&, int64_t, int64_t) override {}
  // Each coordinate is rounded to the nearest integer, so the expected label text can be rebuilt
  // from the same lon/lat.
  std::string getInfoForLonLat(double lon, double lat) override {
    return "pixel at " + std::to_string(int(std::lround(lon))) + "," + std::to_string(int(std::lround(lat)));
  }
};

class RecordingShuttle : public ITimeShuttle {
 public:
  void setShuttleValue(qint64 v) override { values.push_back(v); }
  std::vector<qint64> values;
};

// The widget is 400x300 and set to level 4, where the world is 4096 pixels wide, so centre
// 2048,2048 is the middle of the world.
class MapMouseTest : public ::testing::Test {
 protected:
  MapMouseTest() : host(400, 300), map(*host.map) {
    map.show();
    map.set_level(4);
    map.setCenter(2048, 2048);
  }
  // Sends a midway move before the final one, because the first move of a drag only starts it and
  // later moves carry it on.
  void drag(Qt::MouseButton b, Qt::KeyboardModifiers mods, QPoint from, QPoint to) {
    QTest::mousePress(&map, b, mods, from);
    sendMove(&map, (from + to) / 2, b, mods);
    sendMove(&map, to, b, mods);
    QTest::mouseRelease(&map, b, mods, to);
  }
  MapHost host;
  map_widget& map;
};

TEST_F(MapMouseTest, ALeftDragPansTheMapWithTheMouse) {
  drag(Qt::LeftButton, Qt::NoModifier, QPoint(100, 100), QPoint(150, 80));
  // The mouse moved 50 pixels right and 20 pixels up, so the centre moves the opposite way by the
  // same amounts.
  EXPECT_EQ(map.getCenterX(), 2048 - 50);
  EXPECT_EQ(map.getCenterY(), 2048 + 20);
  EXPECT_FALSE(map.mouseManager().active);
  // With Control alone nothing matches: nothing moves.
  drag(Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100), QPoint(150, 80));
  EXPECT_EQ(map.getCenterX(), 2048 - 50);
}

TEST_F(MapMouseTest, ALeftDragOnATrackFollowsItInTime) {
  int64_t wx = 0, wy = 0;
  map.screenToPixel(100, 100, wx, wy);
  auto pick = make_ref<PickLayer>(map, std::make_unique<PointPickLayer>(wx, wy));
  QSignalSpy times(&map, &map_widget::send_time);

  // The press lands exactly on the pick point, so the drag-start pick returns a RowTrack on row
  // wy.
  QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  sendMove(&map, QPoint(160, 130), Qt::LeftButton);
  sendMove(&map, QPoint(200, 140), Qt::LeftButton);
  EXPECT_EQ(map.getCenterX(), 2048);  // following, not panning
  ASSERT_EQ(times.count(), 1);        // the first move starts, the second follows
  // At screen x 200 the cursor is 100 world pixels right of the start, so the time is (wx + 100) *
  // 1000.
  EXPECT_EQ(times.at(0).at(0).toLongLong(), (wx + 100) * 1000);
  EXPECT_EQ(map.dragOverlay.mode, 3);
  EXPECT_EQ(map.dragOverlay.x1, wx + 100);
  // The overlay snaps to the track's row even though the cursor is 40 pixels lower.
  EXPECT_EQ(map.dragOverlay.y1, wy);
  EXPECT_TRUE(map.dragOverlay.label.endsWith("km"));
  QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(200, 140));
  EXPECT_EQ(map.dragOverlay.mode, 0);
}

TEST_F(MapMouseTest, AShiftDragSelectsARectangleAndDrawsItMeanwhile) {
  RecordingSelection selection;
  // Without a handler the rectangle is still drawn and removed.
  QTest::mousePress(&map, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  sendMove(&map, QPoint(50, 40), Qt::LeftButton, Qt::ShiftModifier);
  sendMove(&map, QPoint(110, 60), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(map.dragOverlay.mode, 1);
  const QImage during = host.paint();
  // Both pixels lie on the drawn rectangle between (10,10) and (110,60): one on its top edge and
  // one on its right edge.
  EXPECT_EQ(during.pixelColor(60, 10), QColor(150, 150, 150));
  EXPECT_EQ(during.pixelColor(110, 30), QColor(150, 150, 150));
  QTest::mouseRelease(&map, Qt::LeftButton, Qt::ShiftModifier, QPoint(110, 60));
  EXPECT_EQ(map.dragOverlay.mode, 0);
  EXPECT_EQ(map.getCenterX(), 2048);

  map.rectangleSelectionHandler = &selection;
  // This drag runs backwards, from bottom-right to top-left. The box must still come out ordered,
  // with the top screen edge giving ymax because screen y grows downward.
  drag(Qt::LeftButton, Qt::ShiftModifier, QPoint(110, 60), QPoint(10, 10));
  drag(Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 10), QPoint(110, 60));
  ASSERT_EQ(selection.boxes.size(), 2u);
  // Shift alone gives type 0 and Shift plus Control gives type 1. Both give policy 1.
  EXPECT_EQ(selection.types, (std::vector<int>{0, 1}));
  EXPECT_EQ(selection.policies, (std::vector<int>{1, 1}));
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  map.screenToLonLat(10, 10, lon0, lat0);
  map.screenToLonLat(110, 60, lon1, lat1);
  for (const bounding_box& b : selection.boxes) {
    EXPECT_DOUBLE_EQ(b.xmin, lon0);
    EXPECT_DOUBLE_EQ(b.xmax, lon1);
    EXPECT_DOUBLE_EQ(b.ymin, lat1);
    EXPECT_DOUBLE_EQ(b.ymax, lat0);
  }
  // The handler is a local of this test and the map outlives it, so the pointer is cleared before
  // the local goes away.
  map.rectangleSelectionHandler = nullptr;
}

TEST_F(MapMouseTest, ADoubleClickSendsTheTimeOfThePickedPoint) {
  int64_t wx = 0, wy = 0;
  map.screenToPixel(200, 150, wx, wy);
  auto pick = make_ref<PickLayer>(map, std::make_unique<PointPickLayer>(wx, wy));
  QSignalSpy times(&map, &map_widget::send_time);
  // This point is 100 pixels right of the pick point, well outside the 5-pixel square, so no time
  // is sent.
  QTest::mouseDClick(&map, Qt::LeftButton, Qt::NoModifier, QPoint(300, 150));  // nothing there
  EXPECT_EQ(times.count(), 0);
  // This point is 2 pixels off on each axis, inside the square, so the picked entry's timestamp is
  // sent.
  QTest::mouseDClick(&map, Qt::LeftButton, Qt::NoModifier, QPoint(202, 148));
  ASSERT_EQ(times.count(), 1);
  EXPECT_EQ(times.at(0).at(0).toLongLong(), 1700000000000);
  EXPECT_EQ(map.getCenterX(), 2048);
}

TEST_F(MapMouseTest, TheWheelZoomsAroundTheCursorAndStopsAtBothEnds) {
  QSignalSpy levels(&map, &map_widget::level_changed);
  const QPoint cursor(300, 60);
  int64_t wx = 0, wy = 0;
  map.screenToPixel(cursor.x(), cursor.y(), wx, wy);

  sendWheel(&map, cursor, true);
  EXPECT_EQ(map.getLevel(), 5);
  int64_t x = 0, y = 0;
  map.screenToPixel(cursor.x(), cursor.y(), x, y);
  // Zooming one level in doubles every world coordinate. Getting exactly 2 * wx shows that the
  // point under the cursor stays fixed.
  EXPECT_EQ(x, 2 * wx);  // the same world point, one level deeper
  EXPECT_EQ(y, 2 * wy);

  sendWheel(&map, cursor, false);
  EXPECT_EQ(map.getLevel(), 4);
  map.screenToPixel(cursor.x(), cursor.y(), x, y);
  EXPECT_EQ(x, wx);
  EXPECT_EQ(y, wy);

  map.set_level(20);
  levels.clear();
  sendWheel(&map, cursor, true);
  EXPECT_EQ(map.getLevel(), 20);
  // At the deepest level the zoom-in is refused, but level_changed is still emitted once with the
  // unchanged level.
  ASSERT_EQ(levels.count(), 1);  // announced even when unchanged
  EXPECT_EQ(levels.at(0).at(0).toInt(), 20);

  map.set_level(0);
  sendWheel(&map, cursor, false);
  EXPECT_EQ(map.getLevel(), 0);
  // At level 0 the world is 256 pixels wide, so 128 is its middle.
  EXPECT_EQ(map.getCenterX(), 128);
}

TEST_F(MapMouseTest, ARightClickOffersTheLocationAndCopiesIt) {
  double lon = 0, lat = 0;
  map.screenToLonLat(120, 90, lon, lat);
  // The menu text and the clipboard both use six significant digits for each coordinate.
  const QString expected = QString::number(lon, 'g', 6) + "," + QString::number(lat, 'g', 6);
  QString title, text;
  // The zero-delay timer fires while the popup is open. It reads the menu, triggers its first
  // action to copy the location, and closes the menu so the click can return.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    title = menu->title();
    text = menu->actions().value(0)->text();
    menu->actions().value(0)->trigger();
    menu->close();
  });
  QTest::mouseClick(&map, Qt::RightButton, Qt::NoModifier, QPoint(120, 90));
  EXPECT_EQ(title, "Location info");
  EXPECT_EQ(text, "Copy [lon,lat] " + expected);
  EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(MapMouseTest, ARightDragDrivesTheTimeShuttleAndOpensNoMenu) {
  RecordingShuttle shuttle;
  map.installDragHandler(std::make_unique<map_widget_right_button_drag_handler>(&shuttle));
  bool menuShown = false;
  // A right drag must not leave a context menu behind. The timer closes one if it appears so the
  // test cannot hang.
  QTimer::singleShot(0, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      menuShown = true;
      popup->close();
    }
  });
  QTest::mousePress(&map, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  sendMove(&map, QPoint(110, 100), Qt::RightButton);  // starts
  // The shuttle value depends on the horizontal offset from the press point, not from the previous
  // move. Here x 110 is 10 pixels right of the press, which gives 1584.
  sendMove(&map, QPoint(110, 100), Qt::RightButton);  // 10 px to the right
  // x 90 is 10 pixels left of the press, which gives -1584. The 20-pixel vertical offset has no
  // effect, and release sends 0.
  sendMove(&map, QPoint(90, 120), Qt::RightButton);   // 10 px to the left
  QTest::mouseRelease(&map, Qt::RightButton, Qt::NoModifier, QPoint(90, 120));
  // Lets the pending timer run after the release so that menuShown reflects any popup.
  QCoreApplication::processEvents();
  EXPECT_EQ(shuttle.values, (std::vector<qint64>{1584, -1584, 0}));
  EXPECT_FALSE(menuShown);
  EXPECT_EQ(map.getCenterX(), 2048);
}

TEST_F(MapMouseTest, HoverShowsTheInfoOfAGeoReferencedOverlay) {
  QLabel label;
  map.setInfoLabel(&label);
  InfoOverlay overlay;
  map.addBaseLayerOverlay(&overlay);
  // A move with no button held asks the overlay about the lon/lat under the cursor and shows its
  // answer in the label.
  sendMove(&map, QPoint(200, 150), Qt::NoButton);
  double lon = 0, lat = 0;
  map.screenToLonLat(200, 150, lon, lat);
  EXPECT_EQ(label.text().toStdString(), overlay.getInfoForLonLat(lon, lat));
  // With a modifier held, hover does nothing.
  label.clear();
  sendMove(&map, QPoint(20, 15), Qt::NoButton, Qt::ShiftModifier);
  EXPECT_TRUE(label.text().isEmpty());
  // The overlay is a local, so it is detached before it goes out of scope.
  map.removeBaseLayerOverlay(&overlay);
}

// Two elevation tiles side by side: the label shows the tile under the cursor, whichever was
// added last, and is emptied where neither has a value and after both are gone.
TEST_F(MapMouseTest, HoverShowsTheLayerWithAValueUnderTheCursor) {
  class Tile : public InfoOverlay {
   public:
    Tile(bool west, std::string name) : west_(west), name_(std::move(name)) {}
    std::string getInfoForLonLat(double lon, double) override {
      // Answers only west of lon -1 or east of lon 1 and returns an empty string in between.
      return (west_ ? lon < -1 : lon > 1) ? name_ : std::string();
    }

   private:
    bool west_;
    std::string name_;
  };
  QLabel label;
  map.setInfoLabel(&label);
  Tile west(true, "west"), east(false, "east");
  map.addBaseLayerOverlay(&west);
  map.addBaseLayerOverlay(&east);
  double lon = 0, lat = 0;
  map.screenToLonLat(100, 150, lon, lat);
  // Makes sure that screen x 100 really falls on the west tile at this zoom, so the hover checks
  // test what they claim.
  ASSERT_LT(lon, -1);
  sendMove(&map, QPoint(100, 150), Qt::NoButton);
  EXPECT_EQ(label.text(), "west");
  sendMove(&map, QPoint(300, 150), Qt::NoButton);
  EXPECT_EQ(label.text(), "east");
  sendMove(&map, QPoint(200, 150), Qt::NoButton);  // between the tiles
  // The centre of the widget is lon 0, where neither tile answers, so the label is cleared instead
  // of keeping "east".
  EXPECT_EQ(label.text(), "");
  sendMove(&map, QPoint(300, 150), Qt::NoButton);
  map.removeBaseLayerOverlay(&west);
  map.removeBaseLayerOverlay(&east);
  // After both overlays are removed, no layer answers the hover at all, so the label is cleared.
  sendMove(&map, QPoint(301, 150), Qt::NoButton);
  EXPECT_EQ(label.text(), "");
}

TEST_F(MapMouseTest, FitAndCentreWaitForTheEndOfAMouseCycle) {
  QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // While a button is held, fit_to and center_to leave both the level and the centre unchanged.
  map.fit_to(bounding_box{1, 1, 1, 1});
  map.center_to(10.0, 10.0);
  EXPECT_EQ(map.getLevel(), 4);
  EXPECT_EQ(map.getCenterX(), 2048);
  QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  map.fit_to(bounding_box{1, 1, 1, 1});
  // Fitting a single-point box after the release zooms to the deepest level, 20.
  EXPECT_EQ(map.getLevel(), 20);
}

}  // namespace
