#pragma once
// A software rasteriser writing straight into the pixels of a 32-bit QImage (non-premultiplied
// ARGB32, 0xAARRGGBB): points, alpha points, blended points, filled discs, Bresenham lines,
// clipped lines and a concave polygon fill. Besides the pixels it keeps one touched flag per
// 64 x 64 block, so a layer can copy and clear only the blocks it drew into.
//
// Nothing is ever written outside the image: every public operation clips or skips what lies
// outside before it touches the buffer. Lines whose ends both lie inside take a path without
// per-pixel bounds work.
//
// The painter does not own the image and must not outlive it; it does not clear the pixels.
// One thread at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class QImage;

// The clip rectangle of a line, all bounds inclusive.
struct LineClipping {
  int xmin;
  int xmax;
  int ymin;
  int ymax;

  // Cohen-Sutherland outcode: 1 above (y < ymin), 2 below, 4 right, 8 left.
  int outcode(int x, int y) const;
  // Moves end point 1 of the line (x1, y1)-(x2, y2), whose outcode is `code`, onto the
  // rectangle's border along the line (one adjustment, single-precision slope). The result
  // may still lie outside when the line misses the rectangle; callers check it. code2 is
  // not used.
  void resetendpt(int code, int x1, int y1, int code2, int x2, int y2, int& x, int& y) const;
};

class WindPainter {
 public:
  struct Vertex {
    double x;
    double y;
  };

  // Throws std::logic_error "expect QImage with 32 bit depth" or "expect QImage with max
  // 4096x4096 resolution". Pen colour 0, size 1, every block flag clear.
  explicit WindPainter(QImage& image);

  // Size 1: one pixel. Size 2: a plus sign of five pixels, drawn only when it fits the image
  // whole. Other sizes: draw_circle_filled. Pixels outside the image are not drawn.
  void draw_point(int x, int y);
  // The pen's RGB with alpha trunc(alpha x 255) (alpha taken within 0..1): one pixel at size
  // 1, the plus sign (same rule as size 2) at any other size.
  void draw_point(int x, int y, float alpha);
  // Alpha becomes the mean of the pen's and the pixel's alpha, RGB the pen's. Nothing
  // outside the image.
  void point_blend(int x, int y);
  // Blends every pixel of the disc of radius size / 2 around (cx, cy) with point_blend;
  // column 0 is never written.
  void draw_circle_filled(int cx, int cy);
  // draw_circle_filled at every point k of the n given, in order, with the pen colour
  // colours[k]; all colours must carry the same alpha. The pen colour is left unchanged.
  // Every blend moves a pixel's alpha by the same rule, so only the count of discs over a
  // pixel and the colour of the last one matter: the discs are walked from the last, and a
  // pixel whose colour is set and whose alpha no longer moves is not visited again.
  void draw_circles_filled(const int* xs, const int* ys, const uint32_t* colours, size_t n);
  // Both end points and every Bresenham step between them, each with draw_point.
  void bresenham_line(int x1, int y1, int x2, int y2);
  // The same steps with the alpha going linearly from a1 to a2.
  void bresenham_line(int x1, int y1, float a1, int x2, int y2, float a2);
  // Clips the line to the image and draws the rest with bresenham_line. A line that the
  // single adjustment per end cannot bring inside is reported on standard error and skipped.
  void draw_clipped_line(int x1, int y1, int x2, int y2);
  // draw_clipped_line from point k - 1 to point k for k = 1 .. n - 1, in order.
  void draw_clipped_polyline(const int* xs, const int* ys, size_t n);
  // The clipping of draw_clipped_line for a line with at least one end outside: false when
  // nothing of it is to be drawn (wholly beyond one edge, or reported as invalid), else the
  // clipped ends.
  bool clip_line(int x1, int y1, int x2, int y2, int& ax, int& ay, int& bx, int& by) const;
  // Fills the polygon (pixel coordinates, pixel centres at +0.5) with the pen colour, no
  // blending; spans are clipped to the image. Polygons with a non-finite coordinate are
  // skipped.
  void ConcaveScan(const Vertex* vertices, int n);
  void ConcaveScan(const std::vector<Vertex>& vertices) { ConcaveScan(vertices.data(), int(vertices.size())); }

