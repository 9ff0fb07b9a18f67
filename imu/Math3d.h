#pragma once
// Value types of the software 3-D pipeline of the IMU views.

struct Vector3 {
  double x = 0, y = 0, z = 0;
};

// x, y, z the vector part, w the scalar part; default the identity.
struct Quaternion {
  double x = 0, y = 0, z = 0, w = 1;

  // This = a · b (Hamilton product); this must be neither a nor b.
  void mult(const Quaternion& a, const Quaternion& b);
  // This = the rotation by `angle` (radians) about `axis`; the half angle's sine and cosine
  // are taken in single precision.
  void rotation(const Vector3& axis, double angle);
};

// 4 x 4 matrix stored column by column: element (row r, column c) is m[4 c + r]. Points are
// column vectors transformed as M · p.
struct Matrix4x4 {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  double& at(int r, int c) { return m[4 * c + r]; }
  double at(int r, int c) const { return m[4 * c + r]; }
  // v as a point (w = 1), with the perspective division; no clipping.
  void multPos(Vector3& v) const;
  // a · b.
  static Matrix4x4 product(const Matrix4x4& a, const Matrix4x4& b);
};
