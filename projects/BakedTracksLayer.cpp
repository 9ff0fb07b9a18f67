#include "projects/BakedTracksLayer.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "loading/StudyInterfaces.h"
#include "map/WindPainter.h"
#include "timeviews/time_widget.h"

namespace {

// The world pixel of a fraction, exactly as the projection computes it.
inline double toPixel(double fraction, double m) { return std::min(std::max(fraction * m, 0.), m - 1.); }

// 1 above, 2 below, 4 right, 8 left of a w x h image.
inline int outcode(int64_t x, int64_t y, int w, int h) {
  int code = 0;
  if (y < 0) code |= 1;
  if (y > h - 1) code |= 2;
  if (x > w - 1) code |= 4;
  if (x < 0) code |= 8;
  return code;
}

// Moves an end that lies outside onto the image border along the line to the other end.
void clipEnd(int code, int64_t& x, int64_t& y, float& a, int64_t ox, int64_t oy, float oa, int w, int h) {
  if (code == 0) return;
  const double dx = double(ox - x), dy = double(oy - y);
  const double slope = dy / dx;
  if (code & (4 | 8)) {
    const int64_t nx = x > w - 1 ? w - 1 : 0;
    const int64_t ny = int64_t(double(y) + slope * double(nx - x));
    if (ny >= 0 && ny <= h - 1) {
      a = float(a + (oa - a) * double(nx - x) / dx);
      x = nx;
      y = ny;
      return;
    }
    if (!(code & (1 | 2))) {
      x = nx;
      y = ny;
      return;
    }
  }
  const int64_t ny = y > h - 1 ? h - 1 : 0;
  const int64_t nx = int64_t(double(x) + double(ny - y) / slope);
  a = float(a + (oa - a) * double(ny - y) / dy);
  x = nx;
  y = ny;
}

}  // namespace

BakedTracksLayer::BakedTracksLayer(const BakedTracks& tracks, time_widget* time, IStudies* studies)
    : tracks_(&tracks), time_(time), studies_(studies) {}

BakedTracksLayer::~BakedTracksLayer() = default;

void BakedTracksLayer::drawClippedLine(WindPainter& painter, int64_t x0, int64_t y0, float a0, int64_t x1, int64_t y1,
                                       float a1) {
  const int w = painter.width, h = painter.height;
  const int c0 = outcode(x0, y0, w, h), c1 = outcode(x1, y1, w, h);
  if ((c0 | c1) == 0) {
    painter.bresenham_line(int(x0), int(y0), a0, int(x1), int(y1), a1);
    return;
  }
  if (c0 & c1) return;
  int64_t ax = x0, ay = y0, bx = x1, by = y1;
  float aa = a0, ba = a1;
  clipEnd(c0, ax, ay, aa, x1, y1, a1, w, h);
  clipEnd(c1, bx, by, ba, x0, y0, a0, w, h);
  if (outcode(ax, ay, w, h) == 0 && outcode(bx, by, w, h) == 0) {
    painter.bresenham_line(int(ax), int(ay), aa, int(bx), int(by), ba);
    return;
  }
  std::cerr << "invalid line after clipping (2)! " << ax << ", " << ay << ", " << bx << ", " << by << std::endl;
}

namespace {

// The first position in [from, to) whose time is not before t (`after`: after t).
int64_t firstTime(const BakedTrack& track, int64_t from, int64_t to, int64_t t, bool after) {
  while (from < to) {
    const int64_t mid = from + (to - from) / 2;
    const int64_t tm = track.point(mid).time;
    if (after ? tm <= t : tm < t)
      from = mid + 1;
    else
      to = mid;
  }
  return from;
}

}  // namespace

