#include "map/WindPainter.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// Truncation toward zero of a float that may be huge or NaN: values beyond int's range become
// its ends (outside any image), NaN becomes INT_MIN.
int truncToInt(float f) {
  if (!(f == f)) return INT_MIN;
  if (f <= -2147483648.f) return INT_MIN;
  if (f >= 2147483520.f) return INT_MAX;
  return static_cast<int>(f);
}

// ceil / floor of a finite double, limited to lo .. hi before it becomes an int.
int ceilWithin(double v, int lo, int hi) { return static_cast<int>(std::clamp(std::ceil(v), double(lo), double(hi))); }
int floorWithin(double v, int lo, int hi) { return static_cast<int>(std::clamp(std::floor(v), double(lo), double(hi))); }

}  // namespace

int LineClipping::outcode(int x, int y) const {
  int code = 0;
  if (y < ymin) code |= 1;
  if (y > ymax) code |= 2;
  if (x > xmax) code |= 4;
  if (x < xmin) code |= 8;
  return code;
}

void LineClipping::resetendpt(int code, int x1, int y1, int, int x2, int y2, int& x, int& y) const {
  // Differences in 64 bits: screen coordinates far outside must not overflow.
  const float m = float(int64_t(y2) - y1) / float(int64_t(x2) - x1);
  if (code & (4 | 8)) {
    x = (code & 8) ? xmin : xmax;
    y = truncToInt(m * float(int64_t(x) - x1) + float(y1));
    if (y >= ymin && y <= ymax) return;
  }
  if (code & (1 | 2)) {
    y = (code & 1) ? ymin : ymax;
    x = truncToInt(float(int64_t(y) - y1) / m + float(x1));
    return;
  }
  if (!(code & (4 | 8))) {
    x = x1;
    y = y1;
  }
}

WindPainter::WindPainter(QImage& image) : width(0), height(0), pixels(nullptr), color(0), size(1) {
  if (image.depth() != 32) throw std::logic_error("expect QImage with 32 bit depth");
  if (image.height() > 4096 || image.width() > 4096)
    throw std::logic_error("expect QImage with max 4096x4096 resolution");
  pixels = reinterpret_cast<uint32_t*>(image.bits());
  width = image.width();
  height = image.height();
  std::memset(blocks, 0, sizeof blocks);
}

uint32_t WindPainter::alphaColor(float alpha) const {
  // Out-of-range alphas (rounding in a fade, NaN) would spill into the colour bits.
  const float a = alpha > 0.f ? std::min(alpha, 1.f) : 0.f;
  return (uint32_t(int(a * 255.f)) << 24) | (color & 0xFFFFFFu);
}

void WindPainter::plus(int x, int y, uint32_t value) {
  if (x < 1 || x > width - 2 || y < 1 || y > height - 2) return;
  put(x, y, value);
  put(x + 1, y, value);
  put(x - 1, y, value);
  put(x, y + 1, value);
  put(x, y - 1, value);
}

void WindPainter::blend(int x, int y) {
  uint32_t& p = pixels[x + static_cast<intptr_t>(y) * width];
  p = ((((color >> 24) + (p >> 24)) >> 1) << 24) | (color & 0xFFFFFFu);
  blocks[insideBlockIndex(x, y)] = 1;
}

void WindPainter::draw_point(int x, int y) {
  if (size == 1) {
    if (contains(x, y)) put(x, y, color);
  } else if (size == 2) {
    plus(x, y, color);
  } else {
    draw_circle_filled(x, y);
  }
}

void WindPainter::draw_point(int x, int y, float alpha) {
  const uint32_t value = alphaColor(alpha);
  if (size == 1) {
    if (contains(x, y)) put(x, y, value);
  } else {
    plus(x, y, value);
  }
}

void WindPainter::point_blend(int x, int y) {
  if (contains(x, y)) blend(x, y);
}

