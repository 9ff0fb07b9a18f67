#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "SceneWriter.h"
#include "loading/StudyInterfaces.h"
#include "projects/BakedTracksDensityLayer.h"
#include "projects/BakedTracksInterpolationLayer.h"
#include "projects/BakedTracksLayer.h"
#include "projects/PendrovaCloudStudy.h"
#include "timeviews/time_widget.h"

namespace {

using scenetest::Fix;

constexpr int64_t kMin = 60000;
constexpr int64_t kHour = 3600000;
constexpr int64_t kT = 444444 * kHour;  // on the hour
// Entries of the hub's window box.
constexpr int kCompleteTrack = 0, kOneHour = 4;

// Answers from a table and records which tracks it was asked about.
class RecordingStudies : public IStudies {
 public:
  std::map<Identity, bool> enabled;
  std::map<Identity, QColor> colors;
  std::vector<Identity> asked;
  bool isSensorEnabled(const Identity& identity) override {
    asked.push_back(identity);
    return enabled.count(identity) && enabled[identity];
  }
  QColor getSensorColor(Identity identity) override { return colors.count(identity) ? colors[identity] : QColor(); }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

// A scene of the given tracks (keys k0, k1, ...), all shown in red, and a hub at time `now`
// with the window box at `window`. Screen pixels are at level 10 from the origin (x0, y0).
class Scene {
 public:
  Scene(const std::vector<std::vector<Fix>>& tracks, int64_t now, int window)
      : hub(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()) {
    std::vector<scenetest::GroupingRow> rows;
    for (size_t i = 0; i < tracks.size(); ++i) rows.push_back({"1", "a", "2", "t", "k" + std::to_string(i)});
    EXPECT_TRUE(scenetest::writeGroupings(dir.path(), rows));
    for (size_t i = 0; i < tracks.size(); ++i) EXPECT_TRUE(scenetest::writeTrack(dir.path(), "k" + std::to_string(i), tracks[i]));
    study = std::make_unique<PendrovaCloudStudy>(dir.path().toStdString());
    for (const BakedTrack* t : study->bakedTracks()) {
      studies.enabled[t->identity()] = true;
      studies.colors[t->identity()] = QColor(255, 0, 0);
    }
    hub.setStartTimeAndEndTime({kT - 100 * kHour, kT + 100 * kHour});
    hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(window);
    hub.set_current_time(nullptr, now);
  }
  const BakedTracks& tracks() const { return study->bakedTracks(); }
  const BakedTrack& track(int i) const { return *study->bakedTracks()[size_t(i)]; }

