/*
 * Arithmetic for the quaternion and column-major matrix types: products, axis-angle construction
 * and projection of points.
 */
#include "imu/Math3d.h"

#include <cmath>

// w is stored before x, y and z are computed from a and b, so an aliased operand would already be
// changed.
void Quaternion::mult(const Quaternion& a, const Quaternion& b) {
  w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  x = a.x * b.w + b.x * a.w + a.y * b.z - b.y * a.z;
  y = a.y * b.w + b.y * a.w - b.z * a.x + a.z * b.x;
  z = a.w * b.z + a.x * b.y - b.x * a.y + b.w * a.z;
}

void Quaternion::rotation(const Vector3& axis, double angle) {
  // inv scales the axis to unit length, so the axis's given length does not matter.
  const double inv = 1.0 / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const float half = static_cast<float>(angle * 0.5);
  const float s = std::sin(half), c = std::cos(half);
  w = c;
  x = axis.x * inv * s;
  y = axis.y * inv * s;
  z = axis.z * inv * s;
}

void Matrix4x4::multPos(Vector3& v) const {
  // Row 3 gives w, and dividing by it is the perspective step. A point with w = 0 yields infinite
  // or NaN coordinates, which the painter's finite and drawable checks reject.
  const double w = at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3);
  const double x = (at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3)) / w;
  const double y = (at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3)) / w;
  const double z = (at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3)) / w;
  v = {x, y, z};
}

Matrix4x4 Matrix4x4::product(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, col);
      r.at(row, col) = s;
    }
  return r;
}
