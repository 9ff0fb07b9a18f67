#pragma once
// The per-repaint parts of the software 3-D pipeline: a depth buffer, a line painter with
// the fixed perspective camera of the IMU views, and a flat-shading triangle rasteriser
// writing into a 32-bit ARGB image.
#include <cstdint>
#include <vector>

#include "imu/Math3d.h"

class QImage;
class QPainter;

// Depths per pixel (index y·width + x), all 2147483647 at first. Every access is checked:
// an index outside the buffer reads 0 and writes nothing (with a warning).
class ZBuffer {
 public:
  ZBuffer(int width, int height);
  int32_t get(int index) const;
  // False when the index lies outside the buffer.
  bool set(int index, int32_t depth);

  int width, height, size;

 private:
  std::vector<int32_t> depths_;
};

class Painter3d {
 public:
  // Viewport (0, 0, width, height), the fixed perspective (near 1, far 10, no aspect
  // correction), view and model the identity.
  Painter3d(QPainter& painter, int width, int height);
  // combined = projection · view · model; normal = the model's rotation part.
  void updateMatrix();
  // One projected segment with the painter's pen; a segment with an end that does not
  // project to a finite point is skipped.
  void drawLine(const Vector3& a, const Vector3& b);

  QPainter& painter;
  ZBuffer zbuffer;
  int viewportX = 0, viewportY = 0, viewportWidth, viewportHeight;
  Matrix4x4 view, model, projection, combined, normal;
};

class Rasterize {
 public:
  // The buffer must have the image's size; the image must be 32-bit ARGB.
  Rasterize(QImage& image, ZBuffer& zbuffer, const Matrix4x4& transform, const Matrix4x4& normal);

  // A flat-shaded triangle; only clockwise ones on the screen (x right, y down) produce
  // pixels. A triangle with a corner that does not project to a finite point is skipped.
  void drawTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal);
  // The packed colour of the surface colour at a brightness (shade 0.1 below 0).
  uint32_t shadedColour(double brightness) const;

  float r = 0, g = 0, b = 0;
  double light[3] = {0.23570226039551587, 0.23570226039551587, -0.9428090415820635};

  struct Vertex {
    float x, y, depth, attrA, attrB;
  };
  using SpanFunc = void (Rasterize::*)(int y, int x0, float depth0, float a0, float b0, int x1, float depth1,
                                       float a1, float b1);
  void span_func_flat_color(int y, int x0, float depth0, float a0, float b0, int x1, float depth1, float a1,
                            float b1);

 private:
  void scanConvert();

  uint32_t* pixels_;
  int width_, height_;
  ZBuffer& zbuffer_;
  Matrix4x4 transform_, normal_;
  uint32_t colour_ = 0;
  int vertexCount_ = 0;
  Vertex vertices_[256];
  SpanFunc span_ = &Rasterize::span_func_flat_color;
};