  QTemporaryDir dir;
  std::unique_ptr<PendrovaCloudStudy> study;
  RecordingStudies studies;
  time_widget hub;
};

mercator_projection level10() {
  mercator_projection p;
  p.level = 10;
  p.map_size = mercator_projection::mapSize(10);
  return p;
}
const int64_t kX0 = 139270, kY0 = 90003;

// A fix in the middle of screen pixel (sx, sy) for the origin (x0, y0).
Fix at(int64_t time, double sx, double sy, int64_t x0 = kX0, int64_t y0 = kY0) {
  const mercator_projection p = level10();
  return {time, p.x_to_lon(double(x0) + sx + 0.5), p.y_to_lat(double(y0) + sy + 0.5)};
}

QImage paint(layer& l, int w, int h, int64_t x0 = kX0, int64_t y0 = kY0) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  l.paint(painter, nullptr, level10(), x0, y0);
  painter.end();
  return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }
int drawnPixels(const QImage& image, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += alphaAt(image, x, y) > 0;
  return n;
}

// ---------------------------------------------------------------------------------------
// Trail

TEST(BakedTracksLayerTest, TrailAlphas) {
  const int64_t ws = kT - 30 * kMin;  // the one-hour window around kT
  struct Case {
    const char* what;
    std::vector<Fix> fixes;
    int window;
    QPoint pixel;
    int minAlpha, maxAlpha;
    int drawn;  // pixels drawn at all; -1: not checked
  };
  const Case cases[] = {
      // Diagonal, so the crosses of the next steps do not cover the pixel of the fix.
      {"a fix at ws", {at(ws, 20, 20), at(kT, 80, 80), at(kT + kMin, 90, 90)}, kOneHour, {20, 20}, 0, 0, -1},
      {"a fix at t", {at(ws, 20, 20), at(kT, 80, 80), at(kT + kMin, 90, 90)}, kOneHour, {80, 80}, 255, 255, -1},
      // The line from alpha 0 at x 40 to 1 at x 160 leaves the 100-pixel image: at x 99 it has
      // about 59 / 120 of the way (the last column is an arm of the cross at 98).
      {"leaving the right edge", {at(ws, 40, 50), at(kT, 160, 50), at(kT + kMin, 170, 50)}, kOneHour, {99, 50}, 120, 126, -1},
      {"ws and t in one segment", {at(ws - kMin, 20, 50), at(kT + kMin, 80, 50)}, kOneHour, {50, 50}, 0, 0, 0},
      {"window before the first fix", {at(kT - 20 * kMin, 20, 50), at(kT - 10 * kMin, 50, 50), at(kT + kMin, 80, 50)},
       kCompleteTrack, {50, 50}, 254, 255, -1},
      {"two fixes with one time",
       {at(kT - 20 * kMin, 20, 50), at(kT - 10 * kMin, 50, 50), at(kT - 10 * kMin, 60, 70), at(kT + 10 * kMin, 80, 70)},
       kOneHour, {70, 70}, 200, 255, -1},
  };
  for (const Case& c : cases) {
    Scene scene({c.fixes}, kT, c.window);
    BakedTracksLayer layer(scene.tracks(), &scene.hub, &scene.studies);
    const QImage image = paint(layer, 100, 100);
    const int a = alphaAt(image, c.pixel.x(), c.pixel.y());
    EXPECT_GE(a, c.minAlpha) << c.what;
    EXPECT_LE(a, c.maxAlpha) << c.what;
    if (c.drawn >= 0) {
      EXPECT_EQ(drawnPixels(image, image.rect()), c.drawn) << c.what;
    }
    if (c.minAlpha > 0) {
      EXPECT_EQ(qRed(qUnpremultiply(image.pixel(c.pixel))), 255) << c.what;
    }
  }
}

TEST(BakedTracksLayerTest, ShownTracksOnlyAndAnyViewSize) {
  Scene scene({{at(kT - 20 * kMin, 10, 10), at(kT - 10 * kMin, 4900, 60), at(kT + kMin, 4950, 60)}}, kT, kOneHour);
  BakedTracksLayer layer(scene.tracks(), &scene.hub, &scene.studies);
  const Identity id = scene.track(0).identity();
  scene.studies.enabled[id] = false;
  EXPECT_EQ(drawnPixels(paint(layer, 100, 100), QRect(0, 0, 100, 100)), 0);
  EXPECT_EQ(scene.studies.asked.back(), id);
  scene.studies.enabled[id] = true;
  EXPECT_GT(drawnPixels(paint(layer, 100, 100), QRect(0, 0, 100, 100)), 0);

  // Wider than the rasteriser takes at once: painted in pieces, the line unbroken across the
  // seams (every column along it has a pixel).
  const QImage wide = paint(layer, 5000, 100);
  for (int x = 12; x < 4900; ++x) ASSERT_GT(drawnPixels(wide, QRect(x, 0, 1, 100)), 0) << "column " << x;
  EXPECT_NEAR(alphaAt(wide, 4900, 60), 170, 2) << "the fix 10 of the window's 30 minutes before t";

  QPainter inactive;
  EXPECT_THROW(layer.paint(inactive, nullptr, level10(), kX0, kY0), std::logic_error);
}

TEST(BakedTracksLayerTest, MergingVerticesOnOnePixelKeepsThePicture) {
  // A wandering track of many fixes per pixel, with repeated times, half outside the view.
  std::vector<Fix> fixes;
  double x = 30, y = 40;
  uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    x += (int((seed >> 8) % 21) - 10) / 20.0;
    seed = seed * 1103515245u + 12345u;
    y += (int((seed >> 8) % 21) - 10) / 20.0;
    fixes.push_back(at(kT - 20000 * 3000 + int64_t(i / 3) * 9000, x, y));
  }
  Scene scene({fixes}, fixes[15000].time, kCompleteTrack);
  scene.hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(8);  // one day
  BakedTracksLayer merged(scene.tracks(), &scene.hub, &scene.studies);
  BakedTracksLayer plain(scene.tracks(), &scene.hub, &scene.studies);
  plain.setMergeSamePixel(false);
  std::vector<BakedTracksLayer::Vertex> a, b;
  merged.trailVertices(scene.track(0), scene.hub.get_current_time_window_start(), scene.hub.get_current_time(),
                       level10(), kX0, kY0, a);
  plain.trailVertices(scene.track(0), scene.hub.get_current_time_window_start(), scene.hub.get_current_time(),
                      level10(), kX0, kY0, b);
  EXPECT_LT(a.size() * 2, b.size()) << "few vertices were merged";
  const QImage one = paint(merged, 60, 60), two = paint(plain, 60, 60);
  EXPECT_GT(drawnPixels(one, one.rect()), 100);
  EXPECT_EQ(one, two);
}

