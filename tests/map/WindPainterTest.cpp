// The software rasteriser, pixel by pixel: every primitive, clipping at each edge of the
// image, the block flags, and that nothing is ever written outside the image.
#include "map/WindPainter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

constexpr uint32_t kGuard = 0xDEADBEEFu;
constexpr uint32_t kPen = 0xFF102030u;

// A w x h ARGB32 image over a buffer with guard words before and after it, so a write
// outside the image, also one that would wrap into a neighbouring row, is seen.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), buffer_(size_t(w * h + 2 * kSlack), kGuard) {
    std::fill(buffer_.begin() + kSlack, buffer_.begin() + kSlack + w * h, 0u);
    image_ = QImage(reinterpret_cast<uchar*>(buffer_.data() + kSlack), w, h, w * 4, QImage::Format_ARGB32);
  }
  QImage& image() { return image_; }
  // A painter over the image with the test pen at the given size.
  WindPainter pen(int size = 1) {
    WindPainter p(image_);
    p.color = kPen;
    p.size = size;
    return p;
  }
  uint32_t at(int x, int y) const { return buffer_[size_t(kSlack + x + y * w_)]; }
  Pixels written() const {
    Pixels out;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (at(x, y) != 0) out.insert({x, y});
    return out;
  }
  bool guardsIntact() const {
    for (int k = 0; k < kSlack; ++k)
      if (buffer_[size_t(k)] != kGuard || buffer_[buffer_.size() - 1 - size_t(k)] != kGuard) return false;
    return true;
  }

 private:
  static constexpr int kSlack = 4096;
  int w_;
  int h_;
  std::vector<uint32_t> buffer_;
  QImage image_;
};

Pixels row(int y, int x0, int x1) {
  Pixels p;
  for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}
Pixels column(int x, int y0, int y1) {
  Pixels p;
  for (int y = y0; y <= y1; ++y) p.insert({x, y});
  return p;
}

}  // namespace

TEST(WindPainter, ConstructionChecksDepthAndSizeAndClearsOnlyTheFlags) {
  QImage rgb16(10, 10, QImage::Format_RGB16);
  try {
    WindPainter p(rgb16);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "expect QImage with 32 bit depth");
  }
  for (auto [w, h] : {std::pair{4097, 10}, std::pair{10, 4097}}) {
    QImage big(w, h, QImage::Format_ARGB32);
    try {
      WindPainter p(big);
      FAIL() << w << "x" << h;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "expect QImage with max 4096x4096 resolution");
    }
  }
  QImage largest(4096, 4096, QImage::Format_ARGB32);
  largest.fill(0x12345678u);
  WindPainter p(largest);
  EXPECT_EQ(p.width, 4096);
  EXPECT_EQ(p.color, 0u);
  EXPECT_EQ(p.size, 1);
  for (uint8_t f : p.blocks) ASSERT_EQ(f, 0);
  EXPECT_EQ(largest.pixel(4095, 4095), 0x12345678u);
  // The corner pixel's block is the last flag.
  p.color = kPen;
  p.draw_point(4095, 4095);
  EXPECT_EQ(p.blocks[4095], 1);
  EXPECT_EQ(largest.pixel(4095, 4095), kPen);
}

