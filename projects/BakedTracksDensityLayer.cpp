/*
 * Counts fixes per 16-pixel cell over hour-long windows and paints them as a heat map. paint()
 * counts four consecutive hours around the current one and blends each neighbouring pair on a
 * log10 scale at t - 1h, t and t + 1h. It weights the three blends 1/4, 1/2 and 1/4, then fills
 * each cell with a gradient colour whose alpha grows with the value. getDensityMap() reads points
 * through the kept fractions, so a repaint reuses chunks already projected.
 */
#include "projects/BakedTracksDensityLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "loading/StudyInterfaces.h"
#include "map/ColorGradient.h"
#include "timeviews/time_widget.h"

namespace {

// Clamps like the projection's pixel: with m = 1024, fraction 0.5 gives 512, and fractions outside
// [0, 1) are held to 0 or 1023.
inline double toPixel(double fraction, double m) { return std::min(std::max(fraction * m, 0.), m - 1.); }

// First point in [from, to) with a time not before t (points are sorted by time).
int64_t firstAtOrAfter(const BakedTrack& track, int64_t from, int64_t to, int64_t t) {
  // This is a lower-bound search: points before `from` stay earlier than t, and points at or after
  // `to` stay not earlier. An empty range returns `from` unchanged.
  while (from < to) {
    const int64_t mid = from + (to - from) / 2;
    if (track.point(mid).time < t)
      from = mid + 1;
    else
      to = mid;
  }
  return from;
}

}  // namespace

BakedTracksDensityLayer::BakedTracksDensityLayer(const BakedTracks& tracks, time_widget* time, IStudies* studies)
    : tracks_(&tracks), time_(time), studies_(studies) {}

BakedTracksDensityLayer::~BakedTracksDensityLayer() = default;

array2d<int> BakedTracksDensityLayer::getDensityMap(int64_t centre, int64_t window, int width, int height,
                                                    mercator_projection const& projection, int64_t x0, int64_t y0) {
  array2d<int> map(width / kCell + 1, height / kCell + 1);
  const int64_t lo = centre - window / 2, hi = centre + window / 2;
  // Division truncates toward zero: x0 = 35 gives ax = 32, and x0 = -35 gives ax = -32.
  const int64_t ax = (x0 / kCell) * kCell, ay = (y0 / kCell) * kCell;
  const double m = double(projection.map_size);
  const int64_t columns = map.width(), rows = map.height();
  int* cells = map.data();
  for (const BakedTrack* track : *tracks_) {
    if (!track || !studies_->isSensorEnabled(track->identity())) continue;
    const auto [first, end] = candidatePointRange(track->index(), lo, hi);
    if (first >= end) continue;
    // Only the points with times in [lo, hi].
    const int64_t from = firstAtOrAfter(*track, first, end, lo);
    // Adding 1 to hi keeps the points at time hi itself. INT64_MAX is passed unchanged because
    // adding 1 would overflow.
    const int64_t to = firstAtOrAfter(*track, from, end, hi == INT64_MAX ? hi : hi + 1);
    if (from >= to) continue;
    // The array is indexed from point 0, so xy[2i] holds point i for i in [from, to). The pointer
    // is valid only until the next call to fractions().
    const double* xy = fractions_.fractions(*track, from, to, projection);
    for (int64_t i = from; i < to; ++i) {
      // Toward zero: offsets of -15 to -1 pixels fall into cell 0.
      const int64_t column = int64_t(toPixel(xy[2 * i], m) - double(ax)) / kCell;
      const int64_t row = int64_t(toPixel(xy[2 * i + 1], m) - double(ay)) / kCell;
      if (column < 0 || row < 0 || column >= columns || row >= rows) continue;
      ++cells[column + row * columns];
    }
  }
  return map;
}

array2d<double> BakedTracksDensityLayer::interpolateLogDensityMap(const array2d<int>& a, int64_t tA,
                                                                  const array2d<int>& b, int64_t tB, int64_t t) {
  array2d<double> out(a.width(), a.height());
  // tau is where t falls between tA and tB: tA = 0, tB = 3600000 and t = 900000 give 0.25. Equal
  // times give 0, so A is taken alone.
  const double tau = tB != tA ? (double(t) - double(tA)) / (double(tB) - double(tA)) : 0.;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      out.set(x, y, std::log10(double(b.get(x, y)) + 1.) * tau + (1. - tau) * std::log10(double(a.get(x, y)) + 1.));
  return out;
}

void BakedTracksDensityLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x0,
                                    int64_t y0) {
  if (!painter.isActive()) throw std::logic_error("painter not active");
  const QRect viewport = painter.viewport();
  const int width = std::max(0, viewport.width()), height = std::max(0, viewport.height());
  const int64_t t = time_->get_current_time();
  // Truncates to the hour: t = 5400000 gives h0 = 3600000.
  const int64_t h0 = (t / kHour) * kHour;

  // Each map counts the hour centred on its time, from half an hour before to half an hour after.
  const array2d<int> d0 = getDensityMap(h0 - kHour, kHour, width, height, projection, x0, y0);
  const array2d<int> d1 = getDensityMap(h0, kHour, width, height, projection, x0, y0);
  const array2d<int> d2 = getDensityMap(h0 + kHour, kHour, width, height, projection, x0, y0);
  const array2d<int> d3 = getDensityMap(h0 + 2 * kHour, kHour, width, height, projection, x0, y0);
  // The three blends sit at t - 1h, t and t + 1h. Each lies between the two maps whose centres
  // enclose it.
  const array2d<double> l0 = interpolateLogDensityMap(d0, h0 - kHour, d1, h0, t - kHour);
  const array2d<double> l1 = interpolateLogDensityMap(d1, h0, d2, h0 + kHour, t);
  const array2d<double> l2 = interpolateLogDensityMap(d2, h0 + kHour, d3, h0 + 2 * kHour, t + kHour);

  const int64_t ax = (x0 / kCell) * kCell, ay = (y0 / kCell) * kCell;
  std::cerr << "px1=" << x0 << ", ax1=" << ax << ", xx=" << (15 - x0 % kCell) << std::endl;
  // The count is rounded up: a width of 100 gives 7 columns.
  const int columns = (width + kCell - 1) / kCell, rows = (height + kCell - 1) / kCell;
  array2d<double> s(columns, rows);
  double maxDensity = 0;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      // Three hours are smoothed with weights 1/4, 1/2 and 1/4. A cell with no fixes in any hour
      // gives 0.
      const double v = 0.25 * l0.get(i, j) + 0.5 * l1.get(i, j) + 0.25 * l2.get(i, j);
      s.set(i, j, v);
      maxDensity = std::max(maxDensity, v);
    }
  std::cerr << "maxDensity=" << maxDensity << std::endl;

  ColorGradient gradient;
  gradient.add(0, "Black");
  gradient.add(0.4, "Purple");
  gradient.add(0.6, "Red");
  gradient.add(0.8, "Yellow");
  gradient.add(1, "White");
  const auto colour = [&gradient](double v) {
    QColor c = gradient.get(v);
    // The alpha follows the value, so low densities fade out: v = 0.5 gives alpha 127.
    c.setAlpha(255. * v > 0 ? int(255. * v) : 0);
    return c;
  };

  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      // The value is divided by 4 and clamped to [0, 1]: a smoothed log value of 2 (99 fixes in
      // each hour) gives 0.5.
      double v = 0.25 * s.get(i, j);
      v = v > 0 ? std::min(v, 1.) : 0.;
      // A cell without fixes is fully transparent: nothing to fill.
      if (!(255. * v >= 1.)) continue;
      // Cell i is placed at its grid pixel relative to the view origin, shifted one pixel left and
      // up.
      painter.fillRect(QRect(int(ax - x0 - 1 + kCell * i), int(ay - y0 - 1 + kCell * j), kCell, kCell), colour(v));
    }

  // The legend is 100 squares of 5 pixels running down from y = 10, covering values 0 to 1.
  for (int i = 0; i < 100; ++i) painter.fillRect(QRect(10, 10 + 5 * i, 5, 5), colour(i / 99.));
  const char* labels[] = {"1", "10", "100", "1000", "10000"};
  // Labels sit 125 pixels apart, every 25 squares, which is about a quarter of the scale. After
  // the division by 4, that is one power of ten of count + 1.
  for (int i = 0; i < 5; ++i) painter.drawText(QPoint(20, 10 + 125 * i), QString::fromLatin1(labels[i]));
}