// The kept pixels of a level with runs of fixes on one pixel must paint exactly what the plain
// road paints, fix by fix and segment by segment: around the top left corner (where truncation
// toward zero puts two world pixels on one screen pixel), with repeated times, at every kind of
// window and current time, after a level change and across the seams of a wide view.
TEST(BakedTracksLayerTest, KeptPixelsPaintWhatTheSegmentsPaint) {
  std::vector<Fix> fixes;
  double x = 1, y = 1;
  uint32_t seed = 11;
  for (int i = 0; i < 30000; ++i) {
    seed = seed * 1103515245u + 12345u;
    x += (int((seed >> 8) % 21) - 10) / 37.0;
    seed = seed * 1103515245u + 12345u;
    y += (int((seed >> 8) % 21) - 10) / 37.0;
    // Pulled back to the corner, so the walk crosses column 0 and row 0 often.
    x += (1 - x) * 0.01;
    y += (1 - y) * 0.01;
    fixes.push_back(at(kT - 30000 * 3000 + int64_t(i / 4) * 12000, x - 0.5, y - 0.5));
  }
  Scene scene({fixes}, kT, kCompleteTrack);
  BakedTracksLayer fast(scene.tracks(), &scene.hub, &scene.studies);
  BakedTracksLayer plain(scene.tracks(), &scene.hub, &scene.studies);
  plain.setMergeSamePixel(false);
  const auto paintAt = [](layer& l, int w, int h, const mercator_projection& p, int64_t x0, int64_t y0) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    l.paint(painter, nullptr, p, x0, y0);
    painter.end();
    return image;
  };
  mercator_projection level9;
  level9.level = 9;
  level9.map_size = mercator_projection::mapSize(9);
  const struct {
    int window;
    int64_t now;
  } views[] = {
      {kCompleteTrack, fixes.back().time},
      {kCompleteTrack, fixes[20001].time},  // on a fix shared by four
      {kOneHour, fixes[15000].time + 5000},
      {8, fixes[29000].time - 1},  // one day
      {kCompleteTrack, fixes.front().time - 1},  // nothing drawn
  };
  for (const auto& v : views) {
    scene.hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(v.window);
    scene.hub.set_current_time(nullptr, v.now);
    for (const int64_t shift : {0, 1, -3}) {
      const QImage a = paint(fast, 40, 30, kX0 + shift, kY0 + shift), b = paint(plain, 40, 30, kX0 + shift, kY0 + shift);
      if (v.now > fixes.front().time) {
        ASSERT_GT(drawnPixels(b, b.rect()), 0) << v.window << " " << v.now;
      }
      ASSERT_EQ(a, b) << "window " << v.window << ", time " << v.now << ", shift " << shift;
    }
    // Another level, then back.
    ASSERT_EQ(paintAt(fast, 40, 30, level9, kX0 / 2, kY0 / 2), paintAt(plain, 40, 30, level9, kX0 / 2, kY0 / 2));
    ASSERT_EQ(paint(fast, 40, 30), paint(plain, 40, 30));
  }
  // Wider than one piece of the rasteriser.
  scene.hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(kCompleteTrack);
  scene.hub.set_current_time(nullptr, fixes.back().time);
  EXPECT_EQ(paint(fast, 4200, 20, kX0 - 4150, kY0), paint(plain, 4200, 20, kX0 - 4150, kY0));
}