  bool contains(int x, int y) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(width) && static_cast<unsigned>(y) < static_cast<unsigned>(height);
  }
  // Index of the flag of pixel (x, y) in `blocks`.
  static int blockIndex(int x, int y) { return (x / 64) * 64 + (y / 64); }
  LineClipping clipping() const { return {0, width - 1, 0, height - 1}; }

  int width;
  int height;
  uint32_t* pixels;
  uint8_t blocks[4096];
  uint32_t color;
  int size;

 private:
  // Unchecked writes; (x, y) must lie inside.
  void put(int x, int y, uint32_t value) {
    pixels[x + static_cast<intptr_t>(y) * width] = value;
    blocks[insideBlockIndex(x, y)] = 1;
  }
  static unsigned insideBlockIndex(int x, int y) { return (unsigned(x) >> 6) * 64u + (unsigned(y) >> 6); }
  // Size-1 line whose ends both lie inside: no bounds work per pixel.
  void lineInside(int x1, int y1, int x2, int y2);
  // Size-2 line whose ends both lie at least one pixel inside every border.
  void plusLineInside(int x1, int y1, int x2, int y2);
  void blend(int x, int y);
  void plus(int x, int y, uint32_t value);
  uint32_t alphaColor(float alpha) const;
  template <class Plot>
  static void bresenhamSteps(int x1, int y1, int x2, int y2, Plot&& plot);

  // The rows' half widths for radius r, from the table when it is small enough.
  int64_t discHalfWidth(int r, int64_t j);
  // Calls span(y, xa, xb) for each row of the disc of radius r at (cx, cy) with the pixels
  // xa .. xb it covers inside the image (column 0 excluded).
  template <class Span>
  void forEachDiscRow(int r, int cx, int cy, Span&& span) {
    const int64_t jFrom = std::max<int64_t>(-r, -int64_t(cy));
    const int64_t jTo = std::min<int64_t>(r, int64_t(height) - 1 - cy);
    const int64_t iFrom = std::max<int64_t>(-r, 1 - int64_t(cx));
    const int64_t iTo = std::min<int64_t>(r, int64_t(width) - 1 - cx);
    for (int64_t j = jFrom; j <= jTo; ++j) {
      const int64_t w = discHalfWidth(r, j);
      const int64_t from = std::max(-w, iFrom);
      const int64_t to = std::min(w, iTo);
      if (from > to) continue;
      span(int(cy + j), int(cx + from), int(cx + to));
    }
  }
  void prepareDiscTable(int r);
  void prepareDiscMasks(int r);

  // Half widths of the rows of the last disc size drawn, for radii up to kDiscTableRadius.
  static constexpr int kDiscTableRadius = 64;
  int discRadius_ = -1;
  std::vector<int64_t> discHalfWidths_;
  // Scratch of draw_circles_filled, one bit per pixel in 8 x 8 tiles, discTilesPerRow_ tiles
  // a row: pixels whose colour the walk has set; the count of discs over each pixel in three
  // bit planes (0 to 7), and those with eight or more, settled (alpha at the blend's fixed
  // point whatever it was); clear between calls.
  size_t discTilesPerRow_ = 0;
  std::vector<uint64_t> discSeen_;
  std::vector<uint64_t> discSettled_;
  std::vector<uint64_t> discCount_[3];
  // The alpha after n blends (n 0 to 8) of each alpha, for the pen alpha it was made for.
  int discAlphaPen_ = -1;
  uint8_t discAlphaAfter_[9][256];
  // Per start of a small disc's box within its tile: its pixels in the four tiles it touches.
  int discMaskRadius_ = -1;
  std::vector<uint64_t> discMasks_;
};
