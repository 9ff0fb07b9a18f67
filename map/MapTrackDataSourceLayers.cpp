/*
 * Implements the lighter track layers. One draws a marker and label at each track's position at
 * the current time. One draws per-track convex hulls of the time window and reports their areas to
 * the stats list. One draws plain polylines of whole tracks, and one draws polylines of the time
 * window with selected ranges emphasised. Every layer except the hull reads world pixels from the
 * track's optimized draw data. The time lookups binary-search its timestamps, so they rely on
 * those being in ascending order. Only the marker and hull layers call the source's prepare before
 * reading tracks.
 */
#include "map/MapTrackDataSourceLayers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "app/settings.h"
#include "map/HullAreaStats.h"
#include "map/MapTrackDataSource.h"
#include "map/OptimizedDrawData.h"
#include "model/utils.h"
#include "timeviews/TimeHubMath.h"
#include "timeviews/time_widget.h"

namespace {

void requireActive(const QPainter& painter) {
  if (!painter.isActive()) throw std::logic_error("painter not active");
}

// The index of the first kept point stamped t or later (the size when none is).
size_t firstAtOrAfter(const OptimizedDrawData& d, int64_t t) {
  // lower_bound over the ascending stamps: stamps 10, 20, 30 with t 15 give 1.
  return size_t(std::lower_bound(d.timestamps.begin(), d.timestamps.end(), t) - d.timestamps.begin());
}

QPointF screenPoint(const OptimizedDrawData& d, size_t j, int64_t x0, int64_t y0) {
  // Takes the world pixels minus the origin in 64 bits, then converts to double.
  return QPointF(double(d.xs[j] - x0), double(d.ys[j] - y0));
}

}  // namespace

QString positionMarkerLabel(const QString& name, double lon, double lat, bool showIds, bool showCoordinates) {
  QString label;
  if (showIds) label += name;
  // With both flags off the label is empty, and paint then draws no text. Coordinates alone give
  // ':[lon,lat]' with no name in front.
  if (showCoordinates)
    label += ":[" + QString::number(lon, 'g', 6) + "," + QString::number(lat, 'g', 6) + "]";
  return label;
}

bool positionAtTime(const OptimizedDrawData& d, int64_t t, double& wx, double& wy) {
  const size_t m = d.timestamps.size();
  if (m == 0) return false;
  // With stamps 10, 20, 30, t 25 picks n 1 and interpolates halfway, and t 30 picks n 2, the last
  // point, exactly. t 35 and t 5 both return false.
  const size_t first = firstAtOrAfter(d, t);
  // The kept point at or before t.
  size_t n = 0;
  if (first == m)
    n = m - 1;
  else if (d.timestamps[first] == t)
    n = first;
  else if (first == 0)
    return false;  // before the first point
  else
    n = first - 1;
  if (n + 1 == m) {
    // The last point counts only at its exact stamp, and later times have no position.
    if (d.timestamps[n] != t) return false;  // past the last fix
    wx = double(d.xs[n]);
    wy = double(d.ys[n]);
    return true;
  }
  const int64_t span = d.timestamps[n + 1] - d.timestamps[n];
  // Points stamped alike: t is their stamp, so the first of them is the position.
  const double f = span == 0 ? 0.0 : double(t - d.timestamps[n]) / double(span);
  wx = double(d.xs[n]) + double(d.xs[n + 1] - d.xs[n]) * f;
  wy = double(d.ys[n]) + double(d.ys[n + 1] - d.ys[n]) * f;
  return true;
}

// ---------------------------------------------------------------------------------------
// Position marker

MapTrackDataSourceInterpolationLayer::MapTrackDataSourceInterpolationLayer(MapTrackDataSource* source,
                                                                           time_widget* time)
    : source_(source), time_(time) {}

void MapTrackDataSourceInterpolationLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection,
                                                 int64_t x0, int64_t y0) {
  painter.save();
  painter.setPen(QColor("#2020ff"));
  // Settings are read once per paint, not once per track.
  settings s;
  const bool showCoordinates = s.getShowCoordinates();
  const bool showIds = s.getShowIndividualIds();
  const bool individualColor = s.getUseIndividualColor();
  const int64_t t = time_->get_current_time();
  source_->prepare();
  painter.setFont(Fonts::monospace());
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    const OptimizedDrawData* d = get_optimized_draw_data(projection, *source_, i);
    double wx = 0;
    double wy = 0;
    // A track with no position at t, because t is before its first or after its last point, gets
    // no marker.
    if (!positionAtTime(*d, t, wx, wy)) continue;
    const double lon = projection.x_to_lon(wx);
    const double lat = projection.y_to_lat(wy);
    const double sx = wx - double(x0);
    const double sy = wy - double(y0);
    // Markers more than 100000 pixels from the origin are skipped, which keeps the int conversion
    // below in range. The negated test also skips NaN.
    if (!(sx > -100000 && sx < 100000 && sy > -100000 && sy < 100000)) continue;
    const QColor colour = individualColor ? source_->getTrackColor(i) : QColor(0, 0, 255);
    painter.setPen(colour);
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    const int ix = int(sx);
    const int iy = int(sy);
    // Draws a 4 x 4 disc around the truncated position. The label starts 6 pixels to the right and
    // 4 pixels down.
    painter.drawEllipse(QRect(ix - 2, iy - 2, 4, 4));
    const QString label = positionMarkerLabel(source_->getTrackName(i), lon, lat, showIds, showCoordinates);
    if (!label.isEmpty()) painter.drawText(QPointF(sx + 6, sy + 4), label);
  }
  painter.restore();
}

// ---------------------------------------------------------------------------------------
// Convex hull

MapTrackDataSourceLayerConvexHull::MapTrackDataSourceLayerConvexHull(MapTrackDataSource* source, time_widget* time,
                                                                     IHullAreaStats* stats)
    : source_(source), time_(time), stats_(stats) {}

void MapTrackDataSourceLayerConvexHull::paint(QPainter& painter, QImage*, mercator_projection const& projection,
                                              int64_t x0, int64_t y0) {
  requireActive(painter);
  const int64_t end = time_->get_current_time();
  // "Complete Track" is the largest window: everything up to the current time.
  const int64_t start = timemath::saturatingSub(end, time_->get_current_time_window_from_combobox());
  source_->prepare();
  // Stats are reset before the loop and refreshed after it, so the list shows only the hulls
  // listed in this paint.
  stats_->resetHullData();
  const QString highlight = stats_->getHighlightGrouping();
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    const QString name = source_->getTrackName(i);
    const QColor colour = source_->getTrackColor(i);
    try {
      // hulls_ serves the hull for this track and window. endPass is called once after the loop
      // ends the pass.
      const TrackHull& hull = hulls_.get(*source_, i, start, end);
      // A track with fewer than three hull points in the window has no area to list.
      if (hull.vertices.size() < 3) continue;
      stats_->setHullArea(name, hull.areaKm2, colour);
      QPainterPath path;
      for (size_t j = 0; j < hull.vertices.size(); ++j) {
        // Vertices are projected from lon/lat here and truncated to whole pixels.
        const QPointF p(double(int64_t(projection.lon_to_x(hull.vertices[j].lon) - double(x0))),
                        double(int64_t(projection.lat_to_y(hull.vertices[j].lat) - double(y0))));
        if (j == 0)
          path.moveTo(p);
        else
          path.lineTo(p);
      }
      path.closeSubpath();
      const bool highlighted = name == highlight;
      // The track whose name matches the highlight grouping gets a 7-pixel white outline instead
      // of its own colour.
      painter.setPen(QPen(QBrush(highlighted ? QColor(Qt::white) : colour), highlighted ? 7.0 : 2.5, Qt::SolidLine,
                          Qt::SquareCap, Qt::BevelJoin));
      painter.drawPath(path);
      QColor fill = colour;
      fill.setAlpha(64);
      // Fills the area with the track colour at alpha 64.
      painter.fillPath(path, fill);
    } catch (const std::exception& e) {
      std::cerr << "convex hull of " << name.toStdString() << ": " << e.what() << std::endl;
    }
  }
  hulls_.endPass();
  stats_->listRefresh();
}

