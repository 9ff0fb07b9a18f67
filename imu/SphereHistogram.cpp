#include "imu/SphereHistogram.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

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

struct Box {
  double lo[3], hi[3];
};

// Without short-circuits: the outcome is hard to predict, and a branch per test costs more
// than the six comparisons.
inline bool inside(const Box& b, const Vector3& v) {
  return (b.lo[0] <= v.x) & (v.x <= b.hi[0]) & (b.lo[1] <= v.y) & (v.y <= b.hi[1]) & (b.lo[2] <= v.z) &
         (v.z <= b.hi[2]);
}

// A uniform grid over the faces' boxes: each cell lists the faces whose box reaches into
// it (cells are widened by a hair, so rounding in the cell index never loses a face). The
// lists are one flat array in cell order, each in face-list order as the plain loop visits
// them; the boxes are copied into one compact array the lookups stay within.
class FaceGrid {
 public:
  explicit FaceGrid(const std::vector<SphereHistogram::Face>& faces) {
    boxes_.reserve(faces.size());
    for (int k = 0; k < 3; ++k) {
      lo_[k] = DBL_MAX;
      hi_[k] = -DBL_MAX;
    }
    for (const auto& f : faces) {
      Box b;
      for (int k = 0; k < 3; ++k) {
        b.lo[k] = f.min[k];
        b.hi[k] = f.max[k];
        lo_[k] = std::min(lo_[k], f.min[k]);
        hi_[k] = std::max(hi_[k], f.max[k]);
      }
      boxes_.push_back(b);
    }
    for (int k = 0; k < 3; ++k) scale_[k] = hi_[k] > lo_[k] ? kCells / (hi_[k] - lo_[k]) : 0.0;
    // Two passes over the faces' cell ranges: count per cell, then fill.
    start_.assign(kCells * kCells * kCells + 1, 0);
    forEachCell([this](int cell, int) { ++start_[static_cast<size_t>(cell) + 1]; });
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    faces_.resize(static_cast<size_t>(start_.back()));
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    forEachCell([&](int cell, int face) { faces_[static_cast<size_t>(fill[static_cast<size_t>(cell)]++)] = face; });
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
    return {faces_.data() + start_[static_cast<size_t>(i)], faces_.data() + start_[static_cast<size_t>(i) + 1]};
  }

  bool holds(int face, const Vector3& v) const { return inside(boxes_[static_cast<size_t>(face)], v); }

 private:
  static constexpr int kCells = 48;
  static constexpr double kMargin = 1e-9;

  template <class F>
  void forEachCell(F&& f) const {
    for (size_t i = 0; i < boxes_.size(); ++i) {
      int a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = cellOf(boxes_[i].lo[k] - kMargin, k);
        b[k] = cellOf(boxes_[i].hi[k] + kMargin, k);
      }
      for (int x = a[0]; x <= b[0]; ++x)
        for (int y = a[1]; y <= b[1]; ++y)
          for (int z = a[2]; z <= b[2]; ++z) f(index(x, y, z), static_cast<int>(i));
    }
  }

  // Values below the grid give a negative product; the clamp takes them (and rounding at
  // the top) to the border cells, which the margin made wide enough.
  int cellOf(double v, int k) const {
    const double c = (v - lo_[k]) * scale_[k];
    return c < 0 ? 0 : std::min(static_cast<int>(c), kCells - 1);
  }
  static int index(int x, int y, int z) { return (x * kCells + y) * kCells + z; }

  double lo_[3], hi_[3], scale_[3];
  std::vector<Box> boxes_;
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

namespace {

// One lookup per vector: the first pass records the faces each vector lands in (and counts
// them per face), so every list is sized once before the second pass appends in order.
template <class FaceId>
void binRecorded(const std::vector<Vector3>& vectors, std::vector<SphereHistogram::Face>& faces,
                 const FaceGrid& grid) {
  std::vector<size_t> counts(faces.size(), 0);
  // Kept for the next binning of this thread (the view bins on every time change): fresh
  // pages for them would cost more than the binning. Very large ones are given back.
  thread_local std::vector<FaceId> hitsKept, hitsOfKept;
  std::vector<FaceId> hits, hitsOf;  // hitsOf: per vector, how many of `hits` are its
  hits.swap(hitsKept);
  hitsOf.swap(hitsOfKept);
  if (hits.size() < vectors.size() + vectors.size() / 2 + 64) hits.resize(vectors.size() + vectors.size() / 2 + 64);
  if (hitsOf.size() < vectors.size()) hitsOf.resize(vectors.size());
  size_t n = 0;
  for (size_t j = 0; j < vectors.size(); ++j) {
    const Vector3& v = vectors[j];
    const auto [first, last] = grid.candidates(v);
    if (n + static_cast<size_t>(last - first) > hits.size()) hits.resize(2 * hits.size() + (last - first));
    const size_t before = n;
    // Every candidate is written and kept only on a hit: no branch on the test's outcome,
    // which is hard to predict and cost more than the tests themselves.
    for (const int* i = first; i != last; ++i) {
      const bool hit = grid.holds(*i, v);
      hits[n] = static_cast<FaceId>(*i);
      n += hit;
      counts[static_cast<size_t>(*i)] += hit;
    }
    hitsOf[j] = static_cast<FaceId>(n - before);
  }
  for (size_t i = 0; i < faces.size(); ++i) faces[i].samples.reserve(faces[i].samples.size() + counts[i]);
  size_t p = 0;
  for (size_t j = 0; j < vectors.size(); ++j)
    for (const size_t end = p + hitsOf[j]; p < end; ++p) faces[hits[p]].samples.push_back(vectors[j]);
  if (hits.capacity() + hitsOf.capacity() <= (size_t(32) << 20) / sizeof(FaceId)) {
    hits.swap(hitsKept);
    hitsOf.swap(hitsOfKept);
  }
}

}  // namespace

void SphereHistogram::bin(const std::vector<Vector3>& vectors, std::vector<Face>& faces) {
  if (faces.empty()) return;
  const FaceGrid grid(faces);
  // A vector lands in at most every face, so the face count bounds both recorded numbers.
  if (faces.size() <= 0xffff)
    binRecorded<uint16_t>(vectors, faces, grid);
  else
    binRecorded<uint32_t>(vectors, faces, grid);
}
