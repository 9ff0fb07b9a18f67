// The track layer's paint compared pixel for pixel with the plain road: every segment and every
// dot drawn one by one, in track order, with the rasteriser's own primitives. Dense random walks
// that cross each other, revisit their pixels and run over the image border are drawn plain,
// coloured (colours kept with the draw data and read point by point, several dot sizes), under
// selections and as trails; each frame must come out exactly as the plain road draws it.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "TrackLayerTestSupport.h"
#include "map/MapTrackDataSourceLayerPendrovaImpl.h"
#include "map/OptimizedDrawData.h"
#include "map/WindPainter.h"

using namespace tracktest;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int64_t kX0 = 5000;
constexpr int64_t kY0 = 7000;

// The test source, with a chosen dot size and the colours optionally handed out with the
// track's data, as the study source does.
class WalkSource : public TrackSource {
 public:
  float dotSize = 7.f;
  bool colorsWithData = false;
  float getTrackPointSizeColored(int) const override { return dotSize; }
  bool getTrackPointColors(int i, int first, int count, uint32_t* argb) const override {
    if (!colorsWithData || !isTrackPointColorEnabled(i)) return false;
    for (int k = 0; k < count; ++k) argb[k] = getTrackPointColor(i, first + k).rgba() | 0xFF000000u;
    return true;
  }
};

// A random walk of one to three pixels a step (many steps stay on a pixel or return to one),
// starting at screen (sx, sy), one fix a second from t0; a few jumps leave the image and come
// back, so segments are clipped on every side.
Track walk(const std::string& name, QColor colour, unsigned seed, int sx, int sy, int n, bool coloured) {
  std::mt19937 rng(seed);
  Track t{name, colour, true, {}, {}};
  int x = sx, y = sy;
  for (int k = 0; k < n; ++k) {
    const unsigned r = rng();
    if (r % 997 == 0) {
      x += int(rng() % 801) - 400;
      y += int(rng() % 601) - 300;
    } else {
      x += int(r % 7) - 3;
      y += int((r / 7) % 7) - 3;
    }
    // Pulled back towards the image so the walk stays mostly in view.
    x += x < -20 ? 2 : x > kWidth + 20 ? -2 : 0;
    y += y < -20 ? 2 : y > kHeight + 20 ? -2 : 0;
    t.points.push_back({double(kX0 + x), double(kY0 + y), 1000LL * k});
    if (coloured) t.pointColours.push_back(QColor::fromHsv(int((rng() % 36) * 10), 255, 200 + int(rng() % 56)));
  }
  return t;
}

// The plain road: the layer's steps for one paint, every segment and point on its own.
QImage plainRoad(const WalkSource& source, QImage frame, const std::vector<time_range>& selection, bool full,
                 int64_t start, int64_t end) {
  QImage overlay(frame.width(), frame.height(), QImage::Format_ARGB32);
  overlay.fill(0u);
  WindPainter wp(overlay);
  const mercator_projection p = source.projection();
  for (int i = 0; i < source.getNumTracks(); ++i) {
    if (!source.isTrackEnabled(i)) continue;
    const OptimizedDrawData d(p, source, i);
    const int m = int(d.xs.size());
    const auto sx = [&](int k) { return int(d.xs[size_t(k)] - kX0); };
    const auto sy = [&](int k) { return int(d.ys[size_t(k)] - kY0); };
    const uint32_t c = source.getTrackColor(i).rgba() | 0xFF000000u;
    wp.color = c;
    if (!selection.empty()) {
      wp.size = 1;
      for (int k = 1; k < m; ++k) drawClippedAlphaLine(wp, sx(k - 1), sy(k - 1), 0.25f, sx(k), sy(k), 0.25f);
      std::vector<char> selected(size_t(m), 0);
      for (int k = 0; k < m; ++k)
        for (const time_range& r : selection)
          if (r.min <= d.timestamps[size_t(k)] && d.timestamps[size_t(k)] <= r.max) selected[size_t(k)] = 1;
      wp.size = 2;
      for (int k = 1; k < m; ++k)
        if (selected[size_t(k - 1)] || selected[size_t(k)]) wp.draw_clipped_line(sx(k - 1), sy(k - 1), sx(k), sy(k));
      for (int k = 0; k < m; ++k)
        if (selected[size_t(k)] && wp.contains(sx(k), sy(k))) wp.draw_point(sx(k), sy(k));
      continue;
    }
    if (full) {
      wp.size = 1;
      for (int k = 1; k < m; ++k) wp.draw_clipped_line(sx(k - 1), sy(k - 1), sx(k), sy(k));
    } else {
      wp.size = 2;
      PaintPath path(&wp);
      const auto fade = [&](int64_t t) { return float((double(t) - double(start)) / (double(end) - double(start))); };
      const auto at = [&](int k, int64_t t, float alpha) {
        double x = 0, y = 0;
        MapTrackDataSourceLayerPendrovaImpl::interpolate(kX0, kY0, const_cast<OptimizedDrawData*>(&d), k, t, x, y);
        path.add(int(x), int(y), alpha);
      };
      bool ended = false;
      for (int k = 0; k + 1 < m && !ended; ++k) {
        const int64_t t = d.timestamps[size_t(k)];
        const int64_t t2 = d.timestamps[size_t(k + 1)];
        if (t <= start && t2 >= start) {
          at(k, start, 0.f);
          if (t2 >= end) at(k, end, 1.f), ended = true;
        } else if (start < t && t <= end && t2 >= end) {
          path.add(sx(k), sy(k), fade(t));
          at(k, end, 1.f);
          ended = true;
        } else if (start < t && t < end && t2 < end) {
          path.add(sx(k), sy(k), fade(t));
        }
      }
      const int64_t last = m > 0 ? d.timestamps[size_t(m - 1)] : 0;
      if (!ended && m > 0 && last > start && last <= end) path.add(sx(m - 1), sy(m - 1), fade(last));
    }
    if (!source.isTrackPointColorEnabled(i)) continue;
    wp.size = int(source.getTrackPointSizeColored(i));
    for (int k = 0; k < m; ++k) {
      if (d.timestamps[size_t(k)] < start || d.timestamps[size_t(k)] > end) continue;
      if (!wp.contains(sx(k), sy(k))) continue;
      wp.color = source.getTrackPointColor(i, d.indices[size_t(k)]).rgba() | 0xFF000000u;
      wp.draw_point(sx(k), sy(k));
    }
  }
  QPainter painter(&frame);
  for (int bx = 0; bx < (wp.width + 63) / 64; ++bx)
    for (int by = 0; by < (wp.height + 63) / 64; ++by)
      if (wp.blocks[bx * 64 + by]) {
        const int px = std::min(64 * bx, wp.width);
        const int py = std::min(64 * by, wp.height);
        painter.drawImage(QPoint(px, py), overlay, QRect(px, py, 64, 64));
      }
  return frame;
}