TEST(WindPainter, BresenhamStepsOfBothMajors) {
  const struct {
    int x1, y1, x2, y2;
    Pixels expected;
  } cases[] = {
      {3, 3, 3, 3, {{3, 3}}},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},  // x-major
      {5, 2, 0, 0, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},  // the same backwards
      {0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},                          // dx = dy: y-major
      {1, 0, 2, 4, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},          // y-major
      {4, 6, 4, 1, column(4, 1, 6)},
  };
  for (const auto& c : cases) {
    Canvas canvas(8, 8);
    WindPainter p = canvas.pen();
    p.bresenham_line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(canvas.written(), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    EXPECT_EQ(canvas.at(c.x1, c.y1), kPen);
  }
  // The fast path of lines inside the image steps exactly as the general one (taken here by
  // the alpha variant with a fade too small to change a pixel), in every direction and slope;
  // so does a line of one alpha (a selection's faint track), pixel values included.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coord(0, 39);
  const float faint = 0.25f;
  for (int k = 0; k < 500; ++k) {
    const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
    Canvas fast(40, 40), general(40, 40), constant(40, 40), fading(40, 40);
    WindPainter f = fast.pen(), g = general.pen(), c = constant.pen(), d = fading.pen();
    f.bresenham_line(x1, y1, x2, y2);
    g.bresenham_line(x1, y1, 1.f, x2, y2, std::nextafter(1.f, 2.f));
    c.bresenham_line(x1, y1, faint, x2, y2, faint);
    d.bresenham_line(x1, y1, faint, x2, y2, std::nextafter(faint, 1.f));
    ASSERT_EQ(fast.written(), general.written()) << x1 << "," << y1 << " - " << x2 << "," << y2;
    ASSERT_EQ(std::memcmp(f.blocks, g.blocks, sizeof f.blocks), 0);
    ASSERT_EQ(constant.written(), fading.written()) << x1 << "," << y1 << " - " << x2 << "," << y2;
    for (const auto& [x, y] : constant.written()) ASSERT_EQ(constant.at(x, y), fading.at(x, y));
    ASSERT_EQ(std::memcmp(c.blocks, d.blocks, sizeof c.blocks), 0);
    ASSERT_EQ(c.color, kPen);
  }
}

