/*
 * Draws the preview's 3-D content in software. Painter3d keeps the projection, view and model
 * matrices with their product and draws lines through the QPainter. Rasterize fills triangles into
 * a 32-bit pixel buffer with flat shading and a per-pixel depth test against a ZBuffer.
 * drawTriangle projects and shades a triangle, scanConvert turns it into rows, and the span
 * function writes each row.
 */
#include "imu/Painter3d.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <iostream>

namespace {
bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Screen coordinates far beyond any widget are not drawable either.
bool drawable(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }
}  // namespace

ZBuffer::ZBuffer(int w, int h)
    : width(w), height(h), size(w * h), depths_(static_cast<size_t>(std::max(0, w * h)), 2147483647) {}

int32_t ZBuffer::get(int index) const {
  if (index < 0 || index >= size) {
    std::cerr << "warning: zbuffer get out of range: " << index << " " << size << std::endl;
    return 0;
  }
  return depths_[static_cast<size_t>(index)];
}

bool ZBuffer::set(int index, int32_t depth) {
  // A refused write returns false, and the span function then leaves the pixel alone.
  if (index < 0 || index >= size) {
    std::cerr << "warning: zbuffer set out of range: " << index << " " << size << std::endl;
    return false;
  }
  depths_[static_cast<size_t>(index)] = depth;
  return true;
}

Painter3d::Painter3d(QPainter& p, int width, int height)
    : painter(p), zbuffer(width, height), viewportWidth(width), viewportHeight(height) {
  // All elements are cleared first; at(3, 2) = −1 with at(3, 3) = 0 makes w equal −z, so multPos
  // divides by −z.
  for (double& v : projection.m) v = 0;
  projection.m[0] = projection.m[5] = 1.792590986919304;
  projection.m[10] = -1.2222222222222223;
  projection.m[11] = -1;
  projection.m[14] = -2.2222222222222223;
  updateMatrix();
}

void Painter3d::updateMatrix() {
  // normal copies only the model's upper-left 3 × 3 block and leaves its other elements as they
  // were.
  combined = Matrix4x4::product(Matrix4x4::product(projection, view), model);
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) normal.m[i] = model.m[i];
}

