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

void WindPainter::prepareDiscTable(int r) {
  if (r > kDiscTableRadius || discRadius_ == r) return;
  discRadius_ = -1;
  discHalfWidths_.resize(size_t(r) + 1);
  for (int64_t j = 0; j <= r; ++j) discHalfWidths_[size_t(j)] = discHalfWidth(r, j);
  discRadius_ = r;
}

int64_t WindPainter::discHalfWidth(int r, int64_t j) {
  if (discRadius_ == r) return discHalfWidths_[size_t(j < 0 ? -j : j)];
  // The largest w with w * w + j * j < (r + 1)^2 (|j| <= r, so w >= 0).
  const int64_t limit = int64_t(r + 1) * (r + 1);
  int64_t w = static_cast<int64_t>(std::sqrt(double(limit - 1 - j * j)));
  while (w > 0 && w * w + j * j >= limit) --w;
  while ((w + 1) * (w + 1) + j * j < limit) ++w;
  return w;
}

void WindPainter::draw_circle_filled(int cx, int cy) {
  const int r = size / 2;
  if (r < 0) return;
  // Row by row: the disc's half width on the row, then one span of blends. Dots are drawn
  // by the million, most of them wholly inside, so the span saves the test per pixel.
  const uint32_t rgb = color & 0xFFFFFFu;
  const uint32_t penAlpha = color >> 24;
  // Dots come by the million at one size: the half widths of its rows are kept.
  prepareDiscTable(r);
  forEachDiscRow(r, cx, cy, [&](int y, int xa, int xb) {
    uint32_t* row = pixels + static_cast<intptr_t>(y) * width;
    for (int x = xa; x <= xb; ++x) row[x] = ((((penAlpha + (row[x] >> 24)) >> 1) << 24) | rgb);
    for (int bx = xa >> 6; bx <= (xb >> 6); ++bx) blocks[unsigned(bx) * 64u + (unsigned(y) >> 6)] = 1;
  });
}

namespace {

// A bit per pixel, kept in tiles of 8 x 8 pixels (one 64-bit word each, row y % 8 in byte
// y % 8), so a small disc's bits lie in at most four words.
struct TileBits {
  uint64_t* words;
  size_t tilesPerRow;

  uint64_t& word(int x, int y) const { return words[size_t(y >> 3) * tilesPerRow + size_t(x >> 3)]; }
  static uint64_t bit(int x, int y) { return uint64_t(1) << (((y & 7) << 3) | (x & 7)); }
  // Whether bits xa .. xb of row y are all set.
  bool rowSet(int y, int xa, int xb) const {
    for (int x = xa; x <= xb;) {
      const int lo = x & 7;
      const int hi = std::min(7, lo + (xb - x));
      const uint64_t mask = ((uint64_t(0xFF) >> (7 - hi)) & (uint64_t(0xFF) << lo) & 0xFF) << ((y & 7) << 3);
      if ((word(x, y) & mask) != mask) return false;
      x += hi - lo + 1;
    }
    return true;
  }
};

}  // namespace

void WindPainter::prepareDiscMasks(int r) {
  if (discMaskRadius_ == r) return;
  discMaskRadius_ = -1;
  // For the disc's box starting at (ox, oy) within a tile: its pixels in that tile, the one to
  // the right, the one below and the one below right.
  discMasks_.assign(64 * 4, 0);
  for (int oy = 0; oy < 8; ++oy)
    for (int ox = 0; ox < 8; ++ox)
      for (int j = -r; j <= r; ++j) {
        const int64_t w = discHalfWidth(r, j);
        for (int64_t i = -w; i <= w; ++i) {
          const int x = ox + r + int(i);
          const int y = oy + r + j;
          const int tile = (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0);
          discMasks_[size_t((oy * 8 + ox) * 4 + tile)] |= TileBits::bit(x, y);
        }
      }
  discMaskRadius_ = r;
}