// ---------------------------------------------------------------------------------------
// Plain polylines

MapTrackDataSourceLayerSimple::MapTrackDataSourceLayerSimple(MapTrackDataSource* source) : source_(source) {}

void MapTrackDataSourceLayerSimple::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x0,
                                          int64_t y0) {
  requireActive(painter);
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    const OptimizedDrawData* d = get_optimized_draw_data(projection, *source_, i);
    // Empty tracks are skipped, because the path starts at point 0.
    if (d->xs.empty()) continue;
    painter.setPen(source_->getTrackColor(i));
    QPainterPath path;
    path.moveTo(double(int32_t(d->xs[0] - x0)), double(int32_t(d->ys[0] - y0)));
    for (size_t j = 1; j < d->xs.size(); ++j) path.lineTo(double(int32_t(d->xs[j] - x0)), double(int32_t(d->ys[j] - y0)));
    painter.drawPath(path);
  }
}

// ---------------------------------------------------------------------------------------
// Time-window polylines

MapTrackDataSourceLayerMultiSeg::MapTrackDataSourceLayerMultiSeg(MapTrackDataSource* source, time_widget* time)
    : source_(source), time_(time) {}

void MapTrackDataSourceLayerMultiSeg::paint(QPainter& painter, QImage*, mercator_projection const& projection,
                                            int64_t x0, int64_t y0) {
  requireActive(painter);
  const int64_t start = time_->get_current_time_window_start();
  const int64_t end = time_->get_current_time_window_end();
  const std::vector<time_range>& selection = time_->selection;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < source_->getNumTracks(); ++i) {
    if (!source_->isTrackEnabled(i)) continue;
    const OptimizedDrawData& d = *get_optimized_draw_data(projection, *source_, i);
    const QColor colour = source_->getTrackColor(i);
    const size_t m = d.timestamps.size();
    // from .. to - 1 are the kept points with start <= stamp <= end. Stamps 10, 20, 30, 40 with a
    // window of 15 .. 30 give points 1 .. 2.
    const size_t from = firstAtOrAfter(d, start);
    const size_t to = size_t(std::upper_bound(d.timestamps.begin(), d.timestamps.end(), end) - d.timestamps.begin());
    const auto pathOf = [&](size_t a, size_t b) {  // kept points a .. b - 1
      QPainterPath path;
      for (size_t j = a; j < b; ++j) {
        if (j == a)
          path.moveTo(screenPoint(d, j, x0, y0));
        else
          path.lineTo(screenPoint(d, j, x0, y0));
      }
      return path;
    };
    if (!selection.empty()) {
      QColor faint = colour;
      faint.setAlpha(64);
      painter.setPen(faint);
      // max(from, to) turns an inverted window into an empty path rather than an invalid range.
      painter.drawPath(pathOf(from, std::max(from, to)));
      for (const time_range& r : selection) {
        const size_t a = firstAtOrAfter(d, r.min);
        const size_t b = size_t(std::upper_bound(d.timestamps.begin(), d.timestamps.end(), r.max) - d.timestamps.begin());
        // From the point before the range to the point after it.
        const size_t pathFrom = a > 0 ? a - 1 : 0;
        const size_t pathTo = std::min(m, b + 1);
        // Each range is drawn over the faint path whether or not it lies inside the time window.
        painter.setPen(QPen(colour, 1.5));
        painter.drawPath(pathOf(pathFrom, pathTo));
        painter.setPen(QPen(colour, 2.5));
        for (size_t j = a; j < b; ++j) painter.drawPoint(screenPoint(d, j, x0, y0));
      }
    } else {
      painter.setPen(colour);
      painter.drawPath(pathOf(from, std::max(from, to)));
      if (source_->isTrackPointColorEnabled(i)) {
        for (size_t j = from; j < to; ++j) {
          // Without a selection, per-point colours become 3-pixel dots on every point in the
          // window, with one source call per point.
          painter.setPen(QPen(source_->getTrackPointColor(i, d.indices[j]), 3.0));
          painter.drawPoint(screenPoint(d, j, x0, y0));
        }
      }
    }
  }
  painter.restore();
}
