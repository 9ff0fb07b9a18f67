// The map widget: levels and their limits, fitting and centring, and the paint loop painted
// into an image with recording fake layers.
#include <QSignalSpy>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MapWidgetSupport.h"
#include "app/settings.h"

using maptest::LogLayer;
using maptest::MapHost;
using maptest::RecordingTiledLayer;

namespace {

// Qt messages of a scope, so a test can count the warnings of a failing layer.
class MessageCapture {
 public:
  MessageCapture() {
    messages().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
      messages().push_back(m);
    });
  }
  ~MessageCapture() { qInstallMessageHandler(previous_); }
  static QStringList& messages() {
    static QStringList m;
    return m;
  }
  int count(const QString& part) const {
    int n = 0;
    for (const QString& m : messages())
      n += m.contains(part) ? 1 : 0;
    return n;
  }

 private:
  QtMessageHandler previous_;
};

TEST(MapWidgetLevels, ANewMapIsAtLevelOneOnTheMiddleOfTheWorld) {
  MapHost host;
  EXPECT_EQ(host.map->getLevel(), 1);
  EXPECT_EQ(host.map->getCenterX(), 256);
  EXPECT_EQ(host.map->getCenterY(), 256);
  EXPECT_EQ(host.map->getMaxLevel(), 20);
  EXPECT_TRUE(host.map->isLayerCategoryEnabled("heatmap"));
  EXPECT_TRUE(host.map->isLayerCategoryEnabled("tilecache"));
}

TEST(MapWidgetLevels, LevelRequestsAreClampedAtBothEnds) {
  MapHost host;
  map_widget& map = *host.map;
  QSignalSpy spy(&map, &map_widget::level_changed);

  map.set_level(25);  // beyond the deepest level
  EXPECT_EQ(map.getLevel(), 20);
  EXPECT_EQ(map.getCenterX(), int64_t(256) << 19);
  map.increase_level();  // at the limit: nothing, no signal
  map.set_level(-4);
  EXPECT_EQ(map.getLevel(), 0);
  EXPECT_EQ(map.getCenterX(), 128);
  map.decrease_level();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 20);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 0);

  map.center_to(99, 0.0, 0.0);
  EXPECT_EQ(map.getLevel(), 20);
  map.center_to(-1, 0.0, 0.0);
  EXPECT_EQ(map.getLevel(), 0);
}

TEST(MapWidgetLevels, ABaseLayerLimitsTheLevelAndTheSliderBeyondItIsClamped) {
  MapHost host;
  map_widget& map = *host.map;
  map.set_level(12);
  map.setCenter(int64_t(3) << 20, int64_t(5) << 20);
  QSignalSpy spy(&map, &map_widget::level_changed);
  RecordingTiledLayer base(8);
  map.setBaseLayer(base);
  EXPECT_EQ(map.getMaxLevel(), 8);
  EXPECT_EQ(map.getLevel(), 8);
  EXPECT_EQ(map.getCenterX(), int64_t(3) << 16);  // halved four times
  EXPECT_EQ(map.getCenterY(), int64_t(5) << 16);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 8);

  map.set_level(18);  // the form's slider goes further than this base layer
  EXPECT_EQ(map.getLevel(), 8);

  // An overlay deeper than the base layer raises the limit; its removal lowers it again.
  LogLayer overlay("o", nullptr);
  overlay.maxLevel = 11;
  map.addBaseLayerOverlay(&overlay);
  EXPECT_EQ(map.getMaxLevel(), 11);
  map.set_level(11);
  map.removeBaseLayerOverlay(&overlay);
  EXPECT_EQ(map.getLevel(), 8);

  // A base layer deeper than any int screen record allows is cut at level 22.
  RecordingTiledLayer deep(30);
  map.setBaseLayer(deep);
  EXPECT_EQ(map.getMaxLevel(), 22);
  map.setCenter(int64_t(1) << 15, int64_t(1) << 15);  // the middle of the world at level 8
  map.set_level(40);
  EXPECT_EQ(map.getLevel(), 22);
  const utils_screen s = map.get_screen();
  EXPECT_EQ(int64_t(s.xofs), map.getCenterX() - map.width() / 2);
}

