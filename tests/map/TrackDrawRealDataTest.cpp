// The real fishers study through the whole road of a track paint: loaded, read through the
// track data source in a colouring mode, projected into draw data and painted by the main
// track layer. The draw data carry the points' colours and are read side by side and scaled
// from level to level; the same paint with every point read one by one through the source
// must give the same pixels.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "TrackLayerTestSupport.h"
#include "map/MapTrackDataSourceLayerPendrovaImpl.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/OptimizedDrawData.h"
#include "map/RealStudyTestSupport.h"
#include "map/TrackSourceTestSupport.h"
#include "map/WindPainter.h"

namespace {

// Forwards the per-point reads of another source and nothing else: no block reads, no
// colours with the track data, no reads side by side. Its tokens are the other's negated
// (never issued), so the two never share draw data.
class PointByPoint : public MapTrackDataSource {
 public:
  explicit PointByPoint(const MapTrackDataSource& s) : s_(s) {}
  void prepare() const override { s_.prepare(); }
  int getNumTracks() const override { return s_.getNumTracks(); }
  int getTrackIndexByName(const std::string& name) const override { return s_.getTrackIndexByName(name); }
  bool isTrackEnabled(int i) const override { return s_.isTrackEnabled(i); }
  QColor getTrackColor(int i) const override { return s_.getTrackColor(i); }
  int getTrackNumPoints(int i) const override { return s_.getTrackNumPoints(i); }
  void getTrackPoint(int i, int j, double& lon, double& lat, long long& t) const override {
    s_.getTrackPoint(i, j, lon, lat, t);
  }
  void getTrackPoint3D(int i, int j, double& lon, double& lat, double& h, long long& t) const override {
    s_.getTrackPoint3D(i, j, lon, lat, h, t);
  }
  MapTrackCacheToken getTrackCacheToken(int i) const override {
    return MapTrackCacheToken(-s_.getTrackCacheToken(i).value());
  }
  QString getTrackName(int i) const override { return s_.getTrackName(i); }
  bool isTrackPointColorEnabled(int i) const override { return s_.isTrackPointColorEnabled(i); }
  QColor getTrackPointColor(int i, int j) const override { return s_.getTrackPointColor(i, j); }
  float getTrackPointSizeColored(int i) const override { return s_.getTrackPointSizeColored(i); }
  bool isTrackPointAttributeAvailable(int i, const Attribute* a) const override {
    return s_.isTrackPointAttributeAvailable(i, a);
  }
  double getTrackPointDoubleAttributeValue(int i, int j, const DoubleAttribute* a) const override {
    return s_.getTrackPointDoubleAttributeValue(i, j, a);
  }

 private:
  const MapTrackDataSource& s_;
};

class TrackDrawRealData : public ::testing::Test {
 protected:
  void SetUp() override {
    study = maptest::loadSharedStudy(dir, "fishers.csv.gz", tree);
    if (!study) GTEST_SKIP() << "shared Movebank data not available";
    source = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(*study, &tree, &settings);
    source->setColorTrackBy(ColorTimestamp);
    source->prepare();
    OptimizedDrawDataCache::global().clear();
    hub.setStartTimeAndEndTime(time_range{0, std::numeric_limits<int64_t>::max() / 2});
    tracktest::setTimeWindow(hub, std::numeric_limits<qint64>::max());
  }
  void TearDown() override { OptimizedDrawDataCache::global().clear(); }

  // The first track's box centred in a 1024 x 768 view at the level.
  void centreOnFirstTrack(int level) {
    p = maptest::at(level);
    const OptimizedDrawData* first = get_optimized_draw_data(p, *source, 0);
    ASSERT_FALSE(first->xs.empty());
    bounding_box view;
    for (size_t k = 0; k < first->xs.size(); ++k) view.extend(double(first->xs[k]), double(first->ys[k]));
    x0 = int64_t((view.xmin + view.xmax) / 2) - 512;
    y0 = int64_t((view.ymin + view.ymax) / 2) - 384;
  }

  QImage paint(const MapTrackDataSource& from) {
    MapTrackDataSourceLayerPendrovaImpl layer(const_cast<MapTrackDataSource*>(&from), &hub);
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.paint(painter, nullptr, p, x0, y0);
    return image;
  }

  QTemporaryDir dir;
  maptest::FakeStudies tree;
  std::unique_ptr<mbstudy> study;
  MapTrackSettings settings;
  std::unique_ptr<MapTrackDataSourceMbStudySmoothingImpl> source;
  time_widget hub{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
  mercator_projection p;
  int64_t x0 = 0;
  int64_t y0 = 0;
};

}  // namespace

TEST_F(TrackDrawRealData, ColouredPaintEqualsThePaintReadPointByPoint) {
  ASSERT_EQ(source->getNumTracks(), 8);
  const PointByPoint old(*source);
  // Level 13 read fresh, then level 14 scaled from the tracks kept from 13.
  for (int level : {13, 14}) {
    SCOPED_TRACE(level);
    centreOnFirstTrack(level);
    const QImage image = paint(*source);
    EXPECT_EQ(paint(old), image);

    // Timestamp colouring runs through a gradient: the dots are not all of one colour.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
  }
}

TEST_F(TrackDrawRealData, DrawDataAtEveryLevelMatchTheProjectionAndTheSourceColours) {
  const PointByPoint old(*source);
  // The first level reads the tracks; the others are scaled from what was kept.
  for (int level : {13, 3, 17, 13}) {
    SCOPED_TRACE(level);
    p = maptest::at(level);
    std::vector<int> all;
    for (int i = 0; i < source->getNumTracks(); ++i) all.push_back(i);
    OptimizedDrawDataCache::global().prefetch(p, *source, all);
    for (int i : all) {
      const OptimizedDrawData& d = *get_optimized_draw_data(p, *source, i);
      const OptimizedDrawData fresh(p, old, i);
      EXPECT_EQ(d.xs, fresh.xs);
      EXPECT_EQ(d.ys, fresh.ys);
      EXPECT_EQ(d.indices, fresh.indices);
      EXPECT_EQ(d.timestamps, fresh.timestamps);
      EXPECT_TRUE(fresh.colors.empty());
      ASSERT_EQ(d.colors.size(), d.xs.size());
      for (size_t k = 0; k < d.xs.size(); ++k) {
        double lon, lat;
        long long t;
        source->getTrackPoint(i, d.indices[k], lon, lat, t);
        ASSERT_EQ(d.xs[k], int64_t(p.lon_to_x(lon))) << i << " " << k;
        ASSERT_EQ(d.ys[k], int64_t(p.lat_to_y(lat))) << i << " " << k;
        ASSERT_EQ(d.colors[k], source->getTrackPointColor(i, d.indices[k]).rgba()) << i << " " << k;
      }
    }
  }
}