TEST(BakedTracksLayerTest, KeptProjectionsStayWithinTheirBound) {
  std::vector<Fix> fixes;
  for (int i = 0; i < 3 * 4096; ++i) fixes.push_back(at(kT - 3 * 4096 * kMin + i * kMin, i % 90, 40));
  Scene scene({fixes}, kT - 2 * kMin, kCompleteTrack);
  BakedTrackFractions fractions;
  fractions.setLimitBytes(2 * 4096 * 16);
  const mercator_projection p = level10();
  const BakedTrack& track = scene.track(0);
  // Two chunks fit; a third drops what was kept; the values are the projection's own.
  fractions.fractions(track, 0, 2 * 4096, p);
  EXPECT_EQ(fractions.keptBytes(), 2 * 4096 * 16);
  const double* xy = fractions.fractions(track, 2 * 4096, 2 * 4096 + 1, p);
  EXPECT_EQ(fractions.keptBytes(), 4096 * 16);
  const BakedPoint last = track.point(3 * 4096 - 1);
  EXPECT_EQ(p.fraction_to_pixel(xy[2 * (3 * 4096 - 1)]), p.lon_to_x(last.lon));
  EXPECT_EQ(p.fraction_to_pixel(xy[2 * (3 * 4096 - 1) + 1]), p.lat_to_y(last.lat));

  // A whole-track trail larger than the bound is still drawn.
  BakedTracksLayer layer(scene.tracks(), &scene.hub, &scene.studies);
  EXPECT_GT(drawnPixels(paint(layer, 100, 100), QRect(0, 0, 100, 100)), 80);
}

// ---------------------------------------------------------------------------------------
// Heat map

TEST(BakedTracksDensityLayerTest, CellsHoursAndLogScale) {
  // Origin 139270 is 6 pixels past the multiple 139264 of 16.
  const int64_t ax = (kX0 / 16) * 16;
  const double left = double(ax - kX0);  // screen x of the aligned origin
  Scene scene({{at(kT - 10 * kMin, left - 5, 3), at(kT - 5 * kMin, left + 17, 3), at(kT, left + 17, 20),
                at(kT + 31 * kMin, left + 17, 3)}},
              kT, kOneHour);
  BakedTracksDensityLayer layer(scene.tracks(), &scene.hub, &scene.studies);
  EXPECT_EQ(layer.getCategory(), "heatmap");
  // The hour around kT starts before the track's first fix and still counts its fixes; the
  // fix 5 pixels left of the aligned origin falls into column 0.
  const array2d<int> d = layer.getDensityMap(kT, kHour, 100, 50, level10(), kX0, kY0);
  ASSERT_EQ(d.width(), 100 / 16 + 1);
  ASSERT_EQ(d.height(), 50 / 16 + 1);
  EXPECT_EQ(d.get(0, 0), 1);
  EXPECT_EQ(d.get(1, 0), 1);
  EXPECT_EQ(d.get(1, 1), 1);
  int total = 0;
  for (int j = 0; j < d.height(); ++j)
    for (int i = 0; i < d.width(); ++i) total += d.get(i, j);
  EXPECT_EQ(total, 3) << "the fix after the hour counted";

  scene.studies.enabled[scene.track(0).identity()] = false;
  EXPECT_EQ(layer.getDensityMap(kT, kHour, 100, 50, level10(), kX0, kY0).get(0, 0), 0);

  array2d<int> a(1, 1), b(1, 1);
  a.set(0, 0, 9);
  b.set(0, 0, 99);
  const std::pair<int64_t, double> times[] = {{kT, 1.}, {kT + kHour / 2, 1.5}, {kT + kHour, 2.}};
  for (const auto& [t, want] : times)
    EXPECT_DOUBLE_EQ(BakedTracksDensityLayer::interpolateLogDensityMap(a, kT, b, kT + kHour, t).get(0, 0), want) << t;
}