class TrackLayerRoad : public TrackFixture {
 protected:
  void SetUp() override {
    TrackFixture::SetUp();
    hub.setStartTimeAndEndTime(time_range{0, 40000000});
    background = QImage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) background.setPixel(x, y, qRgb(200 + x % 50, 220, 150 + y % 100));
  }

  void addWalks(bool coloured) {
    // Tracks cross each other, the last one plain among coloured ones.
    source.add(walk("a", Qt::red, 11, 100, 100, 12000, coloured));
    source.add(walk("b", QColor(20, 120, 250), 12, 160, 90, 12000, coloured));
    source.add(walk("c", QColor(30, 160, 60), 13, 2, 2, 6000, coloured));
    source.add(walk("d", QColor(250, 200, 0), 14, 318, 198, 6000, false));
    Track off = walk("off", Qt::black, 15, 150, 100, 3000, coloured);
    off.enabled = false;
    source.add(off);
  }

  QImage paintLayer() {
    QImage frame = background;
    QPainter painter(&frame);
    layer.paint(painter, nullptr, source.projection(), kX0, kY0);
    return frame;
  }

  // Paints twice (fresh draw data, then the cached ones) and compares with the plain road.
  void expectPlainRoad(bool full, int64_t start = std::numeric_limits<int64_t>::min(),
                       int64_t end = std::numeric_limits<int64_t>::max()) {
    const QImage expected = plainRoad(source, background, hub.selection, full, start, end);
    ASSERT_NE(expected, background);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      const QImage frame = paintLayer();
      ASSERT_EQ(frame.size(), expected.size());
      int differing = 0, firstX = -1, firstY = -1;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          if (frame.pixel(x, y) != expected.pixel(x, y) && differing++ == 0) firstX = x, firstY = y;
      EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
    }
    // The overlay is left clear for the next paint.
    for (uint8_t flag : layer.overlayPainter()->blocks) ASSERT_EQ(flag, 0);
  }

  WalkSource source;
  MapTrackDataSourceLayerPendrovaImpl layer{&source, &hub};
  QImage background;
};

}  // namespace

TEST_F(TrackLayerRoad, CompleteTracksPlainAndColouredAtEveryDotSize) {
  struct Case {
    bool coloured;
    bool colorsWithData;
    float dotSize;
  };
  for (const Case& c : {Case{false, false, 7.f}, Case{true, true, 7.f}, Case{true, false, 7.f},
                        Case{true, true, 3.f}, Case{true, true, 12.f}, Case{true, true, 2.f}, Case{true, true, 1.f}}) {
    SCOPED_TRACE(testing::Message() << c.coloured << c.colorsWithData << c.dotSize);
    OptimizedDrawDataCache::global().clear();
    source.tracks.clear();
    source.tokens.clear();
    source.dotSize = c.dotSize;
    source.colorsWithData = c.colorsWithData;
    addWalks(c.coloured);
    setTimeWindow(hub, std::numeric_limits<qint64>::max());
    expectPlainRoad(true);
  }
}

TEST_F(TrackLayerRoad, SelectionsOfEveryFixOfSomeRangesAndOfNone) {
  source.colorsWithData = true;
  addWalks(true);
  setTimeWindow(hub, std::numeric_limits<qint64>::max());
  const std::vector<std::vector<time_range>> selections = {
      {time_range{std::numeric_limits<int64_t>::min() / 2, std::numeric_limits<int64_t>::max() / 2}},
      {time_range{3000000, 3400000}, time_range{1000, 1000}, time_range{500000, 2000000}},
      {time_range{-5000, -1000}},  // selects nothing: the faint track alone
  };
  for (const auto& selection : selections) {
    SCOPED_TRACE(selection.size());
    hub.receive_time_selection_range(nullptr, selection);
    expectPlainRoad(true);
  }
}

TEST_F(TrackLayerRoad, TrailsWithColouredDots) {
  source.colorsWithData = true;
  addWalks(true);
  // One hour up to times between fixes, on a fix and after the tracks' end.
  setTimeWindow(hub, 3600000);
  for (int64_t now : {5000400LL, 7000000LL, 13000000LL}) {
    SCOPED_TRACE(now);
    hub.set_current_time(nullptr, now);
    expectPlainRoad(false, now - 3600000, now);
  }
}
