// The main track layer painted into an image: whole tracks, the selection's faint and bold
// parts, the fading trail and per-point colours; the overlay is left clear after each paint.
#include "map/MapTrackDataSourceLayerPendrovaImpl.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>

#include "TrackLayerTestSupport.h"
#include "map/MapTrackDataSourceLayers.h"
#include "map/OptimizedDrawData.h"
#include "map/TrackPosition.h"
#include "map/WindPainter.h"

using namespace tracktest;

namespace {

constexpr int64_t kX0 = 1000;  // world pixel of the image's top-left corner
constexpr int64_t kY0 = 1000;

// A point at screen position (x, y).
Point at(int x, int y, long long t) { return {double(kX0 + x), double(kY0 + y), t}; }

class TrackLayer : public TrackFixture {
 protected:
  QImage paint(QColor background = Qt::white) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    layer.paint(painter, nullptr, source.projection(), kX0, kY0);
    painter.end();
    expectOverlayClear();
    return image;
  }

  void expectOverlayClear() {
    const QImage* overlay = layer.overlay();
    ASSERT_NE(overlay, nullptr);
    for (int y = 0; y < overlay->height(); ++y)
      for (int x = 0; x < overlay->width(); ++x) ASSERT_EQ(overlay->pixel(x, y), 0u) << x << "," << y;
    const WindPainter* wp = layer.overlayPainter();
    for (uint8_t flag : wp->blocks) ASSERT_EQ(flag, 0);
  }

  MapTrackDataSourceLayerPendrovaImpl layer{&source, &hub};
};

}  // namespace

TEST_F(TrackLayer, CompleteTrackDrawsEnabledTracksWholeOnePixelWideWithColouredDots) {
  source.add({"red", Qt::red, true, {at(10, 50, 0), at(110, 50, 1000)}, {}});
  source.add({"off", Qt::blue, false, {at(10, 70, 0), at(110, 70, 1000)}, {}});
  source.add({"dots", Qt::green, true, {at(30, 85, 0), at(80, 85, 1000)}, {Qt::blue, Qt::blue}});
  hub.set_current_time(nullptr, 0);  // full mode draws everything, whatever the time
  setTimeWindow(hub, std::numeric_limits<qint64>::max());

  const QImage image = paint();
  for (int x = 10; x <= 110; x += 10) EXPECT_EQ(image.pixelColor(x, 50), QColor(Qt::red)) << x;
  EXPECT_EQ(image.pixelColor(60, 49), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(60, 51), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(60, 70), QColor(Qt::white));  // disabled
  EXPECT_EQ(image.pixelColor(55, 85), QColor(Qt::green));
  // The dot blends the point colour at half alpha: over the line it becomes opaque blue,
  // beside the line half blue over white.
  EXPECT_EQ(image.pixelColor(30, 85), QColor(Qt::blue));
  const QColor beside = image.pixelColor(31, 87);
  EXPECT_EQ(beside.blue(), 255);
  EXPECT_NEAR(beside.red(), 128, 3);
  EXPECT_EQ(image.pixelColor(30, 90), QColor(Qt::white));  // radius 3

  // The next paint reuses the overlay and draws the same.
  EXPECT_EQ(paint(), image);
}

TEST_F(TrackLayer, SelectionDrawsTheTrackFaintAndTheSegmentsOfSelectedFixesBoldWithoutDots) {
  source.add({"red",
              Qt::red,
              true,
              {at(10, 50, 0), at(50, 50, 2000), at(90, 50, 4000), at(130, 50, 6000), at(170, 50, 8000)},
              {Qt::blue, Qt::blue, Qt::blue, Qt::blue, Qt::blue}});
  setTimeWindow(hub, std::numeric_limits<qint64>::max());
  hub.receive_time_selection_range(nullptr, {time_range{3000, 5000}});

  const QImage image = paint();
  // Alpha 63 single pixels away from the selected fix.
  for (int x : {30, 150}) {
    const QColor faint = image.pixelColor(x, 50);
    EXPECT_EQ(faint.red(), 255) << x;
    EXPECT_NEAR(faint.green(), 255 - 63, 2) << x;
    EXPECT_EQ(image.pixelColor(x, 49), QColor(Qt::white)) << x;
  }
  // Opaque plus-sign lines on both segments of the selected fix, and the fix itself.
  for (int x : {60, 90, 120}) {
    EXPECT_EQ(image.pixelColor(x, 50), QColor(Qt::red)) << x;
    EXPECT_EQ(image.pixelColor(x, 49), QColor(Qt::red)) << x;
    EXPECT_EQ(image.pixelColor(x, 51), QColor(Qt::red)) << x;
  }
  // No coloured dots in selection mode.
  EXPECT_EQ(image.pixelColor(91, 52), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(171, 52), QColor(Qt::white));
}