template <class Take>
void BakedTracksLayer::walkTrail(const BakedTrack& track, int64_t ws, int64_t t, mercator_projection const& projection,
                                 int64_t x0, int64_t y0, Take&& take) {
  const auto [first, end] = candidatePointRange(track.index(), ws, t);
  if (end - first < 2) return;
  const double m = double(projection.map_size);
  const double ox = double(x0), oy = double(y0);
  const double span = double(t) - double(ws);
  const double perMs = span > 0 ? 1. / span : 0.;
  const auto alpha = [&](int64_t ts) -> float { return float(1. - (double(t) - double(ts)) * perMs); };
  // A vertex is handed on once the next one is known to lie on another pixel; `v` may already
  // stand for several vertices on one pixel.
  Vertex pending{0, 0, 0.f, 0.f, 0.f, 0};
  const auto add = [&](const Vertex& v) {
    if (pending.count > 0) {
      if (merge_ && pending.x == v.x && pending.y == v.y) {
        pending.alphaStay = v.count > 1 ? v.alphaStay : pending.alphaOut;
        pending.alphaOut = v.alphaOut;
        pending.count += v.count;
        return;
      }
      take(pending);
    }
    pending = v;
  };
  const auto push = [&](double wx, double wy, float a) { add({int64_t(wx - ox), int64_t(wy - oy), a, a, a, 1}); };
  const auto position = [&](int64_t k, double& x, double& y) {
    const BakedPoint p = track.point(k);
    x = toPixel(projection.lon_to_fraction(p.lon), m);
    y = toPixel(projection.lat_to_fraction(p.lat), m);
  };
  // Equal times give the fraction 0: the position of the earlier fix.
  const auto fraction = [](int64_t at, int64_t tp, int64_t tq) {
    return tq > tp ? (double(at) - double(tp)) / (double(tq) - double(tp)) : 0.;
  };
  // The vertices of the segments (k, k + 1) for k in [from, to), one by one; false where the
  // points pass t.
  const auto segments = [&](int64_t from, int64_t to) {
    if (from >= to) return true;
    int64_t tp = track.point(from).time;
    double px, py;
    position(from, px, py);
    for (int64_t k = from; k < to; ++k) {
      const int64_t tq = track.point(k + 1).time;
      double qx, qy;
      position(k + 1, qx, qy);
      if (tp <= ws) {
        if (ws <= tq) {
          const double f = fraction(ws, tp, tq);
          push(px + (qx - px) * f, py + (qy - py) * f, 0.f);
        } else if (tp <= t && t <= tq) {
          const double f = fraction(t, tp, tq);
          push(px, py, alpha(tp));
          push(px + (qx - px) * f, py + (qy - py) * f, 1.f);
        }
      } else {
        // Points are sorted by time: nothing after t follows.
        if (t < tp) return false;
        push(px, py, alpha(tp));
        if (t <= tq) {
          const double f = fraction(t, tp, tq);
          push(px + (qx - px) * f, py + (qy - py) * f, 1.f);
        }
      }
      tp = tq;
      px = qx;
      py = qy;
    }
    return true;
  };

  // Packed pixels hold the world of level 22 at most (the map's deepest).
  if (!merge_ || projection.map_size > BakedTrackPixels::kLargestMap) {
    segments(first, end - 1);
  } else {
    // The times are sorted (checked when the track was opened), which splits the segments into
    // three runs: those that end before min(ws, t) give nothing; up to the first point after
    // ws, each segment is taken as above; from there up to the last point before t, each gives
    // its first point alone, taken in runs of points on one pixel from the kept pixels of the
    // level; the rest is taken as above again.
    const int64_t head = std::max(first, firstTime(track, first + 1, end, std::min(ws, t), false) - 1);
    const int64_t inside = std::min(end - 1, std::max(head, firstTime(track, first, end, ws, true)));
    const int64_t tail = std::max(inside, std::min(firstTime(track, inside, end, t, false) - 1, end - 1));
    segments(head, inside);
    if (inside < tail) {
      const uint32_t* xy = pixels_.pixels(track, inside, tail, projection);
      for (int64_t i = inside; i < tail;) {
        const uint32_t px = xy[2 * i], py = xy[2 * i + 1];
        int64_t j = i + 1;
        while (j < tail && xy[2 * j] == px && xy[2 * j + 1] == py) ++j;
        const float in = alpha(track.point(i).time);
        Vertex v{BakedTrackPixels::screen(px, x0), BakedTrackPixels::screen(py, y0), in, in, in, int(j - i)};
        if (j - i > 1) {
          v.alphaStay = alpha(track.point(j - 2).time);
          v.alphaOut = alpha(track.point(j - 1).time);
        }
        add(v);
        i = j;
      }
    }
    segments(tail, end - 1);
  }
  if (pending.count > 0) take(pending);
}