void WindPainter::draw_circles_filled(const int* xs, const int* ys, const uint32_t* colours, size_t n) {
  const int r = size / 2;
  if (r < 0 || n == 0 || width < 1 || height < 1) return;
  const uint32_t penAlpha = colours[0] >> 24;
  if (std::any_of(colours, colours + n, [penAlpha](uint32_t c) { return c >> 24 != penAlpha; })) {
    // Blends of different alphas depend on their order: one by one.
    const uint32_t pen = color;
    for (size_t k = 0; k < n; ++k) {
      color = colours[k];
      draw_circle_filled(xs[k], ys[k]);
    }
    color = pen;
    return;
  }
  // A blend takes alpha a to (penAlpha + a) / 2; penAlpha and penAlpha - 1 stay where they are,
  // and every alpha reaches one of them within eight blends. So a pixel's alpha depends only
  // on how many discs cover it (eight or more all alike) and its colour only on the last disc
  // over it: the walk goes back from the last disc, counts the discs per pixel in bit planes
  // (a word of 64 pixels at a time), writes each pixel's colour at its first visit and its
  // alpha once at the end.
  if (discAlphaPen_ != int(penAlpha)) {
    for (int a = 0; a < 256; ++a) {
      uint32_t v = uint32_t(a);
      for (int times = 0; times <= 8; ++times) {
        discAlphaAfter_[times][a] = uint8_t(v);
        v = (penAlpha + v) >> 1;
      }
    }
    discAlphaPen_ = int(penAlpha);
  }
  const size_t tilesPerRow = size_t(width + 7) / 8;
  // One row of tiles and one word more than the image needs: padding read by the test below.
  const size_t tiles = tilesPerRow * size_t((height + 7) / 8 + 1) + 1;
  if (discTilesPerRow_ != tilesPerRow || discSeen_.size() != tiles) {
    discTilesPerRow_ = tilesPerRow;
    discSeen_.assign(tiles, 0);
    discSettled_.assign(tiles, 0);
    for (auto& plane : discCount_) plane.assign(tiles, 0);
  }
  uint64_t* const seenWords = discSeen_.data();
  uint64_t* const settledWords = discSettled_.data();
  uint64_t* const count0 = discCount_[0].data();
  uint64_t* const count1 = discCount_[1].data();
  uint64_t* const count2 = discCount_[2].data();
  // One disc over the pixels `mask` of tile word `ti`, whose first pixel is `origin`.
  const auto cover = [&](size_t ti, uint64_t mask, uint32_t* origin, uint32_t rgb) {
    const uint64_t x = mask & ~settledWords[ti];
    if (!x) return;
    // The first disc met on the way back is the last one drawn: its colour stays.
    uint64_t fresh = x & ~seenWords[ti];
    while (fresh) {
      const int b = __builtin_ctzll(fresh);
      fresh &= fresh - 1;
      uint32_t& px = origin[static_cast<intptr_t>(b >> 3) * width + (b & 7)];
      px = (px & 0xFF000000u) | rgb;
    }
    seenWords[ti] |= x;
    // Add one to the three-bit counts of the pixels x; a carry out of the top is eight.
    const uint64_t c0 = count0[ti];
    const uint64_t carry0 = c0 & x;
    count0[ti] = c0 ^ x;
    const uint64_t c1 = count1[ti];
    const uint64_t carry1 = c1 & carry0;
    count1[ti] = c1 ^ carry0;
    const uint64_t c2 = count2[ti];
    settledWords[ti] |= c2 & carry1;
    count2[ti] = c2 ^ carry1;
  };
  prepareDiscTable(r);
  // Discs that fit in two tiles each way are tested whole with four words.
  const bool masks = 2 * r + 1 <= 8;
  if (masks) prepareDiscMasks(r);
  int top = height;
  int bottom = -1;
  for (size_t k = n; k-- > 0;) {
    const int cx = xs[k];
    const int cy = ys[k];
    const uint32_t rgb = colours[k] & 0xFFFFFFu;
    if (masks && cx - r >= 1 && cy - r >= 0 && int64_t(cx) + r < width && int64_t(cy) + r < height) {
      // Wholly inside: the disc's pixels are its masks in up to four tiles; the settled ones
      // are skipped by whole words.
      const int bx = cx - r;
      const int by = cy - r;
      const uint64_t* m = &discMasks_[size_t(((by & 7) * 8 + (bx & 7)) * 4)];
      const size_t tile = size_t(by >> 3) * tilesPerRow + size_t(bx >> 3);
      // Most dots fall where every pixel has settled: one test over the four words (the
      // scratch is padded, so the words right of and below the last tile can be read).
      const uint64_t* st = settledWords + tile;
      if (!((m[0] & ~st[0]) | (m[1] & ~st[1]) | (m[2] & ~st[tilesPerRow]) | (m[3] & ~st[tilesPerRow + 1])))
        continue;
      for (int t = 0; t < 4; ++t) {
        if (!m[t]) continue;
        const size_t ti = tile + size_t(t & 1) + (t & 2 ? tilesPerRow : 0);
        const int tx = ((bx >> 3) + (t & 1)) << 3;
        const int ty = ((by >> 3) + (t >> 1)) << 3;
        cover(ti, m[t], pixels + static_cast<intptr_t>(ty) * width + tx, rgb);
      }
      top = std::min(top, by);
      bottom = std::max(bottom, by + 2 * r);
      continue;
    }
    // The rows draw_circle_filled visits, tile by tile.
    forEachDiscRow(r, cx, cy, [&](int y, int xa, int xb) {
      for (int x0 = xa; x0 <= xb;) {
        const int x1 = std::min(xb, x0 | 7);
        const int shift = (y & 7) << 3;
        const uint64_t mask = ((uint64_t(0xFF) >> (7 - (x1 & 7))) & (uint64_t(0xFF) << (x0 & 7)) & 0xFF) << shift;
        const size_t ti = size_t(y >> 3) * tilesPerRow + size_t(x0 >> 3);
        cover(ti, mask, pixels + static_cast<intptr_t>(y & ~7) * width + (x0 & ~7), rgb);
        x0 = x1 + 1;
      }
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    });
  }
  if (bottom < top) return;
  // Each covered pixel's alpha after its count of blends; the scratch cleared for the next call.
  const int tileRowFrom = top >> 3;
  const int tileRowTo = bottom >> 3;
  for (int tr = tileRowFrom; tr <= tileRowTo; ++tr) {
    const size_t rowStart = size_t(tr) * tilesPerRow;
    for (size_t tc = 0; tc < tilesPerRow; ++tc) {
      const size_t ti = rowStart + tc;
      uint64_t todo = seenWords[ti];
      if (!todo) continue;
      const uint64_t eight = settledWords[ti];
      const uint64_t c0 = count0[ti];
      const uint64_t c1 = count1[ti];
      const uint64_t c2 = count2[ti];
      const int tx = int(tc) << 3;
      const int ty = tr << 3;
      uint32_t* origin = pixels + static_cast<intptr_t>(ty) * width + tx;
      while (todo) {
        const int b = __builtin_ctzll(todo);
        todo &= todo - 1;
        const int times = (eight >> b) & 1 ? 8 : int(((c0 >> b) & 1) | (((c1 >> b) & 1) << 1) | (((c2 >> b) & 1) << 2));
        uint32_t& px = origin[static_cast<intptr_t>(b >> 3) * width + (b & 7)];
        px = (uint32_t(discAlphaAfter_[times][px >> 24]) << 24) | (px & 0xFFFFFFu);
      }
      // An 8 x 8 tile lies in one 64 x 64 block.
      blocks[insideBlockIndex(tx, ty)] = 1;
      seenWords[ti] = 0;
      settledWords[ti] = 0;
      count0[ti] = 0;
      count1[ti] = 0;
      count2[ti] = 0;
    }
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

void WindPainter::plusLineInside(int x1, int y1, int x2, int y2) {
  // The steps of bresenhamSteps. Neighbouring steps differ by one along the major axis and at
  // most one along the minor, so the plus signs' arms along the major axis are covered by the
  // neighbours' three pixels across it; only the two ends add one pixel each. The three
  // pixels across lie in at most two blocks, those of the outer two.
  const uint32_t c = color;
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x2 < x1 ? -1 : 1;
  const int sy = y2 < y1 ? -1 : 1;
  const intptr_t w = width;
  int x = x1;
  int y = y1;
  uint32_t* p = pixels + x + static_cast<intptr_t>(y) * w;
  if (dy < dx) {
    const auto across = [&]() {
      p[-w] = c;
      p[0] = c;
      p[w] = c;
      blocks[insideBlockIndex(x, y - 1)] = 1;
      blocks[insideBlockIndex(x, y + 1)] = 1;
    };
    put(x - sx, y, c);
    across();
    int e = 2 * dy - dx;
    for (int k = 0; k < dx; ++k) {
      x += sx;
      p += sx;
      if (e >= 0) {
        y += sy;
        p += sy * w;
      }
      e += e < 0 ? 2 * dy : 2 * (dy - dx);
      across();
    }
    put(x + sx, y, c);
  } else {
    const auto across = [&]() {
      p[-1] = c;
      p[0] = c;
      p[1] = c;
      blocks[insideBlockIndex(x - 1, y)] = 1;
      blocks[insideBlockIndex(x + 1, y)] = 1;
    };
    put(x, y - sy, c);
    across();
    int e = 2 * dx - dy;
    for (int k = 0; k < dy; ++k) {
      if (e >= 0) {
        x += sx;
        p += sx;
      }
      e += e < 0 ? 2 * dx : 2 * (dx - dy);
      y += sy;
      p += sy * w;
      across();
    }
    put(x, y + sy, c);
  }
}

void WindPainter::bresenham_line(int x1, int y1, int x2, int y2) {
  if (size == 1 && contains(x1, y1) && contains(x2, y2)) {
    lineInside(x1, y1, x2, y2);
    return;
  }
  // Plus signs along a line whose ends lie one pixel inside the border all fit whole.
  const auto interior = [this](int x, int y) { return x >= 1 && x <= width - 2 && y >= 1 && y <= height - 2; };
  if (size == 2 && interior(x1, y1) && interior(x2, y2)) {
    plusLineInside(x1, y1, x2, y2);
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

void WindPainter::draw_clipped_polyline(const int* xs, const int* ys, size_t n) {
  // Tracks are mostly segments of a few pixels wholly inside: those go straight to the
  // unchecked lines without a call per segment.
  const auto interior = [this](int x, int y) { return x >= 1 && x <= width - 2 && y >= 1 && y <= height - 2; };
  for (size_t k = 1; k < n; ++k) {
    if (size == 1 && contains(xs[k - 1], ys[k - 1]) && contains(xs[k], ys[k])) {
      // A step to a neighbouring pixel is just its two ends.
      if (unsigned(xs[k] - xs[k - 1] + 1) <= 2u && unsigned(ys[k] - ys[k - 1] + 1) <= 2u) {
        put(xs[k - 1], ys[k - 1], color);
        put(xs[k], ys[k], color);
      } else {
        lineInside(xs[k - 1], ys[k - 1], xs[k], ys[k]);
      }
    } else if (size == 2 && interior(xs[k - 1], ys[k - 1]) && interior(xs[k], ys[k]))
      plusLineInside(xs[k - 1], ys[k - 1], xs[k], ys[k]);
    else
      draw_clipped_line(xs[k - 1], ys[k - 1], xs[k], ys[k]);
  }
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