TEST(WindPainter, ClippedLinesAtEveryEdge) {
  const struct {
    const char* edge;
    int x1, y1, x2, y2;
    Pixels expected;
  } cases[] = {
      {"left", -10, 5, 10, 5, row(5, 0, 10)},
      {"right", 10, 5, 30, 5, row(5, 10, 19)},
      {"top", 5, -10, 5, 10, column(5, 0, 10)},
      {"bottom", 5, 10, 5, 30, column(5, 10, 19)},
      {"left to right", -100, 7, 100, 7, row(7, 0, 19)},
      {"top to bottom", 3, -100, 3, 100, column(3, 0, 19)},
      {"through the top-left corner", -5, -5, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
      {"through the bottom-right corner", 17, 17, 25, 25, {{17, 17}, {18, 18}, {19, 19}}},
      {"both left", -10, 0, -1, 19, {}},
      {"both above", 0, -10, 19, -1, {}},
      {"both right", 20, 0, 40, 19, {}},
      {"both below", 0, 20, 19, 40, {}},
  };
  for (const auto& c : cases) {
    Canvas canvas(20, 20);
    WindPainter p = canvas.pen();
    testing::internal::CaptureStderr();
    p.draw_clipped_line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.edge;
    EXPECT_EQ(canvas.written(), c.expected) << c.edge;
    EXPECT_TRUE(canvas.guardsIntact()) << c.edge;
  }
}

TEST(WindPainter, ClippedLineThatMissesPastACornerIsReportedAndSkipped) {
  Canvas canvas(20, 20);
  WindPainter p = canvas.pen();
  testing::internal::CaptureStderr();
  p.draw_clipped_line(-5, 2, 3, -10);  // left of and above the image, no shared side
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid line after clipping (2)! 0, -5, -3, 0\n");
  EXPECT_TRUE(canvas.written().empty());
}

TEST(WindPainter, ResetEndPointMovesOntoTheBorder) {
  const LineClipping clip{0, 19, 0, 19};
  int x = 99, y = 99;
  clip.resetendpt(clip.outcode(-10, 5), -10, 5, 0, 10, 5, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(0, 5));
  // The x border gives a y outside, so the y border is taken (vertical: x stays).
  clip.resetendpt(clip.outcode(4, -7), 4, -7, 0, 4, 9, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(4, 0));
  clip.resetendpt(clip.outcode(30, 30), 30, 30, 0, 10, 10, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(19, 19));
  clip.resetendpt(0, 3, 4, 0, 8, 8, x, y);
  EXPECT_EQ(std::pair(x, y), std::pair(3, 4));
}

// Size 1 writes no bounds the caller forgot: every point just outside each edge (which would
// land in a neighbouring row or outside the buffer) is dropped by each point primitive.
TEST(WindPainter, PointsOutsideTheImageAreNeverWritten) {
  const std::pair<int, int> outside[] = {{-1, 0}, {-1, 5}, {10, 0}, {10, 5}, {0, -1}, {5, -1},
                                         {0, 8},  {5, 8},  {-1, -1}, {10, 8}, {-100000, 3}, {3, 100000}};
  for (int size : {1, 2, 7}) {
    Canvas canvas(10, 8);
    WindPainter p = canvas.pen(size);
    for (auto [x, y] : outside) {
      p.draw_point(x, y);
      p.draw_point(x, y, 0.5f);
      p.point_blend(x, y);
      p.bresenham_line(x, y, x, y);
      p.bresenham_line(x, y, 1.f, x, y, 1.f);
    }
    EXPECT_TRUE(canvas.guardsIntact()) << size;
    // Discs draw the part of them that reaches into the image; the others nothing.
    if (size == 7) continue;
    EXPECT_TRUE(canvas.written().empty()) << size;
    for (uint8_t f : p.blocks) ASSERT_EQ(f, 0) << size;
  }
}

TEST(WindPainter, UnclippedLineFromOutsideDrawsOnlyItsInsideSteps) {
  Canvas canvas(10, 10);
  WindPainter p = canvas.pen();
  p.bresenham_line(-5, 3, 14, 3);
  EXPECT_EQ(canvas.written(), row(3, 0, 9));
  EXPECT_TRUE(canvas.guardsIntact());
}

TEST(WindPainter, PlusSignOnlyWhenItFitsWhole) {
  Canvas canvas(10, 10);
  WindPainter p = canvas.pen(2);
  p.draw_point(0, 5);
  p.draw_point(9, 5);
  p.draw_point(5, 0);
  p.draw_point(5, 9);
  EXPECT_TRUE(canvas.written().empty());
  p.draw_point(1, 1);
  EXPECT_EQ(canvas.written(), (Pixels{{1, 1}, {2, 1}, {0, 1}, {1, 2}, {1, 0}}));
  // The alpha variant draws the same plus sign at any size but 1.
  Canvas second(10, 10);
  WindPainter q = second.pen(5);
  q.draw_point(8, 8, 1.f);
  EXPECT_EQ(second.written(), (Pixels{{8, 8}, {9, 8}, {7, 8}, {8, 9}, {8, 7}}));
}

TEST(WindPainter, AlphaPointsBlendingAndFadingLines) {
  Canvas canvas(8, 4);
  WindPainter p = canvas.pen();
  p.draw_point(0, 0, 0.25f);
  EXPECT_EQ(canvas.at(0, 0), 0x3F102030u);  // alpha 63
  p.draw_point(1, 0, 2.f);                  // beyond 1: opaque, the colour untouched
  EXPECT_EQ(canvas.at(1, 0), kPen);

  p.point_blend(2, 0);  // pen alpha 0xFF over alpha 0x00
  EXPECT_EQ(canvas.at(2, 0), 0x7F102030u);
  p.point_blend(2, 0);
  EXPECT_EQ(canvas.at(2, 0), 0xBF102030u);

  p.bresenham_line(0, 2, 0.f, 4, 2, 1.f);
  const uint32_t expected[] = {0x00, 63, 127, 191, 255};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.at(x, 2) >> 24, expected[x]) << x;
}

