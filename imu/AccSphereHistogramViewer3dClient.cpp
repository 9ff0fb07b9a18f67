/*
 * Paints the histogram faces into an off-screen image with a z-buffer, under a rotation built from
 * the Quat Debug parameters and the mouse drag, over three coloured axis lines.
 * showSphereHistogram bins new vectors into a fresh tessellation and moves it into the client. It
 * reuses the old per-face sample lists when the face count matches, then asks the viewer to
 * repaint.
 */
#include "imu/AccSphereHistogramViewer3dClient.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <iostream>

#include "imu/Painter3d.h"
#include "imu/QuatDebugForm.h"
#include "model/utils.h"

namespace {

// Degrees to radians (pi / 180).
constexpr double kDegree = 0.017453292519943295;

Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scaled(const Vector3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vector3 unitCross(const Vector3& a, const Vector3& b) {
  const Vector3 c{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return scaled(c, 1.0 / std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
}

Quaternion rotation(const Vector3& axis, double degrees) {
  Quaternion q;
  q.rotation(axis, degrees * kDegree);
  return q;
}

// R1 · R2 · R3 about x, y, z (in the given axis order).
Quaternion product3(const Quaternion& a, const Quaternion& b, const Quaternion& c) {
  Quaternion ab, abc;
  ab.mult(a, b);
  abc.mult(ab, c);
  return abc;
}

// The transpose of the usual rotation matrix of q.
Matrix4x4 modelMatrix(const Quaternion& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4x4 m;
  m.at(0, 0) = 1 - 2 * (y * y + z * z);
  m.at(1, 0) = 2 * (x * y - w * z);
  m.at(2, 0) = 2 * (x * z + w * y);
  m.at(0, 1) = 2 * (x * y + w * z);
  m.at(1, 1) = 1 - 2 * (x * x + z * z);
  m.at(2, 1) = 2 * (y * z - w * x);
  m.at(0, 2) = 2 * (x * z - w * y);
  m.at(1, 2) = 2 * (y * z + w * x);
  m.at(2, 2) = 1 - 2 * (x * x + y * y);
  return m;
}

// Triangles (c0, ci, ci-1), i = 2..n-1, all with one normal.
void drawFan(Rasterize& raster, const std::vector<Vector3>& c, const Vector3& normal) {
  // For four corners this draws (c0,c2,c1) and (c0,c3,c2).
  for (size_t i = 2; i < c.size(); ++i) raster.drawTriangle(c[0], c[i], c[i - 1], normal);
}

void drawFace(Rasterize& raster, const SphereHistogram::Face& face, double share) {
  const std::vector<Vector3>& p = face.corners;
  if (face.samples.empty()) {
    drawFan(raster, p, unitCross(sub(p[1], p[0]), sub(p[2], p[0])));
    return;
  }
  // A prism: the face pushed outward by its share, with side walls down to the sphere.
  std::vector<Vector3> q;
  q.reserve(p.size());
  // With share 0.25, each corner moves to 1.25 times its distance from the origin.
  for (const Vector3& c : p) q.push_back(scaled(c, 1 + share));
  drawFan(raster, q, unitCross(sub(q[1], q[0]), sub(q[2], q[0])));
  const size_t n = p.size();
  for (size_t k = 0; k < n; ++k) {
    // m wraps to 0, so the last wall joins corner n-1 back to corner 0.
    const size_t m = (k + 1) % n;
    const Vector3 normal = unitCross(sub(q[m], p[m]), sub(p[k], p[m]));
    // Each side wall is a quad split into two triangles that share one normal.
    raster.drawTriangle(p[m], q[k], q[m], normal);
    raster.drawTriangle(p[m], p[k], q[k], normal);
  }
}

}  // namespace

void AccSphereHistogramViewer3dClient::paint(int width, int height, QPainter& painter, int dragX, int dragY) {
  std::cerr << "AccSphereHistogramViewer3dClient::paint" << std::endl;
  std::cerr << "Viewer3dClientTest::paint" << std::endl;
  QuatDebugParameter param;
  QuatDebugForm::instance()->toModel(param);

  const Vector3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
  // Each Quat Debug parameter is a multiple of 45 degrees, applied about x, then y, then z.
  const Quaternion modelRot =
      product3(rotation(ax, param.modelRotX * 45), rotation(ay, param.modelRotY * 45), rotation(az, param.modelRotZ * 45));
  // One drag pixel is one degree. Horizontal drag turns about y with its sign flipped, vertical
  // drag about x.
  const Quaternion dragRot = product3(rotation(ay, -dragX), rotation(ax, dragY), rotation(az, 0));
  Quaternion q;
  q.mult(modelRot, dragRot);

  Painter3d p3(painter, width, height);
  painter.save();
  painter.setClipRect(0, 0, width, height);
  p3.model = modelMatrix(q);
  p3.updateMatrix();
  p3.view = Matrix4x4();
  // Shifts the model 3 units along z. The matrix is recomputed afterwards because the view
  // changed.
  p3.view.at(2, 3) = 3;
  p3.updateMatrix();

  painter.setPen(Colors::red);
  p3.drawLine({0, 0, 0}, {2, 0, 0});
  painter.setPen(Colors::green);
  p3.drawLine({0, 0, 0}, {0, 2, 0});
  painter.setPen(Colors::blue);
  p3.drawLine({0, 0, 0}, {0, 0, 2});
  painter.setPen(Colors::light_gray);

  const size_t total = totalEntries();

  QImage image(width, height, QImage::Format_ARGB32);
  // Transparent fill, so where no face covers a pixel, the axis lines drawn beneath stay visible.
  image.fill(0);
  ZBuffer zbuffer(width, height);
  Rasterize raster(image, zbuffer, p3.combined, p3.normal);
  for (const SphereHistogram::Face& face : faces) {
    // A normal needs three corners, so faces with fewer are skipped.
    if (face.corners.size() < 3) continue;
    if (total == 0) {
      // No entries: the shares are undefined, the sphere is drawn black.
      raster.r = raster.g = raster.b = 0;
      drawFan(raster, face.corners, unitCross(sub(face.corners[1], face.corners[0]),
                                              sub(face.corners[2], face.corners[0])));
      continue;
    }
    // 30 of 120 entries gives share 0.25: red 1, green and blue 0.75. Red stays at 1 while green
    // and blue fall as the share rises.
    const double share = double(face.samples.size()) / double(total);
    raster.r = float(share + (1 - share));
    raster.g = raster.b = float((1 - share) + 0 * share);
    drawFace(raster, face, share);
  }
  painter.drawImage(0, 0, image);
  painter.restore();
}

size_t AccSphereHistogramViewer3dClient::totalEntries() const {
  size_t total = 0;
  for (const SphereHistogram::Face& f : faces) total += f.samples.size();
  return total;
}

void showSphereHistogram(const std::vector<Vector3>& vectors, AccSphereHistogramViewer3dClient& client,
                         QWidget& viewer) {
  std::cerr << "accVectors: " << vectors.size() << std::endl;
  std::vector<SphereHistogram::Face> faces = SphereHistogram::createTopology();
  // The lists of the picture shown are emptied and reused: every time change bins anew,
  // and fresh memory for a million vectors costs more than the binning itself.
  if (client.faces.size() == faces.size())
    for (size_t i = 0; i < faces.size(); ++i) {
      faces[i].samples.swap(client.faces[i].samples);
      faces[i].samples.clear();
    }
  SphereHistogram::bin(vectors, faces);
  // Replaces the client's faces wholesale; the old lists were already swapped out above.
  client.faces = std::move(faces);
  viewer.update();
}
