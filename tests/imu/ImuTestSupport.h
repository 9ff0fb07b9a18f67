#pragma once
// Synthetic magnetometer and quaternion data with known answers.
#include <cmath>
#include <memory>
#include <vector>

#include "model/BurstSpace.h"
#include "model/EobsIMU_Merge.h"

namespace imutest {

struct Vec3 {
  double x, y, z;
};

struct Quat {
  double x, y, z, w;
};

inline Quat mul(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quat axisAngle(double ax, double ay, double az, double angle) {
  const double s = std::sin(angle / 2);
  return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}
inline Quat conj(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }
// q v q*: v turned by q.
inline Vec3 rotate(const Quat& q, const Vec3& v) {
  const Quat r = mul(mul(q, Quat{v.x, v.y, v.z, 0}), conj(q));
  return {r.x, r.y, r.z};
}
inline double yawOf(const Quat& q) {
  return std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
}

// A 3 x 3 rotation about x by a, then about z by b (row-major).
inline std::vector<double> rotationXZ(double a, double b) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  const double Rx[9] = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
  const double Rz[9] = {cb, -sb, 0, sb, cb, 0, 0, 0, 1};
  std::vector<double> R(9, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) R[i * 3 + j] += Rz[i * 3 + k] * Rx[k * 3 + j];
  return R;
}

// A known ellipsoid: raw = centre + R diag(axes) R^T u for a unit vector u, so its correction
// matrix is R diag(1/axes) R^T.
struct Ellipsoid {
  Vec3 centre{10, -20, 30};
  double axes[3] = {20, 30, 40};
  std::vector<double> R = rotationXZ(0.4, 0.7);

  std::vector<double> distortion() const {
    std::vector<double> A(9, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) A[i * 3 + j] += R[i * 3 + k] * axes[k] * R[j * 3 + k];
    return A;
  }
  std::vector<double> expectedMatrix() const {
    std::vector<double> M(9, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) M[i * 3 + j] += R[i * 3 + k] / axes[k] * R[j * 3 + k];
    return M;
  }
  Vec3 raw(const Vec3& u) const {
    const std::vector<double> A = distortion();
    return {centre.x + A[0] * u.x + A[1] * u.y + A[2] * u.z, centre.y + A[3] * u.x + A[4] * u.y + A[5] * u.z,
            centre.z + A[6] * u.x + A[7] * u.y + A[8] * u.z};
  }
};

// n unit vectors spread evenly over the sphere (a Fibonacci lattice).
inline std::vector<Vec3> sphereDirections(int n) {
  std::vector<Vec3> out;
  const double golden = M_PI * (3 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double z = 1 - 2 * (i + 0.5) / n;
    const double r = std::sqrt(1 - z * z);
    out.push_back({r * std::cos(golden * i), r * std::sin(golden * i), z});
  }
  return out;
}

// A space of three-component bursts of `perBurst` samples each, one second apart at 10 Hz.
inline std::unique_ptr<BurstSpace> makeSpace(BurstSpaceType type, const std::vector<Vec3>& samples, int perBurst,
                                             int64_t start = 1'600'000'000'000LL, const std::string& name = "tag.csv") {
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  for (size_t b = 0; b * perBurst < samples.size(); ++b) {
    std::vector<float> x, y, z;
    for (size_t i = b * perBurst; i < std::min(samples.size(), (b + 1) * perBurst); ++i) {
      x.push_back(static_cast<float>(samples[i].x));
      y.push_back(static_cast<float>(samples[i].y));
      z.push_back(static_cast<float>(samples[i].z));
    }
    const int64_t t = start + static_cast<int64_t>(b) * 10'000;
    bursts.emplace_back(t, 10.0, static_cast<int>(x.size()), x, y, z);
    entries.emplace_back(static_cast<int>(b), std::streampos(0), t, 10.0, static_cast<int>(x.size()), bursts.back());
  }
  return EobsIMU_CreateInCoreBurstSpace(type, BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{-4096, 4096},
                                        name, entries, bursts);
}

inline std::unique_ptr<BurstSpace> makeQuatSpace(const std::vector<Quat>& samples, int perBurst,
                                                 int64_t start = 1'600'000'000'000LL,
                                                 const std::string& name = "tag.csv") {
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  for (size_t b = 0; b * perBurst < samples.size(); ++b) {
    std::vector<float> x, y, z, w;
    for (size_t i = b * perBurst; i < std::min(samples.size(), (b + 1) * perBurst); ++i) {
      x.push_back(static_cast<float>(samples[i].x));
      y.push_back(static_cast<float>(samples[i].y));
      z.push_back(static_cast<float>(samples[i].z));
      w.push_back(static_cast<float>(samples[i].w));
    }
    const int64_t t = start + static_cast<int64_t>(b) * 10'000;
    bursts.emplace_back(t, 10.0, static_cast<int>(x.size()), x, y, z);
    bursts.back().w_ = w;
    bursts.back().components_ = 4;
    bursts.back().axisPos_[3] = 3;
    entries.emplace_back(static_cast<int>(b), std::streampos(0), t, 10.0, static_cast<int>(x.size()), bursts.back());
  }
  return EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_QUAT, BurstSpaceGeneration_PRIMARY,
                                        BurstSpaceValueRange{-1, 1}, name, entries, bursts);
}

// A tag turning steadily about the world z axis while rocking about its x axis; its
// quaternions carry a constant heading error, its magnetometer sees the world field
// (0, 0.45, -0.9) through the true orientation.
struct SyntheticTag {
  double headingOffset = 0.3;
  Vec3 field{0, 0.45, -0.9};

  Quat truth(int i) const {
    const double t = i * 0.1;
    return mul(axisAngle(0, 0, 1, 0.37 * t), axisAngle(1, 0, 0, 1.2 * std::sin(0.23 * t)));
  }
  Quat rawQuat(int i) const { return mul(axisAngle(0, 0, 1, -headingOffset), truth(i)); }
  // The field in the tag's frame.
  Vec3 bodyField(int i) const { return rotate(conj(truth(i)), field); }
};

}  // namespace imutest