TEST(WindPainter, DiscsAreBlendedAndLeaveColumnZero) {
  Canvas canvas(20, 20);
  WindPainter p = canvas.pen(7);
  p.draw_point(10, 10);
  Pixels disc;
  for (int j = -3; j <= 3; ++j)
    for (int i = -3; i <= 3; ++i)
      if (i * i + j * j < 16) disc.insert({10 + i, 10 + j});
  EXPECT_EQ(canvas.written(), disc);
  EXPECT_EQ(canvas.at(10, 10), 0x7F102030u);

  Canvas edge(20, 20);
  WindPainter q = edge.pen(7);
  q.draw_circle_filled(0, 0);
  q.draw_circle_filled(19, 19);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(edge.at(0, y), 0u) << y;
  EXPECT_EQ(edge.at(1, 0), 0x7F102030u);
  EXPECT_EQ(edge.at(19, 19), 0x7F102030u);
  EXPECT_TRUE(edge.guardsIntact());
}

TEST(WindPainter, DiscsOfEverySizeCoverThePixelsInsideTheirCircleAndFlagTheirBlocks) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(-12, 141);
  for (int size = 0; size <= 24; ++size) {
    const int r = size / 2;
    for (int k = 0; k < 40; ++k) {
      const int cx = k < 4 ? (k % 2 ? 0 : 129) : coord(rng), cy = k < 4 ? (k < 2 ? 0 : 129) : coord(rng);
      Canvas canvas(130, 130);
      WindPainter p = canvas.pen(size);
      p.draw_circle_filled(cx, cy);
      Pixels disc;
      std::set<int> blocks;
      for (int y = 0; y < 130; ++y)
        for (int x = 1; x < 130; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < (r + 1) * (r + 1)) {
            disc.insert({x, y});
            blocks.insert(WindPainter::blockIndex(x, y));
          }
      ASSERT_EQ(canvas.written(), disc) << size << " at " << cx << "," << cy;
      for (const auto& [x, y] : disc) ASSERT_EQ(canvas.at(x, y), 0x7F102030u);
      std::set<int> flagged;
      for (int b = 0; b < 4096; ++b)
        if (p.blocks[b]) flagged.insert(b);
      ASSERT_EQ(flagged, blocks) << size << " at " << cx << "," << cy;
      ASSERT_TRUE(canvas.guardsIntact());
    }
  }
}

// A batch of discs equals the same discs drawn one by one: piles of hundreds of discs in a
// few pixels (the alphas settle), discs over the edges and column 0, pre-set pixels of every
// alpha, small and large radii, a shared pen alpha below 0xFF and mixed alphas.
TEST(WindPainter, DiscBatchEqualsTheDiscsDrawnOneByOne) {
  std::mt19937 rng(17);
  const uint32_t alphas[] = {0xFF000000u, 0x80000000u, 0u};
  for (int size : {0, 3, 5, 7, 8, 15, 140}) {
    for (int mixed = 0; mixed < 4; ++mixed) {
      SCOPED_TRACE(testing::Message() << size << " " << mixed);
      const int w = 150, h = 90;
      std::vector<int> xs, ys;
      std::vector<uint32_t> colours;
      int x = 75, y = 45;
      for (int k = 0; k < 3000; ++k) {
        // Mostly a dense walk, now and then a jump over the image and beyond its edges.
        if (rng() % 50 == 0) {
          x = int(rng() % (w + 20)) - 10;
          y = int(rng() % (h + 20)) - 10;
        }
        x = std::clamp(x + int(rng() % 5) - 2, -8, w + 8);
        y = std::clamp(y + int(rng() % 5) - 2, -8, h + 8);
        xs.push_back(x);
        ys.push_back(y);
        const uint32_t alpha = mixed == 3 ? alphas[rng() % 3] : alphas[size_t(mixed)];
        colours.push_back(alpha | (rng() & 0xFFFFFFu));
      }
      Canvas one(w, h), batch(w, h);
      WindPainter a = one.pen(size);
      WindPainter b = batch.pen(size);
      // Pixels already drawn (a line under the dots), of several alphas.
      for (int k = 0; k < 2000; ++k) {
        const int px = int(rng() % unsigned(w)), py = int(rng() % unsigned(h));
        const uint32_t v = (uint32_t(rng() % 4) * 0x55u << 24) | 0x445566u;
        a.pixels[px + py * w] = v;
        b.pixels[px + py * w] = v;
      }
      for (int pass = 0; pass < 2; ++pass) {  // the scratch is left clear for the next batch
        for (size_t k = 0; k < xs.size(); ++k) {
          a.color = colours[k];
          a.draw_circle_filled(xs[k], ys[k]);
        }
        b.draw_circles_filled(xs.data(), ys.data(), colours.data(), xs.size());
        EXPECT_EQ(b.color, kPen);
        for (int py = 0; py < h; ++py)
          for (int px = 0; px < w; ++px) ASSERT_EQ(batch.at(px, py), one.at(px, py)) << px << "," << py;
        EXPECT_EQ(std::memcmp(a.blocks, b.blocks, sizeof a.blocks), 0);
        EXPECT_TRUE(batch.guardsIntact());
        xs.resize(xs.size() / 2);
      }
    }
  }
}