TEST(MapWidgetView, FitToPicksTheDeepestFittingLevelAndIgnoresEmptyBoxes) {
  MapHost host(800, 600);
  map_widget& map = *host.map;
  QSignalSpy spy(&map, &map_widget::level_changed);

  map.fit_to(bounding_box{});  // empty
  EXPECT_EQ(map.getLevel(), 1);
  EXPECT_EQ(spy.count(), 0);

  bounding_box point{13.4, 52.5, 13.4, 52.5};
  map.fit_to(point);
  EXPECT_EQ(map.getLevel(), 20);
  mercator_projection p = map.getProjection();
  EXPECT_EQ(map.getCenterX(), int64_t(p.lon_to_x(13.4)));
  EXPECT_EQ(map.getCenterY(), int64_t(p.lat_to_y(52.5)));
  EXPECT_EQ(spy.count(), 1);

  // Germany (about 9 x 8 degrees) in 800 x 600 pixels: level 6 is the deepest that fits.
  bounding_box germany{5.9, 47.3, 15.0, 55.1};
  map.fit_to(germany);
  EXPECT_EQ(map.getLevel(), 6);
  p = map.getProjection();
  EXPECT_LE(p.lon_to_x(15.0) - p.lon_to_x(5.9), 800);
  EXPECT_LE(p.lat_to_y(47.3) - p.lat_to_y(55.1), 600);

  // The whole world fits no 100 x 100 widget.
  map.resize(100, 100);
  map.fit_to(bounding_box{-180, -85, 180, 85});
  EXPECT_EQ(map.getLevel(), 6);
}

TEST(MapWidgetView, ScreenAndWorldPixelsAgree) {
  MapHost host(400, 300);
  map_widget& map = *host.map;
  map.setCenter(1000, 700);
  int64_t x = 0, y = 0;
  map.screenToPixel(0, 0, x, y);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 550);
  const utils_screen s = map.get_screen();
  EXPECT_EQ(s.level, 1);
  EXPECT_EQ(s.xofs, 800);
  EXPECT_EQ(s.yofs, 550);
  EXPECT_EQ(s.xsize, 400);
  EXPECT_EQ(s.ysize, 300);

  map.set_level(0);
  map.setCenter(128, 128);
  map.resize(256, 256);
  const bounding_box b = map.getBoundsLonLat();
  EXPECT_DOUBLE_EQ(b.xmin, -180);
  EXPECT_NEAR(b.ymax, 85.0511, 1e-3);
}

