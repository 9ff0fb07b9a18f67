/*
 * Checks the sphere histogram's face layout and where vectors are binned. createTopology builds
 * faces with empty sample lists, and bin and binPlain append each vector to every face it falls
 * in. The last test feeds both the same awkward vectors and requires identical face contents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "imu/SphereHistogram.h"

namespace {

// Returns the indexes of the faces that receive v when it alone is binned into a fresh topology.
std::vector<size_t> facesHolding(const Vector3& v) {
  std::vector<SphereHistogram::Face> faces = SphereHistogram::createTopology();
  SphereHistogram::bin({v}, faces);
  std::vector<size_t> out;
  for (size_t i = 0; i < faces.size(); ++i)
    if (!faces[i].samples.empty()) out.push_back(i);
  return out;
}

TEST(SphereHistogram, Topology) {
  const auto faces = SphereHistogram::createTopology();
  // 1056 four-cornered band faces come first, then 96 triangles; 1056 to 1103 meet at the north
  // pole.
  ASSERT_EQ(faces.size(), size_t(1152));
  for (size_t i = 0; i < faces.size(); ++i) {
    ASSERT_EQ(faces[i].corners.size(), i < 1056 ? size_t(4) : size_t(3)) << i;
    EXPECT_TRUE(faces[i].samples.empty());
  }
  // Face 0's y bounds run from cos 15° to cos 7.5°, so the first band lies between 7.5° and 15°
  // from +y.
  EXPECT_DOUBLE_EQ(faces[0].min[1], std::cos(15 * M_PI / 180));
  EXPECT_DOUBLE_EQ(faces[0].max[1], std::cos(7.5 * M_PI / 180));
  EXPECT_EQ(faces[1056].corners[0].y, 1.0);
  EXPECT_EQ(faces[1151].corners[2].y, -1.0);
}

TEST(SphereHistogram, WhereVectorsLand) {
  // (1, 0, 0), at 90° from +y, lands in face 528 and nowhere else.
  EXPECT_EQ(facesHolding({1, 0, 0}), std::vector<size_t>{(12 - 1) * 48});
  std::vector<size_t> northCap;
  for (size_t i = 1056; i < 1104; ++i) northCap.push_back(i);
  // The north pole is a corner of all 48 north-cap faces and goes into each; the south pole, a
  // vector of length 2 and a NaN land nowhere.
  EXPECT_EQ(facesHolding({0, 1, 0}), northCap);
  EXPECT_TRUE(facesHolding({0, -1, 0}).empty());
  EXPECT_TRUE(facesHolding({2, 0, 0}).empty());
  EXPECT_TRUE(facesHolding({NAN, 1, 0}).empty());
}

TEST(SphereHistogram, FastBinningEqualsThePlainLoop) {
  std::vector<Vector3> vectors;
  std::mt19937 rng(11);
  std::normal_distribution<double> n(0, 1);
  for (int i = 0; i < 100000; ++i) {
    const double x = n(rng), y = n(rng), z = n(rng), len = std::sqrt(x * x + y * y + z * z);
    vectors.push_back({x / len, y / len, z / len});
  }
  // For each face edge this adds a corner, the chord midpoint (shorter than unit) and that
  // midpoint pushed back onto the sphere, all on or near face borders.
  for (const auto& f : SphereHistogram::createTopology()) {
    for (size_t k = 0; k < f.corners.size(); ++k) {
      const Vector3& a = f.corners[k];
      const Vector3& b = f.corners[(k + 1) % f.corners.size()];
      vectors.push_back(a);
      const Vector3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
      vectors.push_back(mid);
      const double len = std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z);
      vectors.push_back({mid.x / len, mid.y / len, mid.z / len});
    }
  }
  vectors.push_back({0, 1, 0});
  vectors.push_back({0, -1, 0});
  vectors.push_back({1.2246467991473532e-16, -1, 0});
  // Gathered at both poles, where the cap boxes overlap; shorter and longer than unit; NaN.
  for (int i = 0; i < 20000; ++i) {
    const double x = 0.05 * n(rng), y = (i % 2 ? -1 : 1) + 0.05 * n(rng), z = 0.05 * n(rng);
    // Every fifth vector is scaled by 0.97 to 1.03 in steps of 0.01, with i % 7 picking the step.
    const double len = std::sqrt(x * x + y * y + z * z), scale = i % 5 == 0 ? 0.97 + 0.06 * (i % 7) / 6 : 1.0;
    vectors.push_back({scale * x / len, scale * y / len, scale * z / len});
  }
  vectors.push_back({NAN, 0.5, 0.5});
  vectors.push_back({0, 0, 0});

  // Appended after what the lists hold already, in vector order.
  auto fast = SphereHistogram::createTopology();
  auto plain = SphereHistogram::createTopology();
  // Both topologies start from the same 1000 samples, taken from the end of the list.
  const std::vector<Vector3> earlier(vectors.end() - 1000, vectors.end());
  SphereHistogram::binPlain(earlier, fast);
  SphereHistogram::binPlain(earlier, plain);
  SphereHistogram::bin(vectors, fast);
  SphereHistogram::binPlain(vectors, plain);
  size_t total = 0;
  for (size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i].samples.size(), plain[i].samples.size()) << "face " << i;
    for (size_t s = 0; s < fast[i].samples.size(); ++s) {
      ASSERT_EQ(fast[i].samples[s].x, plain[i].samples[s].x);
      ASSERT_EQ(fast[i].samples[s].y, plain[i].samples[s].y);
      ASSERT_EQ(fast[i].samples[s].z, plain[i].samples[s].z);
    }
    total += fast[i].samples.size();
  }
  // A total above half the vectors rules out both binnings dropping nearly everything alike.
  EXPECT_GT(total, vectors.size() / 2);
}

}  // namespace
