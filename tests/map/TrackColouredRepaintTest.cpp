// The track layer's paint coloured by timestamp ("Complete Track"), pixel for pixel: a
// generated multi-animal study painted at 1920 x 1080 over a tiled-looking background,
// wholly in view, cut by the image's edges and zoomed in, must give exactly the image the
// layer gave before its paint was made faster (recorded as a SHA-256 of the pixels).
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>

#include "map/MapTrackDataSourceLayerPendrovaImpl.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/OptimizedDrawData.h"
#include "map/TrackLayerTestSupport.h"
#include "map/TrackSourceTestSupport.h"
#include "loading/mbstudy.h"
#include "model/EventSpace.h"

namespace {

// Six animals, random walks of uniform steps up to 0.001 degrees, starts 0.1 degrees apart,
// one fix every five minutes.
std::unique_ptr<mbstudy> walks(maptest::FakeStudies& tree) {
  StudyMaps maps;
  for (int a = 0; a < 6; ++a) {
    std::mt19937 rng(unsigned(500 + a));
    std::uniform_real_distribution<double> step(-0.001, 0.001);
    double lon = 8.0 + 0.1 * a, lat = 47.5;
    std::vector<std::unique_ptr<GpsData>> events;
    for (int k = 0; k < 20000; ++k) {
      lon += step(rng);
      lat += step(rng);
      events.push_back(std::make_unique<GpsData>(GpsData{1577836800000LL + k * 300000LL, lon, lat}));
    }
    const std::string name = "stork" + std::to_string(a);
    maps.event_spaces[name] = std::make_unique<EventSpace>(events, name, "walks.csv");
  }
  auto study = std::make_unique<mbstudy>(std::move(maps));
  for (const auto& [name, space] : study->event_spaces)
    tree.colours[space->getIdentity().value()] = QColor::fromHsv(int(tree.colours.size()) * 50, 255, 220);
  return study;
}

class TrackColouredRepaint : public ::testing::Test {
 protected:
  void SetUp() override {
    OptimizedDrawDataCache::global().clear();
    study = walks(tree);
    source = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(*study, &tree, &settings);
    source->setColorTrackBy(ColorTimestamp);
    hub.setStartTimeAndEndTime(time_range{1577836800000LL, 1577836800000LL + 20000LL * 300000LL});
    tracktest::setTimeWindow(hub, std::numeric_limits<qint64>::max());
  }
  void TearDown() override { OptimizedDrawDataCache::global().clear(); }

  // The layer painted twice into the same frame (the second paint is the repaint, with the
  // draw data and the overlay image kept), as the map paints it: over opaque tiles.
  std::string paintHash(int level, int64_t x0, int64_t y0) {
    MapTrackDataSourceLayerPendrovaImpl layer(source.get(), &hub);
    QByteArray hash;
    for (int round = 0; round < 2; ++round) {
      QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
      frame.fill(QColor(210, 225, 200));
      QPainter painter(&frame);
      for (int y = 0; y < 1080; y += 64)
        for (int x = (y / 64) % 2 * 64; x < 1920; x += 128) painter.fillRect(x, y, 64, 64, QColor(190, 205, 215));
      const QImage background = frame.copy();
      layer.paint(painter, nullptr, maptest::at(level), x0, y0);
      painter.end();
      int drawn = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) drawn += frame.pixel(x, y) != background.pixel(x, y);
      EXPECT_GT(drawn, 20000) << "too little of the study in view to compare";
      QCryptographicHash h(QCryptographicHash::Sha256);
      for (int y = 0; y < frame.height(); ++y)
        h.addData(reinterpret_cast<const char*>(frame.constScanLine(y)), frame.width() * 4);
      const QByteArray now = h.result().toHex();
      if (round == 1) EXPECT_EQ(now, hash) << "the repaint differs from the first paint";
      hash = now;
    }
    return hash.toStdString();
  }

  maptest::FakeStudies tree;
  std::unique_ptr<mbstudy> study;
  MapTrackSettings settings;
  std::unique_ptr<MapTrackDataSourceMbStudySmoothingImpl> source;
  time_widget hub{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
};

}  // namespace

TEST_F(TrackColouredRepaint, SamePixelsAsBefore) {
  const mercator_projection p10 = maptest::at(10);
  const int64_t cx = int64_t(p10.lon_to_x(8.3));
  const int64_t cy = int64_t(p10.lat_to_y(47.5));
  const struct {
    int level;
    int64_t x0, y0;
    const char* sha256;
  } cases[] = {
      {10, cx - 960, cy - 540, "52b646f7923af5f33618293ea00e827ce4e9e2e4aa278fa056eb49a981605c1b"},           // the whole study in view
      {12, 4 * cx - 700, 4 * cy - 300, "44d344334b55ff12e27dd6d05aa6e91d0b84f80db8e3ad1bf1c0c7d0486fa198"},   // cut by the left and top edges
      {14, 16 * cx - 1900, 16 * cy - 1000, "a9c00f9930e9cf5b01fabc8276a0d1220f4c2ada8d02844c7d7a5a67c1ccd343"},  // zoomed in, most of it outside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(paintHash(c.level, c.x0, c.y0), std::string(c.sha256));
  }
}