TEST_F(TrackLayer, TrailFadesInFromTheWindowStartToTheCurrentPosition) {
  // One hour window; the current time half way between the second and third fix.
  source.add({"red", Qt::red, true, {at(10, 50, 0), at(110, 50, 3600000), at(190, 50, 7200000)}, {}});
  setTimeWindow(hub, 3600000);
  hub.set_current_time(nullptr, 5400000);

  const QImage image = paint(Qt::transparent);
  // The window starts half way along the first segment (x 60) and ends half way along the
  // second (x 150).
  EXPECT_EQ(image.pixelColor(55, 50).alpha(), 0);
  EXPECT_EQ(image.pixelColor(156, 50).alpha(), 0);
  const int a70 = image.pixelColor(70, 50).alpha();
  const int a100 = image.pixelColor(100, 50).alpha();
  const int a140 = image.pixelColor(140, 50).alpha();
  EXPECT_LT(a70, a100);
  EXPECT_LT(a100, a140);
  EXPECT_NEAR(a70, 0.1 * 255, 4);
  EXPECT_NEAR(a140, 0.875 * 255, 4);
  EXPECT_NEAR(image.pixelColor(140, 49).alpha(), a140, 4);  // plus-sign pen
  EXPECT_EQ(image.pixelColor(140, 50).red(), 255);

  // After the last fix the trail ends there; before the first fix nothing is drawn.
  hub.set_current_time(nullptr, 7200000 + 600000);
  const QImage after = paint(Qt::transparent);
  EXPECT_GT(after.pixelColor(188, 50).alpha(), 180);
  EXPECT_EQ(after.pixelColor(192, 50).alpha(), 0);
  source.tracks[0].points = {at(10, 50, 4000000), at(110, 50, 5000000)};
  source.tokens[0] = MapTrackCacheToken::make();
  hub.set_current_time(nullptr, 3000000);
  const QImage before = paint(Qt::transparent);
  for (int x = 0; x < 200; ++x) ASSERT_EQ(before.pixelColor(x, 50).alpha(), 0) << x;
}

TEST_F(TrackLayer, WindowBetweenTwoFixesDrawsOneFadedLine) {
  source.add({"red", Qt::red, true, {at(10, 50, 0), at(190, 50, 36000000)}, {}});
  setTimeWindow(hub, 3600000);  // a tenth of the segment
  hub.setStartTimeAndEndTime(time_range{0, 36000000});
  hub.set_current_time(nullptr, 18000000);
  const QImage image = paint(Qt::transparent);
  // From x 82 (transparent) to x 100 (opaque).
  EXPECT_EQ(image.pixelColor(78, 50).alpha(), 0);
  EXPECT_GT(image.pixelColor(99, 50).alpha(), 230);
  EXPECT_LT(image.pixelColor(85, 50).alpha(), 60);
  EXPECT_EQ(image.pixelColor(103, 50).alpha(), 0);
}

TEST_F(TrackLayer, FixesWithEqualTimestampsGiveTheLaterFix) {
  source.add({"red", Qt::red, true, {at(0, 0, 0), at(10, 0, 1000), at(20, 4, 1000), at(60, 4, 61000)}, {}});
  OptimizedDrawData* d = get_optimized_draw_data(source.projection(), source, 0);
  double x = 0, y = 0;
  MapTrackDataSourceLayerPendrovaImpl::interpolate(kX0, kY0, d, 1, 1000, x, y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 4);
  // The drag-start pick looks where the position marker is drawn: on the first of the two.
  ASSERT_TRUE(trackPositionAt(*d, 1000, x, y));
  EXPECT_EQ(x, double(kX0 + 10));
  double mx = 0, my = 0;
  ASSERT_TRUE(positionAtTime(*d, 1000, mx, my));
  EXPECT_EQ(x, mx);
  EXPECT_EQ(y, my);

  // A trail whose window starts on the two fixes begins at the later one.
  setTimeWindow(hub, 60000);
  hub.set_current_time(nullptr, 61000);
  const QImage image = paint(Qt::transparent);
  EXPECT_GT(image.pixelColor(59, 4).alpha(), 200);
  EXPECT_EQ(image.pixelColor(15, 2).alpha(), 0);
}

TEST_F(TrackLayer, InactivePainterIsRefused) {
  QPainter painter;
  EXPECT_THROW(layer.paint(painter, nullptr, source.projection(), 0, 0), std::logic_error);
}

TEST(TrackLayerBarb, CalmIsASmallCircleAndFiftyKnotsAPennant) {
  const auto draw = [](double u, double v) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    MapTrackDataSourceLayerPendrovaImpl::drawBarb(&painter, 50, 50, u, v);
    painter.end();
    int dark = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) dark += image.pixelColor(x, y).lightness() < 128;
    return std::make_pair(image, dark);
  };
  const auto calm = draw(0, 0);
  EXPECT_GT(calm.second, 0);
  EXPECT_LT(calm.second, 20);
  // Direction atan2(u, v) = 0: the staff runs along the positive x axis.
  const auto fifteen = draw(0, 7.7);
  EXPECT_LT(fifteen.first.pixelColor(65, 50).lightness(), 128);
  const auto fifty = draw(0, 25.72);
  EXPECT_GT(fifty.second, fifteen.second);  // the filled pennant
}
