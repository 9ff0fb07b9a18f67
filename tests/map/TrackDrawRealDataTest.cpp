// The real fishers study through the whole road of a track paint: loaded, read through the
// track data source in a colouring mode, projected into draw data and drawn with the
// rasteriser as the main track layer's full mode does.
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include "map/TrackSourceTestSupport.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/RealStudyTestSupport.h"
#include "map/OptimizedDrawData.h"
#include "map/WindPainter.h"


TEST(TrackDrawRealData, FishersDrawnWholeWithColouredPoints) {
  QTemporaryDir dir;
  maptest::FakeStudies tree;
  const std::unique_ptr<mbstudy> study = maptest::loadSharedStudy(dir, "fishers.csv.gz", tree);
  if (!study) GTEST_SKIP() << "shared Movebank data not available";
  MapTrackSettings settings;
  MapTrackDataSourceMbStudySmoothingImpl source(*study, &tree, &settings);
  source.setColorTrackBy(ColorTimestamp);
  source.prepare();
  ASSERT_EQ(source.getNumTracks(), 8);

  // The view: the first track's box at level 13, in a 1024 x 768 overlay.
  mercator_projection p;
  p.level = 13;
  p.map_size = mercator_projection::mapSize(13);
  OptimizedDrawDataCache::global().clear();
  const OptimizedDrawData* first = get_optimized_draw_data(p, source, 0);
  ASSERT_FALSE(first->xs.empty());
  bounding_box view;
  for (size_t k = 0; k < first->xs.size(); ++k) view.extend(double(first->xs[k]), double(first->ys[k]));
  const int64_t x0 = int64_t((view.xmin + view.xmax) / 2) - 512;
  const int64_t y0 = int64_t((view.ymin + view.ymax) / 2) - 384;

  QImage image(1024, 768, QImage::Format_ARGB32);
  image.fill(0);
  WindPainter painter(image);
  int coloured = 0;
  for (int i = 0; i < source.getNumTracks(); ++i) {
    const OptimizedDrawData* d = get_optimized_draw_data(p, source, i);
    const size_t m = d->xs.size();
    ASSERT_LE(m, size_t(source.getTrackNumPoints(i)));
    EXPECT_EQ(d->chunkBoxes.size(), (m + 999) / 1000);
    painter.color = source.getTrackColor(i).rgba();
    painter.size = 1;
    for (size_t k = 1; k < m; ++k)
      painter.draw_clipped_line(int(d->xs[k - 1] - x0), int(d->ys[k - 1] - y0), int(d->xs[k] - x0),
                                int(d->ys[k] - y0));
    painter.size = int(source.getTrackPointSizeColored(i));
    for (size_t k = 0; k < m; ++k) {
      const int x = int(d->xs[k] - x0), y = int(d->ys[k] - y0);
      if (!painter.contains(x, y)) continue;
      painter.color = source.getTrackPointColor(i, d->indices[k]).rgba();
      painter.draw_point(x, y);
      ++coloured;
    }
  }
  EXPECT_GT(coloured, 500);
  // Timestamp colouring runs through a gradient: the dots are not all of one colour.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) colours.insert(image.pixel(x, y) | 0xFF000000u);
  EXPECT_GT(colours.size(), 20u);
}
