/*
 * Rasterises the enabled tracks of a track data source into an off-screen ARGB overlay, then
 * copies only the touched 64 x 64 blocks onto the map painter. paint sizes the overlay and reads
 * the time window from the time widget. It draws each track with drawTrack through the overlay's
 * WindPainter, copies the flagged blocks with copyBlocks, and then draws wind barbs straight onto
 * the map painter so they sit above the tracks. A scope guard calls clearBlocks whenever paint
 * leaves, so each paint starts on a transparent overlay. The screen-position and dot buffers are
 * members that only grow and are rewritten for each track.
 */
#include "map/MapTrackDataSourceLayerPendrovaImpl.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "map/MapTrackDataSource.h"
#include "map/OptimizedDrawData.h"
#include "map/TrackPosition.h"
#include "map/WindPainter.h"
#include "model/vocabulary.h"
#include "timeviews/TimeHubMath.h"
#include "timeviews/time_widget.h"

namespace {

// Forces the alpha byte to 0xFF and keeps the colour's RGB bits, so a track colour draws fully
// opaque whatever alpha it was given.
uint32_t opaque(const QColor& c) { return c.rgba() | 0xFF000000u; }

// Screen coordinates are 32-bit; world pixels of the deepest level minus the window corner
// still fit, anything beyond is far outside the image anyway.
int screen(int64_t world, int64_t origin) {
  // The difference is taken in 64 bits and clamped to int, so a point far off screen becomes
  // INT_MAX instead of wrapping to a value that could land inside the image. For example, world
  // 5,000,000,000 with origin 0 becomes INT_MAX.
  const int64_t v = world - origin;
  return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The fraction by which an end moved from (fromX, fromY) towards (toX, toY), read on the
// coordinate that moved.
float movedFraction(int fromX, int fromY, int toX, int toY, int movedX, int movedY) {
  // A coordinate is used only when the end moved on it and the line has extent on it, so the
  // divisor is never zero. From x 0 towards 100, moved to 20, gives 0.2. An end that did not move
  // gives 0.
  if (movedX != fromX && toX != fromX) return float(double(int64_t(movedX) - fromX) / double(int64_t(toX) - fromX));
  if (movedY != fromY && toY != fromY) return float(double(int64_t(movedY) - fromY) / double(int64_t(toY) - fromY));
  return 0.f;
}

}  // namespace

void drawClippedAlphaLine(WindPainter& painter, int x1, int y1, float a1, int x2, int y2, float a2) {
  // When both ends are inside, no clipping is needed and the alphas stay as given.
  if (painter.contains(x1, y1) && painter.contains(x2, y2)) {
    painter.bresenham_line(x1, y1, a1, x2, y2, a2);
    return;
  }
  int ax, ay, bx, by;
  // clip_line returns false when no part of the line lies in the image, and nothing is drawn then.
  if (!painter.clip_line(x1, y1, x2, y2, ax, ay, bx, by)) return;
  // Each clipped end takes the alpha at its fraction along the line, measured from its own end. A
  // line over x 0..100 with alphas 0 and 1, clipped to 20..100, draws with alphas 0.2 and 1.
  const float b1 = a1 + movedFraction(x1, y1, x2, y2, ax, ay) * (a2 - a1);
  const float b2 = a2 + movedFraction(x2, y2, x1, y1, bx, by) * (a1 - a2);
  painter.bresenham_line(ax, ay, b1, bx, by, b2);
}

void PaintPath::add(int x, int y, float alpha) {
  // The first point only seeds the last* fields. count tells it apart from later points, because 0
  // is a valid coordinate and a valid alpha.
  if (count > 0) drawClippedAlphaLine(*painter, lastX, lastY, lastAlpha, x, y, alpha);
  ++count;
  lastX = x;
  lastY = y;
  lastAlpha = alpha;
}

MapTrackDataSourceLayerPendrovaImpl::MapTrackDataSourceLayerPendrovaImpl(MapTrackDataSource* source,
                                                                         time_widget* timeWidget)
    : source_(source), timeWidget_(timeWidget) {
  std::cerr << "MapTrackDataSourceLayerPendrovaImpl::MapTrackDataSourceLayerPendrovaImpl" << std::endl;
}

MapTrackDataSourceLayerPendrovaImpl::~MapTrackDataSourceLayerPendrovaImpl() = default;

void MapTrackDataSourceLayerPendrovaImpl::interpolate(long long x0, long long y0, OptimizedDrawData* data, int k,
                                                      long long t, double& x, double& y) {
  const size_t a = size_t(k);
  // timeFraction places t between the stamps of kept points k and k + 1, so k + 1 must exist. The
  // result is the world position on that segment minus the origin, kept in doubles so fractional
  // positions survive.
  const double f = timeFraction(t, data->timestamps[a], data->timestamps[a + 1]);
  x = double(data->xs[a]) + f * double(data->xs[a + 1] - data->xs[a]) - double(x0);
  y = double(data->ys[a]) + f * double(data->ys[a + 1] - data->ys[a]) - double(y0);
}

void MapTrackDataSourceLayerPendrovaImpl::interpolate(mercator_projection const& projection, long long x0,
                                                      long long y0, double lon1, double lat1, long long t1,
                                                      double lon2, double lat2, long long t2, long long t, double& x,
                                                      double& y) {
  // Both fixes are projected to world pixels first, and the position is interpolated in pixels,
  // not in degrees.
  const double px1 = projection.lon_to_x(lon1);
  const double py1 = projection.lat_to_y(lat1);
  const double px2 = projection.lon_to_x(lon2);
  const double py2 = projection.lat_to_y(lat2);
  const double f = timeFraction(t, t1, t2);
  x = px1 + f * (px2 - px1) - double(x0);
  y = py1 + f * (py2 - py1) - double(y0);
}

void MapTrackDataSourceLayerPendrovaImpl::ensureOverlay(int width, int height) {
  // The overlay and its painter persist across paints and are rebuilt only when the window size
  // changes. At the same size, the previous paint's clearBlocks has already left the overlay
  // transparent.
  if (overlayImage_ && overlayImage_->width() == width && overlayImage_->height() == height) return;
  if (overlayImage_) {
    std::cerr << "delete overlayImage_" << std::endl;
    // The WindPainter is built on the image, so it is released before the image it refers to.
    overlayPainter_.reset();
    overlayImage_.reset();
  }
  std::cerr << "create overlayImage_" << std::endl;
  auto image = std::make_unique<QImage>(width, height, QImage::Format_ARGB32);
  auto painter = std::make_unique<WindPainter>(*image);
  // Filling with 0 makes every pixel fully transparent, which is the state clearBlocks restores
  // after each paint.
  image->fill(0u);
  overlayImage_ = std::move(image);
  overlayPainter_ = std::move(painter);
}

void MapTrackDataSourceLayerPendrovaImpl::paint(QPainter& painter, QImage*, mercator_projection const& projection,
                                                int64_t x0, int64_t y0) {
  if (!painter.isActive()) throw std::logic_error("painter not active");
  const QRect window = painter.window();
  ensureOverlay(window.width(), window.height());

  // Full mode for "Complete Track"; otherwise the window up to the current time.
  const int64_t w = timeWidget_->get_current_time_window_from_combobox();
  // The combobox reports int64 max for the complete track. The window then spans every
  // representable time, so no point is cut off by time.
  const bool full = w == std::numeric_limits<int64_t>::max();
  const int64_t now = timeWidget_->get_current_time();
  // saturatingSub keeps now - w from overflowing when the window is very large.
  const int64_t start = full ? std::numeric_limits<int64_t>::min() : timemath::saturatingSub(now, w);
  const int64_t end = full ? std::numeric_limits<int64_t>::max() : now;

  // Whatever happens below, the overlay is left clear for the next paint.
  struct Clear {
    MapTrackDataSourceLayerPendrovaImpl* layer;
    ~Clear() { layer->clearBlocks(); }
  } clear{this};

  source_->prepare();
  const std::vector<time_range>& selection = timeWidget_->selection;
  // Enabled tracks are collected first, so the prefetch covers exactly the tracks drawn below.
  std::vector<int> enabled;
  for (int i = 0; i < source_->getNumTracks(); ++i)
    if (source_->isTrackEnabled(i)) enabled.push_back(i);
  // A new level or a newly opened study: the tracks' draw data side by side.
  OptimizedDrawDataCache::global().prefetch(projection, *source_, enabled);
  for (int i : enabled) {
    const OptimizedDrawData* d = get_optimized_draw_data(projection, *source_, i);
    drawTrack(i, *d, x0, y0, start, end, full, selection);
  }
  // Blocks are copied only after every track is rasterised. Barbs then go directly onto the map
  // painter, above the tracks.
  copyBlocks(painter);
  drawBarbs(painter, x0, y0, start, end, projection);
}

void MapTrackDataSourceLayerPendrovaImpl::drawTrack(int track, const OptimizedDrawData& d, int64_t x0, int64_t y0,
                                                    int64_t start, int64_t end, bool full,
                                                    const std::vector<time_range>& selection) {
  WindPainter& wp = *overlayPainter_;
  const int m = int(d.xs.size());
  // Screen positions once per paint, not once per segment end. The buffers only grow: tracks
  // of different lengths must not have them cleared for each other on every paint.
  if (screenXs_.size() < size_t(m)) {
    screenXs_.resize(size_t(m));
    screenYs_.resize(size_t(m));
  }
  // Each world pixel becomes a clamped screen pixel relative to (x0, y0). The lambdas below read
  // these cached values.
  for (size_t k = 0; k < size_t(m); ++k) {
    screenXs_[k] = screen(d.xs[k], x0);
    screenYs_[k] = screen(d.ys[k], y0);
  }
  const int* const xs = screenXs_.data();
  const int* const ys = screenYs_.data();
  const auto sx = [xs](int k) { return xs[k]; };
  const auto sy = [ys](int k) { return ys[k]; };
  const auto ts = [&](int k) { return d.timestamps[size_t(k)]; };
  const uint32_t c = opaque(source_->getTrackColor(track));

  if (!selection.empty()) {
    std::vector<time_range> ranges = selection;
    // Ranges are sorted by start so that one forward sweep can mark the selected points, and the
    // sweep relies on stamps being in ascending order. With ranges [10,20] and [30,40] and stamps
    // 5, 15, 25, 35, 45, points 15 and 35 are marked. The sweep stops at 45, because every range
    // ends before it.
    std::sort(ranges.begin(), ranges.end(), [](const time_range& a, const time_range& b) { return a.min < b.min; });
    std::vector<char> selected(size_t(m), 0);
    int count = 0;
    size_t r = 0;
    for (int k = 0; k < m; ++k) {
      while (r < ranges.size() && ranges[r].max < ts(k)) ++r;
      if (r == ranges.size()) break;
      if (ranges[r].min <= ts(k)) {
        selected[size_t(k)] = 1;
        ++count;
      }
    }
    const char* const sel = selected.data();
    // Segment k - 1 .. k is bold when either of its ends is selected. k is at least 1 wherever
    // this is called.
    const auto bold = [sel](int k) { return (sel[k - 1] | sel[k]) != 0; };
    // The bold pen covers every pixel of a segment whose ends lie one pixel inside the border
    // with its plus signs, in the same colour and later: the faint line beneath is not drawn.
    std::vector<char> interior(size_t(m), 0);
    for (int k = 0; k < m; ++k)
      interior[size_t(k)] = sx(k) >= 1 && sx(k) <= wp.width - 2 && sy(k) >= 1 && sy(k) <= wp.height - 2;
    const char* const in = interior.data();
    const auto inside = [in](int k) { return (in[k - 1] & in[k]) != 0; };  // segment k - 1 .. k

    wp.color = c;
    wp.size = 1;
    // Draws a faint quarter-alpha base of the whole track, skipping only the segments that the
    // bold pass will cover completely.
    for (int k = 1; k < m; ++k)
      if (!(bold(k) && inside(k))) drawClippedAlphaLine(wp, sx(k - 1), sy(k - 1), 0.25f, sx(k), sy(k), 0.25f);
    std::cerr << "countSel=" << count << ", total=" << m << std::endl;

    // Bold segments come in runs (the selected times): each run is one polyline.
    wp.size = 2;
    // Each run of consecutive bold segments first .. k - 1 spans points first - 1 .. k - 1, which
    // is k - first + 1 points. For example, bold segments 3 and 4 give points 2, 3 and 4.
    for (int k = 1; k < m;) {
      if (!bold(k)) {
        ++k;
        continue;
      }
      const int first = k;
      while (k < m && bold(k)) ++k;
      wp.draw_clipped_polyline(xs + first - 1, ys + first - 1, size_t(k - first + 1));
    }
    // Both segments at a selected point are bold; one that lies inside the border drew the
    // point's plus sign already.
    for (int k = 0; k < m; ++k) {
      // A selected point that has no inside segment on either side gets its plus sign here,
      // provided it lies in the image.
      if (!sel[k] || (k > 0 && inside(k)) || (k + 1 < m && inside(k + 1))) continue;
      if (wp.contains(sx(k), sy(k))) wp.draw_point(sx(k), sy(k));
    }
    // With a selection held, neither the trail nor the point dots are drawn.
    return;
  }

  wp.color = c;
  if (full) {
    wp.size = 1;
    // For the complete track, draws a one-pixel opaque polyline through every kept point.
    wp.draw_clipped_polyline(xs, ys, size_t(m));
  } else {
    wp.size = 2;
    PaintPath path(&wp);
    const double span = double(end) - double(start);
    // Alpha grows linearly from 0 at the window start to 1 at the window end.
    const auto fade = [&](int64_t t) { return float((double(t) - double(start)) / span); };
    const auto at = [&](int k, int64_t t, float alpha) {
      double x = 0, y = 0;
      // The interpolated position is truncated to int before it joins the path.
      interpolate(x0, y0, const_cast<OptimizedDrawData*>(&d), k, t, x, y);
      path.add(int(x), int(y), alpha);
    };
    bool ended = false;
    for (int k = 0; k + 1 < m && !ended; ++k) {
      const int64_t t = ts(k);
      const int64_t t2 = ts(k + 1);
      // Each segment falls into one of three cases. If it crosses the window start, it adds an
      // interpolated start point at alpha 0, plus the end point if it also reaches the end. If its
      // first point is in the window and it reaches the end, it adds that point and the
      // interpolated end point. If it lies inside the window, it adds its first point. With start
      // 100, end 200 and stamps 50, 150, 250, the path is start at alpha 0, then 150 at alpha 0.5,
      // then end at alpha 1.
      if (t <= start && t2 >= start) {
        at(k, start, 0.f);
        if (t2 >= end) {
          at(k, end, 1.f);
          ended = true;
        }
      } else if (start < t && t <= end && t2 >= end) {
        path.add(sx(k), sy(k), fade(t));
        at(k, end, 1.f);
        ended = true;
      } else if (start < t && t < end && t2 < end) {
        path.add(sx(k), sy(k), fade(t));
      }
    }
    // When no segment reached the window end, the last point closes the trail, provided it lies in
    // the window.
    if (!ended && m > 0 && ts(m - 1) > start && ts(m - 1) <= end) path.add(sx(m - 1), sy(m - 1), fade(ts(m - 1)));
  }

  // Per-point dots are drawn only when the source enables point colours for this track.
  if (!source_->isTrackPointColorEnabled(track)) return;
  wp.size = int(source_->getTrackPointSizeColored(track));
  // Colours kept with the draw data cost no source call per point.
  const bool kept = !d.colors.empty();
  // The dots in view, written in place (the buffers only grow) and counted.
  if (dotXs_.size() < size_t(m)) {
    dotXs_.resize(size_t(m));
    dotYs_.resize(size_t(m));
    dotColours_.resize(size_t(m));
  }
  int* const dotX = dotXs_.data();
  int* const dotY = dotYs_.data();
  uint32_t* const dotColour = dotColours_.data();
  size_t dots = 0;
  const int64_t* const times = d.timestamps.data();
  // Every point is written to the next slot, but the count advances only for points inside the
  // image, so an outside point is overwritten by the next one.
  if (kept && full) {
    // Every time is in the window: only the image decides.
    const uint32_t* const colours = d.colors.data();
    for (int k = 0; k < m; ++k) {
      const int x = xs[k];
      const int y = ys[k];
      dotX[dots] = x;
      dotY[dots] = y;
      dotColour[dots] = colours[k];
      dots += wp.contains(x, y) ? 1 : 0;
    }
  } else {
    for (int k = 0; k < m; ++k) {
      // Points outside the time window or the image are skipped. Colours come from the draw data
      // when it keeps them, otherwise from the source by the point's original index.
      if (times[k] < start || times[k] > end) continue;
      const int x = xs[k];
      const int y = ys[k];
      if (!wp.contains(x, y)) continue;
      dotX[dots] = x;
      dotY[dots] = y;
      dotColour[dots] =
          kept ? d.colors[size_t(k)] : opaque(source_->getTrackPointColor(track, d.indices[size_t(k)]));
      ++dots;
    }
  }
  // Sizes 1 and 2 are drawn point by point, with each dot's colour set on the painter. Larger
  // sizes go to draw_circles_filled as one batch.
  if (wp.size == 1 || wp.size == 2) {
    for (size_t k = 0; k < dots; ++k) {
      wp.color = dotColour[k];
      wp.draw_point(dotX[k], dotY[k]);
    }
  } else {
    // Blended discs, which pile up where a track dwells: drawn as a batch.
    wp.draw_circles_filled(dotX, dotY, dotColour, dots);
    // In both branches, the painter's colour ends as the last dot's colour.
    if (dots > 0) wp.color = dotColour[dots - 1];
  }
}

// Walks every 64 x 64 block of the overlay and copies each block whose flag the WindPainter set to
// the same place on the map painter. Flags are indexed bx * 64 + by.
void MapTrackDataSourceLayerPendrovaImpl::copyBlocks(QPainter& painter) const {
  const WindPainter& wp = *overlayPainter_;
  const int w = wp.width;
  const int h = wp.height;
  for (int bx = 0; bx < (w + 63) / 64; ++bx)
    for (int by = 0; by < (h + 63) / 64; ++by) {
      if (!wp.blocks[bx * 64 + by]) continue;
      const int px = std::min(64 * bx, w);
      const int py = std::min(64 * by, h);
      painter.drawImage(QPoint(px, py), *overlayImage_, QRect(px, py, 64, 64));
    }
}

// Zeros only the pixels and flags of flagged blocks, so clearing costs in proportion to what was
// drawn. Does nothing before the first paint has created the overlay.
void MapTrackDataSourceLayerPendrovaImpl::clearBlocks() {
  if (!overlayPainter_) return;
  WindPainter& wp = *overlayPainter_;
  const int w = wp.width;
  const int h = wp.height;
  for (int bx = 0; bx < (w + 63) / 64; ++bx)
    for (int by = 0; by < (h + 63) / 64; ++by) {
      uint8_t& flag = wp.blocks[bx * 64 + by];
      if (!flag) continue;
      flag = 0;
      // Edge blocks are cut to the image: with width 100, block 1 clears columns 64 .. 99.
      const int xa = std::min(64 * bx, w);
      const int xb = std::min(64 * bx + 64, w);
      for (int y = std::min(64 * by, h); y < std::min(64 * by + 64, h); ++y)
        std::fill(wp.pixels + size_t(y) * size_t(w) + size_t(xa), wp.pixels + size_t(y) * size_t(w) + size_t(xb), 0u);
    }
}

void MapTrackDataSourceLayerPendrovaImpl::drawBarbs(QPainter& painter, int64_t x0, int64_t y0, int64_t start,
                                                    int64_t end, mercator_projection const& projection) {
  // Barbs are drawn only for enabled tracks that have point colours enabled and a wind u
  // attribute, and only at points inside the time window. They go straight onto the map painter
  // with its current pen.
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i) || !source_->isTrackPointColorEnabled(i)) continue;
    if (!source_->isTrackPointAttributeAvailable(i, &vocabulary::envdataWindU)) continue;
    const OptimizedDrawData* d = get_optimized_draw_data(projection, *source_, i);
    for (size_t k = 0; k < d->xs.size(); ++k) {
      if (d->timestamps[k] < start || d->timestamps[k] > end) continue;
      const double u = source_->getTrackPointDoubleAttributeValue(i, d->indices[k], &vocabulary::envdataWindU);
      const double v = source_->getTrackPointDoubleAttributeValue(i, d->indices[k], &vocabulary::envdataWindV);
      drawBarb(&painter, screen(d->xs[k], x0), screen(d->ys[k], y0), u, v);
    }
  }
}