TEST(MapWidgetView, OtherThreadsReadAConsistentScreen) {
  MapHost host(640, 480);
  map_widget& map = *host.map;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  // Every published screen of this test has xofs - yofs == (1000 - 320) - (840 - 240).
  map.setCenter(1000, 840);
  std::thread reader([&] {
    while (!stop) {
      const utils_screen s = map.get_screen();
      if (s.xsize != 640 || s.ysize != 480 || s.xofs - s.yofs != 80)
        ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 20000; ++i)
    map.setCenter(1000 + i, 840 + i);
  while (reads < 100)
    std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// ---------------------------------------------------------------------------------------
// Painting

TEST(MapWidgetPaint, TilesArePlacedForNegativeAndPositiveColumns) {
  MapHost host(600, 300);
  map_widget& map = *host.map;  // level 1: 2 x 2 tiles
  map.setCenter(100, 256);     // window x = -200: columns -1 .. 2
  RecordingTiledLayer base;
  map.setBaseLayer(base);
  map.setCenter(100, 256);
  const QImage image = host.paint();

  std::vector<std::tuple<int64_t, int64_t, int>> tiles;  // px, py, tile column of row 0
  for (const auto& c : base.calls)
    if (c.y == 0)
      tiles.emplace_back(c.px, c.py, c.x);
  // Window x = -200, y = 106; the last column reaches half a tile beyond the right edge.
  const std::vector<std::tuple<int64_t, int64_t, int>> expected{
      {-56, -106, 1}, {200, -106, 0}, {456, -106, 1}, {712, -106, 0}};
  EXPECT_EQ(tiles, expected);
  // Column -1 wraps to tile 1; its right edge is at widget column 199.
  EXPECT_EQ(image.pixelColor(10, 20), RecordingTiledLayer::columnColor(1));
  EXPECT_EQ(image.pixelColor(199, 20), RecordingTiledLayer::columnColor(1));
  EXPECT_EQ(image.pixelColor(200, 20), RecordingTiledLayer::columnColor(0));
  EXPECT_EQ(image.pixelColor(455, 200), RecordingTiledLayer::columnColor(0));
  EXPECT_EQ(image.pixelColor(456, 200), RecordingTiledLayer::columnColor(1));
  // Rows above the world are never asked for: the band above row 0 stays white.
  for (const auto& c : base.calls)
    EXPECT_TRUE(c.y >= 0 && c.y < 2);
}

TEST(MapWidgetPaint, ATiledBaseLayerBelowTheCurrentLevelLeavesTheBackground) {
  MapHost host(300, 200);
  RecordingTiledLayer base(20);
  host.map->setBaseLayer(base);
  host.map->set_level(5);
  RecordingTiledLayer shallow(3);
  host.map->addBaseLayerOverlay(&shallow);
  host.paint();
  EXPECT_FALSE(base.calls.empty());
  EXPECT_TRUE(shallow.calls.empty());
  host.map->removeBaseLayerOverlay(&shallow);
}

TEST(MapWidgetPaint, LayersArePaintedInOrderAndFilteredByCategory) {
  MapHost host(300, 200);
  map_widget& map = *host.map;
  std::vector<std::string> log;
  auto base = std::make_unique<LogLayer>("base", &log);
  map.setBaseLayer(*base);
  auto overlay = std::make_unique<BaseLayerOverlayLayerRef>(map, std::make_unique<LogLayer>("overlay", &log));
  auto first = make_layer_ref(map, std::make_unique<LogLayer>("first", &log));
  auto heat = make_layer_ref(map, std::make_unique<LogLayer>("heat", &log, "heatmap"));
  auto other = make_layer_ref(map, std::make_unique<LogLayer>("other", &log, "experimental"));
  auto bottom = make_layer_ref_bottom(map, std::make_unique<LogLayer>("bottom", &log));

  host.paint();
  EXPECT_EQ(log, (std::vector<std::string>{"base", "overlay", "bottom", "first", "heat"}));

  map.toggleLayerCategory("heatmap");
  map.toggleLayerCategory("experimental");
  log.clear();
  host.paint();
  EXPECT_EQ(log, (std::vector<std::string>{"base", "overlay", "bottom", "first", "other"}));

  // Every layer sees the world pixel of the widget's top-left corner (a base layer without a
  // level of its own keeps the map at level 0).
  auto* probe = static_cast<LogLayer*>(static_cast<LayerRef*>(first.get())->get());
  ASSERT_FALSE(probe->origins.empty());
  EXPECT_EQ(probe->origins.back(), (std::pair<int64_t, int64_t>(128 - 150, 128 - 100)));
  EXPECT_EQ(probe->windows.back(), QRect(0, 0, 300, 200));
  overlay.reset();
}

TEST(MapWidgetPaint, AThrowingLayerIsSkippedAndReportedOnce) {
  MapHost host(200, 200);
  map_widget& map = *host.map;
  std::vector<std::string> log;
  auto broken = std::make_unique<LogLayer>("broken", &log);
  broken->throws = true;
  auto brokenRef = make_layer_ref(map, std::move(broken));
  auto after = std::make_unique<LogLayer>("after", &log);
  after->fill = QColor(0, 255, 0, 128);
  auto afterRef = make_layer_ref(map, std::move(after));

  MessageCapture capture;
  QImage image;
  for (int i = 0; i < 3; ++i)
    image = host.paint();
  EXPECT_EQ(log, (std::vector<std::string>{"broken", "after", "broken", "after", "broken", "after"}));
  EXPECT_EQ(capture.count("failed to paint"), 1);
  // The layer after it painted, and the map's own parts (the logo) still came.
  EXPECT_EQ(qGreen(image.pixel(5, 100)), 255);

  // Put on again, the same layer is reported again.
  brokenRef.reset();
  auto again = std::make_unique<LogLayer>("again", &log);
  again->throws = true;
  brokenRef = make_layer_ref(map, std::move(again));
  host.paint();
  host.paint();
  EXPECT_EQ(capture.count("failed to paint"), 2);
}

TEST(MapWidgetPaint, WidgetsBeyondTheRasteriserLimitPaintLayersInEqualPieces) {
  MapHost host(4101, 300);
  map_widget& map = *host.map;
  std::vector<std::string> log;
  auto track = std::make_unique<LogLayer>("track", &log);
  track->fill = Qt::darkCyan;
  LogLayer* probe = track.get();
  auto ref = make_layer_ref(map, std::move(track));
  const QImage image = host.paint();

  ASSERT_EQ(probe->windows.size(), 2u);
  for (const QRect& w : probe->windows)
    EXPECT_EQ(w, QRect(0, 0, 2051, 300));  // the same size for every piece
  const tiled_window win = map.getTiledWindow();
  EXPECT_EQ(probe->origins[0], std::make_pair(win.x, win.y));
  EXPECT_EQ(probe->origins[1], std::make_pair(win.x + 2051, win.y));
  // The pieces cover the widget.
  for (QPoint p : {QPoint(0, 0), QPoint(2050, 299), QPoint(2051, 0), QPoint(4100, 150)})
    EXPECT_EQ(image.pixelColor(p), QColor(Qt::darkCyan)) << p.x() << "," << p.y();
}

TEST(MapWidgetPaint, ScaleBarFollowsTheTableOfLengths) {
  MapHost host(400, 300);
  map_widget& map = *host.map;
  // Level 1, the bar's row (height - 25) on the equator: 50 pixels span about 3909 km.
  map.setCenter(256, 256 - 125);
  QString label;
  int end = 0;
  ASSERT_TRUE(map.scaleBar(275, label, end));
  EXPECT_EQ(label, "5000km");
  EXPECT_EQ(end, 138);
  const QImage image = host.paint();
  EXPECT_EQ(image.pixelColor(100, 275), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(138, 272), QColor(255, 0, 0));  // end tick
  EXPECT_NE(image.pixelColor(139, 275), QColor(255, 0, 0));

  // At level 0, 50 pixels at the equator span about 7827 km: a 10000 km bar of 63 pixels.
  map.set_level(0);
  map.setCenter(128, 128 - 125);
  ASSERT_TRUE(map.scaleBar(275, label, end));
  EXPECT_EQ(label, "10000km");
  EXPECT_EQ(end, 138);

  // Deep down, 50 pixels span some 30 m: "50m", the bar ends before 50 m.
  map.center_to(18, 13.4, 0.0);
  map.setCenter(map.getCenterX(), map.getCenterY() - 125);
  ASSERT_TRUE(map.scaleBar(275, label, end));
  EXPECT_EQ(label, "50m");
  EXPECT_EQ(end - 75, 83);
}

TEST(MapWidgetPaint, TheSelectionRectangleAndAMissingWatermarkPaint) {
  MapHost host(300, 200);
  map_widget& map = *host.map;
  settings().setValue(QStringLiteral("visuals/map-custom-logo"), QStringLiteral("/nonexistent/logo.png"));
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  map.screenToPixel(10, 10, x0, y0);
  map.screenToPixel(110, 60, x1, y1);
  map.dragOverlay = {1, x0, x1, y0, y1, QString()};
  const QImage image = host.paint();
  EXPECT_EQ(image.pixelColor(60, 10), QColor(150, 150, 150));
  EXPECT_EQ(image.pixelColor(110, 30), QColor(150, 150, 150));
  EXPECT_EQ(image.pixelColor(60, 30), QColor(Qt::white));
  // The logo sits in the bottom-right corner.
  int drawn = 0;
  for (int y = 200 - 15 - 32; y < 200 - 15; ++y)
    for (int x = 300 - 15 - 132; x < 300 - 15; ++x)
      drawn += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
  EXPECT_GT(drawn, 300);
  settings().remove(QStringLiteral("visuals/map-custom-logo"));
}

TEST(MapWidgetPaint, AShownMapPaintsWithoutBaseLayerOrNetwork) {
  MapHost host(320, 240);
  host.map->show();
  const QImage shot = host.map->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
}

}  // namespace
