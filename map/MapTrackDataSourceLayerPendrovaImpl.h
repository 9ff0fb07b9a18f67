#pragma once
// The map layer that draws a study's tracks. Depending on the time hub it draws the whole
// tracks ("Complete Track"), a trail fading in from the start of the visible window up to the
// current time, or, while a selection of time ranges is held, the whole tracks faintly with
// the selected fixes bold. Per-point colours are dots on the full track and the trail; wind
// vectors at coloured points are barbs on top.
//
// Track pixels are rasterised into a persistent overlay image; only the 64 x 64 blocks that
// were drawn into are copied onto the map and cleared again, so a paint costs in proportion
// to the drawn pixels, not to the window size.
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "map/layer.h"
#include "model/utils.h"

class MapTrackDataSource;
class OptimizedDrawData;
class WindPainter;
class time_widget;

// A polyline drawn point by point, the alpha going linearly between the points.
struct PaintPath {
  explicit PaintPath(WindPainter* painter) : painter(painter) {}
  // The first call only records the point; every later one draws the line from the recorded
  // point to (x, y), clipped to the image, then records (x, y).
  void add(int x, int y, float alpha);

  WindPainter* painter;
  int count = 0;
  int lastX = 0;
  int lastY = 0;
  float lastAlpha = 0.f;
};

// The line (x1, y1, a1)-(x2, y2, a2) clipped to the painter's image as draw_clipped_line clips;
// a moved end takes the alpha at its place on the line. A line the clipping cannot bring inside
// is reported on standard error and skipped.
void drawClippedAlphaLine(WindPainter& painter, int x1, int y1, float a1, int x2, int y2, float a2);

class MapTrackDataSourceLayerPendrovaImpl : public layer {
 public:
  // Neither is owned; both must outlive the layer.
  MapTrackDataSourceLayerPendrovaImpl(MapTrackDataSource* source, time_widget* timeWidget);
  ~MapTrackDataSourceLayerPendrovaImpl() override;
  MapTrackDataSourceLayerPendrovaImpl(const MapTrackDataSourceLayerPendrovaImpl&) = delete;
  MapTrackDataSourceLayerPendrovaImpl& operator=(const MapTrackDataSourceLayerPendrovaImpl&) = delete;

  // Throws std::logic_error "painter not active"; the image argument is not used.
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

  // One wind barb for (u, v) in m/s at screen position (x, y), with the painter's pen.
  static void drawBarb(QPainter* painter, int x, int y, double u, double v);
  // The screen position at time t on the segment from kept point k to k + 1 (the later point
  // when both carry the same timestamp).
  static void interpolate(long long x0, long long y0, OptimizedDrawData* data, int k, long long t, double& x,
                          double& y);
  // The same between two fixes, projected in double precision.
  static void interpolate(mercator_projection const& projection, long long x0, long long y0, double lon1,
                          double lat1, long long t1, double lon2, double lat2, long long t2, long long t, double& x,
                          double& y);

  // The overlay the tracks are rasterised into; null before the first paint.
  const QImage* overlay() const { return overlayImage_.get(); }
  const WindPainter* overlayPainter() const { return overlayPainter_.get(); }

 private:
  void ensureOverlay(int width, int height);
  void drawTrack(int track, const OptimizedDrawData& data, int64_t x0, int64_t y0, int64_t start, int64_t end,
                 bool full, const std::vector<time_range>& selection);
  void drawBarbs(QPainter& painter, int64_t x0, int64_t y0, int64_t start, int64_t end,
                 mercator_projection const& projection);
  void copyBlocks(QPainter& painter) const;
  void clearBlocks();

  MapTrackDataSource* source_;
  time_widget* timeWidget_;
  std::unique_ptr<QImage> overlayImage_;
  std::unique_ptr<WindPainter> overlayPainter_;
  // A track's screen positions and visible dots, kept between paints to spare the allocations.
  std::vector<int> screenXs_;
  std::vector<int> screenYs_;
  std::vector<int> dotXs_;
  std::vector<int> dotYs_;
  std::vector<uint32_t> dotColours_;
};