void WindPainter::draw_circle_filled(int cx, int cy) {
  const int r = size / 2;
  if (r < 0) return;
  const int64_t limit = int64_t(r + 1) * (r + 1);
  // Only the offsets that land in the image are visited (column 0 excluded).
  const int64_t jFrom = std::max<int64_t>(-r, -int64_t(cy));
  const int64_t jTo = std::min<int64_t>(r, int64_t(height) - 1 - cy);
  const int64_t iFrom = std::max<int64_t>(-r, 1 - int64_t(cx));
  const int64_t iTo = std::min<int64_t>(r, int64_t(width) - 1 - cx);
  // Row by row: the disc's half width on the row, then one span of blends. Dots are drawn
  // by the million, most of them wholly inside, so the span saves the test per pixel.
  const uint32_t rgb = color & 0xFFFFFFu;
  const uint32_t penAlpha = color >> 24;
  // The largest w with w * w + j * j < limit (|j| <= r, so w >= 0).
  const auto halfWidth = [limit](int64_t j) {
    int64_t w = static_cast<int64_t>(std::sqrt(double(limit - 1 - j * j)));
    while (w > 0 && w * w + j * j >= limit) --w;
    while ((w + 1) * (w + 1) + j * j < limit) ++w;
    return w;
  };
  // Dots come by the million at one size: the half widths of its rows are kept.
  const bool table = r <= kDiscTableRadius;
  if (table && discRadius_ != r) {
    discHalfWidths_.resize(size_t(r) + 1);
    for (int64_t j = 0; j <= r; ++j) discHalfWidths_[size_t(j)] = halfWidth(j);
    discRadius_ = r;
  }
  for (int64_t j = jFrom; j <= jTo; ++j) {
    const int64_t w = table ? discHalfWidths_[size_t(j < 0 ? -j : j)] : halfWidth(j);
    const int64_t from = std::max(-w, iFrom);
    const int64_t to = std::min(w, iTo);
    if (from > to) continue;
    const int y = int(cy + j);
    const int xa = int(cx + from);
    const int xb = int(cx + to);
    uint32_t* row = pixels + static_cast<intptr_t>(y) * width;
    for (int x = xa; x <= xb; ++x) row[x] = ((((penAlpha + (row[x] >> 24)) >> 1) << 24) | rgb);
    for (int bx = xa >> 6; bx <= (xb >> 6); ++bx) blocks[unsigned(bx) * 64u + (unsigned(y) >> 6)] = 1;
  }
}

template <class Plot>
void WindPainter::bresenhamSteps(int x1, int y1, int x2, int y2, Plot&& plot) {
  const int64_t dx = std::llabs(int64_t(x2) - x1);
  const int64_t dy = std::llabs(int64_t(y2) - y1);
  const int sx = x2 < x1 ? -1 : 1;
  const int sy = y2 < y1 ? -1 : 1;
  int x = x1;
  int y = y1;
  plot(x, y, dx, dy);
  if (dy < dx) {
    int64_t e = 2 * dy - dx;
    for (int64_t k = 0; k < dx; ++k) {
      x += sx;
      if (e >= 0) y += sy;
      e += e < 0 ? 2 * dy : 2 * (dy - dx);
      plot(x, y, dx, dy);
    }
  } else {
    int64_t e = 2 * dx - dy;
    for (int64_t k = 0; k < dy; ++k) {
      if (e >= 0) x += sx;
      e += e < 0 ? 2 * dx : 2 * (dx - dy);
      y += sy;
      plot(x, y, dx, dy);
    }
  }
}

void WindPainter::lineInside(int x1, int y1, int x2, int y2) {
  // The steps of bresenhamSteps, both majors in one loop: each step moves along the major
  // axis and, when the error term says so, along the minor one. The pixel address is stepped
  // along, and the minor step is selected without a branch (track segments are a few pixels
  // long and turn at random, so branches would mostly be mispredicted). Every step lies in
  // the box of the two ends, so inside the image.
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x2 < x1 ? -1 : 1;
  const int sy = y2 < y1 ? -1 : 1;
  const intptr_t rowStep = sy * static_cast<intptr_t>(width);
  const bool xMajor = dy < dx;
  const int dMajor = xMajor ? dx : dy;
  const int dMinor = xMajor ? dy : dx;
  const intptr_t pMajor = xMajor ? sx : rowStep;
  const intptr_t pMinor = xMajor ? rowStep : sx;
  const int xMajorStep = xMajor ? sx : 0;
  const int yMajorStep = xMajor ? 0 : sy;
  const int xMinorStep = xMajor ? 0 : sx;
  const int yMinorStep = xMajor ? sy : 0;
  const uint32_t c = color;
  uint32_t* p = pixels + x1 + static_cast<intptr_t>(y1) * width;
  int x = x1;
  int y = y1;
  *p = c;
  blocks[insideBlockIndex(x, y)] = 1;
  int e = 2 * dMinor - dMajor;
  for (int k = 0; k < dMajor; ++k) {
    const int take = -int(e >= 0);  // all bits set when the minor step is taken
    p += pMajor + (pMinor & intptr_t(take));
    x += xMajorStep + (xMinorStep & take);
    y += yMajorStep + (yMinorStep & take);
    e += 2 * dMinor - ((2 * dMajor) & take);
    *p = c;
    blocks[insideBlockIndex(x, y)] = 1;
  }
}

void WindPainter::bresenham_line(int x1, int y1, int x2, int y2) {
  if (size == 1 && contains(x1, y1) && contains(x2, y2)) {
    lineInside(x1, y1, x2, y2);
    return;
  }
  // A line that lies wholly beyond one edge draws nothing.
  const LineClipping clip = clipping();
  if (clip.outcode(x1, y1) & clip.outcode(x2, y2)) return;
  bresenhamSteps(x1, y1, x2, y2, [this](int x, int y, int64_t, int64_t) { draw_point(x, y); });
}