// A size-2 line is the plus sign of each of its steps (those that fit whole), wherever it runs:
// inside, touching the border, clipped, one point long.
TEST(WindPainter, PlusLineIsThePlusSignOfEveryStep) {
  std::mt19937 rng(23);
  for (int k = 0; k < 600; ++k) {
    const int w = 40, h = 30;
    const auto coord = [&](int n) { return int(rng() % unsigned(n + 6)) - 3; };
    const int x1 = coord(w), y1 = coord(h);
    const int x2 = k % 10 == 0 ? x1 : coord(w), y2 = k % 10 == 0 ? y1 : coord(h);
    SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " " << x2 << "," << y2);
    Canvas steps(w, h), plus(w, h), line(w, h);
    WindPainter s = steps.pen(1);
    s.draw_clipped_line(x1, y1, x2, y2);
    WindPainter p = plus.pen(2);
    for (const auto& [x, y] : steps.written()) p.draw_point(x, y);
    WindPainter l = line.pen(2);
    l.draw_clipped_line(x1, y1, x2, y2);
    ASSERT_EQ(line.written(), plus.written());
    ASSERT_EQ(std::memcmp(l.blocks, p.blocks, sizeof l.blocks), 0);
    ASSERT_TRUE(line.guardsIntact());
  }
}

// A polyline is its segments drawn one by one: steps to neighbouring pixels, longer lines,
// lines through the border and beyond it, at both pen sizes.
TEST(WindPainter, PolylineEqualsItsSegmentsDrawnOneByOne) {
  std::mt19937 rng(29);
  for (int size : {1, 2}) {
    const int w = 70, h = 50;
    std::vector<int> xs, ys;
    int x = 35, y = 25;
    for (int k = 0; k < 4000; ++k) {
      const int reach = rng() % 9 == 0 ? 15 : 1;
      x = std::clamp(x + int(rng() % unsigned(2 * reach + 1)) - reach, -10, w + 10);
      y = std::clamp(y + int(rng() % unsigned(2 * reach + 1)) - reach, -10, h + 10);
      xs.push_back(x);
      ys.push_back(y);
    }
    Canvas one(w, h), poly(w, h);
    WindPainter a = one.pen(size);
    WindPainter b = poly.pen(size);
    for (size_t k = 1; k < xs.size(); ++k) a.draw_clipped_line(xs[k - 1], ys[k - 1], xs[k], ys[k]);
    b.draw_clipped_polyline(xs.data(), ys.data(), xs.size());
    ASSERT_EQ(poly.written(), one.written()) << size;
    ASSERT_EQ(std::memcmp(a.blocks, b.blocks, sizeof a.blocks), 0) << size;
    ASSERT_TRUE(poly.guardsIntact());
  }
}