TEST(BakedTracksDensityLayerTest, PaintedCellsAndLegend) {
  // 99 fixes in one cell in the hour around kT, painted on the hour: L1 = log10(100) = 2 with
  // weight 0.5, so v = 0.25 and alpha 63.
  std::vector<Fix> fixes;
  for (int i = 0; i < 99; ++i) fixes.push_back(at(kT - 20 * kMin + i * 1000, 150, 150));
  {
    Scene scene({fixes}, kT, kOneHour);
    BakedTracksDensityLayer layer(scene.tracks(), &scene.hub, &scene.studies);
    const QImage image = paint(layer, 600, 600);
    EXPECT_EQ(alphaAt(image, 150, 150), 63);
    EXPECT_EQ(drawnPixels(image, QRect(100, 0, 500, 600)), 16 * 16);
  }
  // 9999 fixes in that cell in each of the four hours: opaque white.
  fixes.clear();
  for (int h = -1; h <= 2; ++h)
    for (int i = 0; i < 9999; ++i) fixes.push_back(at(kT + h * kHour - 25 * kMin + i * 300, 150, 150));
  {
    Scene scene({fixes}, kT + 17 * kMin, kOneHour);
    BakedTracksDensityLayer layer(scene.tracks(), &scene.hub, &scene.studies);
    const QImage image = paint(layer, 600, 600);
    EXPECT_EQ(image.pixel(150, 150), qRgba(255, 255, 255, 255));
  }
  // No fixes near the current time: only the legend and its five labels.
  Scene scene({{at(kT - 50 * kHour, 150, 150), at(kT - 49 * kHour, 150, 150)}}, kT, kOneHour);
  BakedTracksDensityLayer layer(scene.tracks(), &scene.hub, &scene.studies);
  const QImage image = paint(layer, 600, 600);
  EXPECT_EQ(alphaAt(image, 12, 12), 0) << "v = 0 at the top of the legend";
  EXPECT_EQ(image.pixel(12, 10 + 5 * 99 + 2), qRgba(255, 255, 255, 255)) << "white at its bottom";
  for (int i = 0; i < 5; ++i) EXPECT_GT(drawnPixels(image, QRect(20, 10 + 125 * i - 14, 50, 16)), 0) << "label " << i;
  EXPECT_EQ(drawnPixels(image, QRect(80, 0, 520, 600)), 0);
  EXPECT_EQ(drawnPixels(image, QRect(0, 520, 600, 80)), 0);

  QPainter inactive;
  EXPECT_THROW(layer.paint(inactive, nullptr, level10(), kX0, kY0), std::logic_error);
}

// ---------------------------------------------------------------------------------------
// Current positions

TEST(BakedTracksInterpolationLayerTest, DotAtTheCurrentPosition) {
  struct Case {
    const char* what;
    std::vector<Fix> fixes;
    QPoint dot;  // (-1, -1): no dot
  };
  const Case cases[] = {
      {"fixes 2 h apart", {at(kT - kHour, 30, 30), at(kT + kHour, 90, 30)}, {30, 30}},
      {"fixes 10 min apart", {at(kT - 5 * kMin, 20, 40), at(kT + 5 * kMin, 80, 40)}, {50, 40}},
      {"starting after t", {at(kT + kMin, 20, 40), at(kT + 2 * kMin, 80, 40)}, {-1, -1}},
      {"ended before t", {at(kT - 2 * kMin, 20, 40), at(kT - kMin, 80, 40)}, {-1, -1}},
      {"two fixes at t", {at(kT - kMin, 20, 40), at(kT, 60, 60), at(kT, 80, 40)}, {60, 60}},
  };
  for (const Case& c : cases) {
    Scene scene({c.fixes}, kT, kOneHour);
    BakedTracksInterpolationLayer layer(scene.tracks(), &scene.hub, &scene.studies);
    const QImage image = paint(layer, 100, 100);
    if (c.dot.x() < 0) {
      EXPECT_EQ(drawnPixels(image, image.rect()), 0) << c.what;
      continue;
    }
    EXPECT_EQ(image.pixel(c.dot), qRgba(0, 0, 255, 255)) << c.what;
    EXPECT_LE(drawnPixels(image, image.rect()), 25) << c.what;
    EXPECT_EQ(drawnPixels(image, QRect(c.dot - QPoint(3, 3), c.dot + QPoint(3, 3))), drawnPixels(image, image.rect()))
        << c.what;
  }
}

}  // namespace
