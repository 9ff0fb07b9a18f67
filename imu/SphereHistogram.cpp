#include "imu/SphereHistogram.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kStep = 0.1308996938995747;  // 7.5° in radians

Vector3 spherePoint(int thetaSteps, int phiSteps) {
  const double theta = thetaSteps * kStep, phi = phiSteps * kStep;
  return {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
}

SphereHistogram::Face makeFace(std::vector<Vector3> corners) {
  SphereHistogram::Face f;
  f.corners = std::move(corners);
  for (int k = 0; k < 3; ++k) {
    f.min[k] = DBL_MAX;
    f.max[k] = -DBL_MAX;
  }
  for (const Vector3& c : f.corners) {
    const double v[3] = {c.x, c.y, c.z};
    for (int k = 0; k < 3; ++k) {
      f.min[k] = std::min(f.min[k], v[k]);
      f.max[k] = std::max(f.max[k], v[k]);
    }
  }
  return f;
}

inline bool contains(const SphereHistogram::Face& f, const Vector3& v) {
  return f.min[0] <= v.x && v.x <= f.max[0] && f.min[1] <= v.y && v.y <= f.max[1] && f.min[2] <= v.z &&
         v.z <= f.max[2];
}

// A uniform grid over the faces' boxes: each cell lists the faces whose box reaches into
// it (cells are widened by a hair, so rounding in the cell index never loses a face).
class FaceGrid {
 public:
  explicit FaceGrid(const std::vector<SphereHistogram::Face>& faces) {
    for (int k = 0; k < 3; ++k) {
      lo_[k] = DBL_MAX;
      hi_[k] = -DBL_MAX;
    }
    for (const auto& f : faces)
      for (int k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], f.min[k]);
        hi_[k] = std::max(hi_[k], f.max[k]);
      }
    for (int k = 0; k < 3; ++k) size_[k] = hi_[k] > lo_[k] ? (hi_[k] - lo_[k]) / kCells : 1.0;
    std::vector<std::vector<int>> lists(kCells * kCells * kCells);
    for (size_t i = 0; i < faces.size(); ++i) {
      int a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = cellOf(faces[i].min[k] - kMargin, k);
        b[k] = cellOf(faces[i].max[k] + kMargin, k);
      }
      for (int x = a[0]; x <= b[0]; ++x)
        for (int y = a[1]; y <= b[1]; ++y)
          for (int z = a[2]; z <= b[2]; ++z) lists[index(x, y, z)].push_back(static_cast<int>(i));
    }
    start_.push_back(0);
    for (const auto& l : lists) {
      faces_.insert(faces_.end(), l.begin(), l.end());
      start_.push_back(static_cast<int>(faces_.size()));
    }
  }

  // The candidate faces of a vector; none outside the grid (or for NaN).
  std::pair<const int*, const int*> candidates(const Vector3& v) const {
    const double c[3] = {v.x, v.y, v.z};
    int cell[3];
    for (int k = 0; k < 3; ++k) {
      if (!(c[k] >= lo_[k] && c[k] <= hi_[k])) return {nullptr, nullptr};
      cell[k] = cellOf(c[k], k);
    }
    const int i = index(cell[0], cell[1], cell[2]);
    return {faces_.data() + start_[i], faces_.data() + start_[i + 1]};
  }

 private:
  static constexpr int kCells = 48;
  static constexpr double kMargin = 1e-9;

  int cellOf(double v, int k) const {
    const int c = static_cast<int>(std::floor((v - lo_[k]) / size_[k]));
    return std::clamp(c, 0, kCells - 1);
  }
  static int index(int x, int y, int z) { return (x * kCells + y) * kCells + z; }

  double lo_[3], hi_[3], size_[3];
  std::vector<int> start_;
  std::vector<int> faces_;
};

}  // namespace

std::vector<SphereHistogram::Face> SphereHistogram::createTopology() {
  std::vector<Face> faces;
  faces.reserve(1152);
  for (int k = 1; k <= 22; ++k)
    for (int j = 0; j < 48; ++j)
      faces.push_back(
          makeFace({spherePoint(k, j), spherePoint(k, j + 1), spherePoint(k + 1, j + 1), spherePoint(k + 1, j)}));
  for (int j = 0; j < 48; ++j) faces.push_back(makeFace({spherePoint(0, j), spherePoint(1, j + 1), spherePoint(1, j)}));
  for (int j = 0; j < 48; ++j)
    faces.push_back(makeFace({spherePoint(23, j), spherePoint(23, j + 1), spherePoint(24, j)}));
  return faces;
}

void SphereHistogram::binPlain(const std::vector<Vector3>& vectors, std::vector<Face>& faces) {
  for (const Vector3& v : vectors)
    for (Face& f : faces)
      if (contains(f, v)) f.samples.push_back(v);
}

void SphereHistogram::bin(const std::vector<Vector3>& vectors, std::vector<Face>& faces) {
  if (faces.empty()) return;
  const FaceGrid grid(faces);
  for (const Vector3& v : vectors) {
    const auto [first, last] = grid.candidates(v);
    // The cell lists hold faces in list order, as the plain loop visits them.
    for (const int* i = first; i != last; ++i)
      if (contains(faces[static_cast<size_t>(*i)], v)) faces[static_cast<size_t>(*i)].samples.push_back(v);
  }
}