void WindPainter::bresenham_line(int x1, int y1, float a1, int x2, int y2, float a2) {
  if (size == 1 && a1 == a2 && contains(x1, y1) && contains(x2, y2)) {
    // One alpha all along (a selection's faint track): every step gets the same value, so
    // the plain line path draws exactly the same pixels.
    const uint32_t pen = color;
    color = alphaColor(a1);
    lineInside(x1, y1, x2, y2);
    color = pen;
    return;
  }
  const LineClipping clip = clipping();
  if (size == 1 && (clip.outcode(x1, y1) & clip.outcode(x2, y2))) return;
  float a = a1;
  bool first = true;
  bresenhamSteps(x1, y1, x2, y2, [&](int x, int y, int64_t dx, int64_t dy) {
    if (!first) a += (a2 - a1) / float(dy < dx ? dx : dy);
    first = false;
    draw_point(x, y, a);
  });
}

bool WindPainter::clip_line(int x1, int y1, int x2, int y2, int& ax, int& ay, int& bx, int& by) const {
  const LineClipping clip = clipping();
  const int code1 = clip.outcode(x1, y1);
  const int code2 = clip.outcode(x2, y2);
  if (code1 & code2) return false;
  ax = x1, ay = y1, bx = x2, by = y2;
  clip.resetendpt(code1, x1, y1, code2, x2, y2, ax, ay);
  clip.resetendpt(code2, x2, y2, code1, x1, y1, bx, by);
  if (contains(ax, ay) && contains(bx, by)) return true;
  std::cerr << "invalid line after clipping (2)! " << ax << ", " << ay << ", " << bx << ", " << by << std::endl;
  return false;
}

void WindPainter::draw_clipped_line(int x1, int y1, int x2, int y2) {
  if (contains(x1, y1) && contains(x2, y2)) {
    if (size == 1)
      lineInside(x1, y1, x2, y2);
    else
      bresenham_line(x1, y1, x2, y2);
    return;
  }
  int ax, ay, bx, by;
  if (clip_line(x1, y1, x2, y2, ax, ay, bx, by)) bresenham_line(ax, ay, bx, by);
}

void WindPainter::ConcaveScan(const Vertex* pt, int n) {
  if (n < 1 || width < 1 || height < 1) return;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(pt[i].x) || !std::isfinite(pt[i].y)) return;

  struct Edge {
    double x;   // x of the edge at the current scan line's centre
    double dx;  // change of x per scan line
    int edge;   // edge from vertex `edge` to the next one
  };
  std::vector<int> ind(static_cast<size_t>(n));
  std::vector<Edge> active;
  active.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ind[size_t(i)] = i;
  // compare_ind: vertices by y.
  std::sort(ind.begin(), ind.end(), [pt](int a, int b) { return pt[a].y < pt[b].y; });

  const auto remove = [&active](int e) {
    for (size_t j = 0; j < active.size(); ++j)
      if (active[j].edge == e) {
        active.erase(active.begin() + std::ptrdiff_t(j));
        return;
      }
  };
  const auto insert = [&active, pt, n](int e, int y) {
    const int f = e < n - 1 ? e + 1 : 0;
    const Vertex* a = pt[e].y < pt[f].y ? &pt[e] : &pt[f];
    const Vertex* b = pt[e].y < pt[f].y ? &pt[f] : &pt[e];
    const double dx = (b->x - a->x) / (b->y - a->y);
    active.push_back({dx * (y + 0.5 - a->y) + a->x, dx, e});
  };

  const int y0 = ceilWithin(pt[ind.front()].y - 0.5, 0, INT_MAX);
  const int y1 = floorWithin(pt[ind.back()].y - 0.5, -1, height - 1);
  int k = 0;
  for (int y = y0; y <= y1; ++y) {
    for (; k < n && pt[ind[size_t(k)]].y <= y + 0.5; ++k) {
      const int i = ind[size_t(k)];
      const int p = i > 0 ? i - 1 : n - 1;
      if (pt[p].y <= y - 0.5)
        remove(p);
      else if (pt[p].y > y + 0.5)
        insert(p, y);
      const int q = i < n - 1 ? i + 1 : 0;
      if (pt[q].y <= y - 0.5)
        remove(i);
      else if (pt[q].y > y + 0.5)
        insert(i, y);
    }
    // compare_active: active edges by x.
    std::sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
    for (size_t j = 0; j + 1 < active.size(); j += 2) {
      const double left = active[j].x - 0.5;
      const double right = active[j + 1].x - 0.5;
      if (std::isfinite(left) && std::isfinite(right)) {
        const int xl = ceilWithin(left, 0, INT_MAX);
        const int xr = floorWithin(right, -1, width - 1);
        if (xl <= xr) {
          uint32_t* row = pixels + static_cast<intptr_t>(y) * width;
          std::fill(row + xl, row + xr + 1, color);
          for (int bx = xl / 64; bx <= xr / 64; ++bx) blocks[bx * 64 + y / 64] = 1;
        }
      }
      active[j].x += active[j].dx;
      active[j + 1].x += active[j + 1].dx;
    }
  }
}