void BakedTracksLayer::trailVertices(const BakedTrack& track, int64_t ws, int64_t t,
                                     mercator_projection const& projection, int64_t x0, int64_t y0,
                                     std::vector<Vertex>& out) {
  out.clear();
  walkTrail(track, ws, t, projection, x0, y0, [&out](const Vertex& v) { out.push_back(v); });
}

void BakedTracksLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x0,
                             int64_t y0) {
  if (!painter.isActive()) throw std::logic_error("painter not active");
  const QRect window = painter.window();
  const int width = window.width(), height = window.height();
  if (width <= 0 || height <= 0) return;
  const int64_t ws = time_->get_current_time_window_start();
  const int64_t t = time_->get_current_time();

  struct Shown {
    const BakedTrack* track;
    uint32_t color;
  };
  std::vector<Shown> shown;
  for (const BakedTrack* track : *tracks_)
    if (track && studies_->isSensorEnabled(track->identity()))
      shown.push_back({track, studies_->getSensorColor(track->identity()).rgb()});

  // The rasteriser takes at most 4096 x 4096 pixels: larger views are painted in pieces. A
  // piece reaches 2 pixels into its neighbours, so the five-pixel crosses along a seam (drawn
  // only where they fit the image whole) are not lost.
  constexpr int kMargin = 2;
  constexpr int kInner = kMaxPiece - 2 * kMargin;
  const bool single = width <= kMaxPiece && height <= kMaxPiece;
  const int stepX = single ? width : kInner, stepY = single ? height : kInner;
  for (int top = 0; top < height; top += stepY) {
    for (int left = 0; left < width; left += stepX) {
      const int ix0 = single ? 0 : std::max(0, left - kMargin);
      const int iy0 = single ? 0 : std::max(0, top - kMargin);
      const int ix1 = single ? width : std::min(width, left + stepX + kMargin);
      const int iy1 = single ? height : std::min(height, top + stepY + kMargin);
      QImage& image = image_;
      if (image.width() != ix1 - ix0 || image.height() != iy1 - iy0) {
        image = QImage(ix1 - ix0, iy1 - iy0, QImage::Format_ARGB32);
        if (image.isNull()) throw std::runtime_error("out of memory for the track image");
      }
      image.fill(0);
      if (!shown.empty()) {
        // The vertices go straight to the rasteriser (a whole-track trail has a million).
        WindPainter wind(image);
        wind.size = 2;
        for (const Shown& s : shown) {
          wind.color = s.color;
          bool first = true;
          Vertex last{};
          // View pixels, shifted to the piece after truncation (as one image would have them).
          walkTrail(*s.track, ws, t, projection, x0, y0, [&](Vertex v) {
            v.x -= ix0;
            v.y -= iy0;
            if (!first) drawClippedLine(wind, last.x, last.y, last.alphaOut, v.x, v.y, v.alphaIn);
            // Zero-length lines between merged vertices leave the pixel with this alpha.
            if (v.count > 1 && outcode(v.x, v.y, wind.width, wind.height) == 0)
              wind.draw_point(int(v.x), int(v.y), v.alphaStay);
            first = false;
            last = v;
          });
        }
      }
      const QRect inner(left - ix0, top - iy0, std::min(stepX, width - left), std::min(stepY, height - top));
      painter.drawImage(QPoint(left, top), image, inner);
    }
  }
}