void Painter3d::drawLine(const Vector3& a, const Vector3& b) {
  Vector3 p = a, q = b;
  combined.multPos(p);
  combined.multPos(q);
  // Normalized −1 to 1 spans the viewport, so x = 0 lands at 140 for width 280; y is not flipped,
  // so +1 is the bottom row.
  const double x0 = viewportX + (p.x * 0.5 + 0.5) * viewportWidth, y0 = viewportY + (p.y * 0.5 + 0.5) * viewportHeight;
  const double x1 = viewportX + (q.x * 0.5 + 0.5) * viewportWidth, y1 = viewportY + (q.y * 0.5 + 0.5) * viewportHeight;
  if (!drawable(x0) || !drawable(y0) || !drawable(x1) || !drawable(y1)) return;
  painter.drawLine(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}

Rasterize::Rasterize(QImage& image, ZBuffer& zbuffer, const Matrix4x4& transform, const Matrix4x4& normal)
    : pixels_(reinterpret_cast<uint32_t*>(image.bits())),
      width_(image.width()),
      height_(image.height()),
      zbuffer_(zbuffer),
      transform_(transform),
      normal_(normal) {}

uint32_t Rasterize::shadedColour(double brightness) const {
  // Negative brightness gets 0.1; brightness 0.5 gives d = 0.55 and a full channel 140 (0x8C).
  // Alpha is always 0xFF.
  const double d = brightness < 0 ? 0.1 : 0.1 + 0.9 * brightness;
  auto channel = [d](float c) -> uint32_t {
    const double v = c * d * 255;
    // NaN (or a value beyond any channel) gives black, as an int conversion must not see it.
    if (!(v >= 0 && v < 4294967296.0)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFF;
  };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void Rasterize::drawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n) {
  Vector3 corners[3] = {a, b, c};
  for (Vector3& v : corners) {
    transform_.multPos(v);
    if (!finite(v)) return;
  }
  const double nx = normal_.at(0, 0) * n.x + normal_.at(0, 1) * n.y + normal_.at(0, 2) * n.z;
  const double ny = normal_.at(1, 0) * n.x + normal_.at(1, 1) * n.y + normal_.at(1, 2) * n.z;
  const double nz = normal_.at(2, 0) * n.x + normal_.at(2, 1) * n.y + normal_.at(2, 2) * n.z;
  colour_ = shadedColour(nx * light[0] + ny * light[1] + nz * light[2]);
  vertexCount_ = 3;
  for (int i = 0; i < 3; ++i) {
    const double sx = (corners[i].x * 0.5 + 0.5) * width_, sy = (corners[i].y * 0.5 + 0.5) * height_;
    if (!drawable(sx) || !drawable(sy)) return;
    // Depth is 100000 − 10000 z, so z = 0.5 gives 95000; a larger z stores smaller and wins the
    // depth test.
    vertices_[i] = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(100000 - corners[i].z * 10000),
                    0.0f, 0.0f};
  }
  span_ = &Rasterize::span_func_flat_color;
  scanConvert();
}

void Rasterize::scanConvert() {
  const int n = vertexCount_;
  // The top vertex has the smallest truncated y; a triangle whose rows all truncate to one value
  // draws nothing.
  int top = 0, ymin = static_cast<int>(vertices_[0].y), ymax = ymin;
  for (int i = 1; i < n; ++i) {
    const int row = static_cast<int>(vertices_[i].y);
    if (row < ymin) {
      ymin = row;
      top = i;
    }
    ymax = std::max(ymax, row);
  }
  if (ymax <= ymin) return;
  struct Walker {
    int dir, from, target;
    float x, depth, a, b, dx, ddepth, da, db;
  };
  const Vertex& t = vertices_[top];
  // Both walkers start at the top vertex and go round the vertex list in opposite directions.
  // advance moves a walker to its next edge once the row reaches its target, then recomputes the
  // per-row slopes from that edge's start.
  Walker left{-1, top, top, t.x, t.depth, t.attrA, t.attrB, 0, 0, 0, 0};
  Walker right{+1, top, top, t.x, t.depth, t.attrA, t.attrB, 0, 0, 0, 0};
  auto advance = [&](Walker& w, int y) {
    if (static_cast<int>(vertices_[w.target].y) > y) return;
    while (static_cast<int>(vertices_[w.target].y) <= y) {
      w.from = w.target;
      w.target = (w.target + w.dir + n) % n;
      if (w.target == top) break;  // went all the way round
    }
    const Vertex& f = vertices_[w.from];
    const Vertex& to = vertices_[w.target];
    const float rows = static_cast<float>(static_cast<int>(to.y) - y);
    w.x = f.x;
    w.depth = f.depth;
    w.a = f.attrA;
    w.b = f.attrB;
    w.dx = (to.x - f.x) / rows;
    w.ddepth = (to.depth - f.depth) / rows;
    w.da = (to.attrA - f.attrA) / rows;
    w.db = (to.attrB - f.attrB) / rows;
  };
  for (int y = ymin; y < ymax; ++y) {
    advance(left, y);
    advance(right, y);
    (this->*span_)(y, static_cast<int>(left.x), left.depth, left.a, left.b, static_cast<int>(right.x), right.depth,
                   right.a, right.b);
    for (Walker* w : {&left, &right}) {
      w->x += w->dx;
      w->depth += w->ddepth;
      w->a += w->da;
      w->b += w->db;
    }
  }
}

void Rasterize::span_func_flat_color(int y, int x0, float depth0, float, float, int x1, float depth1, float, float) {
  // Spans are half-open. A span whose first walker is not left of the second is skipped, so only
  // one winding of the projected triangle fills pixels.
  if (x0 >= x1) return;
  const float step = (depth1 - depth0) / static_cast<float>(x1 - x0);
  float depth = depth0;
  for (int x = x0; x < x1; ++x, depth += step) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) continue;
    const int index = y * width_ + x;
    // A pixel is written only when its depth is strictly below the stored one and the store
    // succeeded.
    if (double(depth) < double(zbuffer_.get(index)) && zbuffer_.set(index, static_cast<int32_t>(depth)))
      pixels_[index] = colour_;
  }
}