void MapTrackDataSourceLayerPendrovaImpl::drawBarb(QPainter* painter, int x, int y, double u, double v) {
  // The speed in m/s is converted to knots and rounded to a multiple of 5, so 13.9 m/s is about 27
  // knots and rounds to 25. The direction is atan2(u, v) in degrees, shifted into 0 .. 360.
  const double speed = std::hypot(u, v);
  const double knots = 1.94384449 * speed;
  double direction = std::atan2(u, v) * 57.29577951308232;
  if (direction < 0) direction += 360;
  const int r = int(std::round(knots / 5)) * 5;
  // The rounded speed is a non-negative multiple of 5, so below 3 means 0, which draws a calm
  // circle instead of a staff.
  if (r < 3) {
    painter->drawEllipse(QRect(x - 2, y - 2, 4, 4));
    return;
  }
  // A 25-pixel staff runs from the point, turned to the direction with QLineF's angle. Pennants
  // and barbs attach at its far end.
  QLineF staff(QPointF(x, y), QPointF(x + 25, y));
  staff.setAngle(direction);
  painter->drawLine(staff);
  const QPointF e = staff.p2();
  const double a = staff.angle();
  int j = 0;
  // Each call returns a transform at the staff end, turned with the staff and shifted 4 pixels
  // further than the previous one, so pennants and barbs stack in order.
  const auto place = [&]() {
    QTransform t;
    t.translate(e.x(), e.y());
    t.rotate(-(a - 90));
    t.translate(0, 4 * j++);
    return t;
  };
  // There is one pennant per 50, one long barb per remaining 10 and one short barb for a remaining
  // 5. For example, 25 knots gives two long barbs and one short one.
  for (int p = 0; p < r / 50; ++p) {
    const QTransform t = place();
    // save and restore keep the solid black brush from affecting later drawing with this painter.
    painter->save();
    painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter->drawPolygon(t.map(QPolygonF({QPointF(0, 0), QPointF(10, -2), QPointF(0, -4)})));
    painter->restore();
  }
  for (int b = 0; b < (r % 50) / 10; ++b) painter->drawLine(place().map(QLineF(0, 0, 10, 0)));
  for (int b = 0; b < ((r % 50) % 10) / 5; ++b) painter->drawLine(place().map(QLineF(0, 0, 5, 0)));
}