TEST(WindPainter, EveryWriteFlagsItsBlock) {
  Canvas canvas(300, 200);
  WindPainter p = canvas.pen();
  p.draw_point(70, 130);
  p.draw_clipped_line(0, 0, 63, 0);  // one block
  p.draw_clipped_line(250, 10, 260, 10);  // crosses from block 3 into block 4
  std::set<int> set;
  for (int k = 0; k < 4096; ++k)
    if (p.blocks[k]) set.insert(k);
  EXPECT_EQ(set, (std::set<int>{WindPainter::blockIndex(70, 130), 0, 3 * 64, 4 * 64}));
  EXPECT_EQ(WindPainter::blockIndex(70, 130), 66);
}

TEST(WindPainter, ConvexTriangleFillsPixelCentresInside) {
  Canvas canvas(12, 12);
  WindPainter p = canvas.pen();
  p.ConcaveScan({{0.5, 0.5}, {10.5, 0.5}, {0.5, 10.5}});
  Pixels expected;
  for (int y = 0; y < 10; ++y) {
    const Pixels r = row(y, 0, 10 - y);
    expected.insert(r.begin(), r.end());
  }
  EXPECT_EQ(canvas.written(), expected);  // row 0: 0..10, row 9: 0..1, row 10 empty
  EXPECT_EQ(canvas.at(0, 0), kPen);
  EXPECT_EQ(p.blocks[0], 1);
  EXPECT_EQ(p.blocks[1], 0);
}

namespace {
// Even-odd test of a pixel centre, independent of the scan conversion.
bool insidePolygon(const std::vector<WindPainter::Vertex>& poly, double px, double py) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto& a = poly[i];
    const auto& b = poly[j];
    if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}
}  // namespace

TEST(WindPainter, ConcavePolygonFillMatchesThePixelCentresInside) {
  // A "U" with its notch open to the top; offsets keep edges off pixel centres. The second
  // shape, notched from above and below, lies partly beyond every edge of the image.
  const std::vector<std::vector<WindPainter::Vertex>> polygons = {
      {{1.2, 1.3}, {5.3, 1.2}, {5.4, 12.1}, {14.6, 12.2}, {14.7, 1.4}, {18.8, 1.3}, {18.9, 18.6}, {1.1, 18.7}},
      {{-8.3, -6.2}, {12.1, 9.7}, {30.4, -5.1}, {28.3, 30.2}, {12.2, 14.1}, {-7.7, 29.9}},
  };
  for (const auto& poly : polygons) {
    Canvas canvas(22, 22);
    WindPainter p = canvas.pen();
    p.ConcaveScan(poly);
    Pixels expected;
    for (int y = 0; y < 22; ++y)
      for (int x = 0; x < 22; ++x)
        if (insidePolygon(poly, x + 0.5, y + 0.5)) expected.insert({x, y});
    EXPECT_EQ(canvas.written(), expected);
    EXPECT_TRUE(canvas.guardsIntact());
  }
  // The notch of the "U" stays empty, its arms and base are filled.
  Canvas u(22, 22);
  WindPainter p = u.pen();
  p.ConcaveScan(polygons[0]);
  EXPECT_EQ(u.at(10, 5), 0u);
  EXPECT_EQ(u.at(3, 5), kPen);
  EXPECT_EQ(u.at(16, 5), kPen);
  EXPECT_EQ(u.at(10, 15), kPen);
}

TEST(WindPainter, PolygonWithNonFiniteOrFarCoordinatesWritesNothingOutside) {
  Canvas canvas(16, 16);
  WindPainter p = canvas.pen();
  p.ConcaveScan({{1, 1}, {NAN, 5}, {1, 9}});
  p.ConcaveScan({{1, 1}, {INFINITY, 5}, {1, 9}});
  EXPECT_TRUE(canvas.written().empty());
  p.ConcaveScan({{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}});
  EXPECT_EQ(canvas.written().size(), 256u);
  EXPECT_TRUE(canvas.guardsIntact());
  p.ConcaveScan(nullptr, 0);
}
