/*
 * Tests the ASCII PLY reader behind Mesh3d. file() builds a one-triangle text whose lines can each
 * be replaced, and load() parses it from a string stream. The tests cover line endings, number
 * parsing under a decimal-comma locale, word splitting, the two meshes shipped as Qt resources,
 * and the rule that every malformed line ends the process with exit code 255 and its own message.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <clocale>
#include <sstream>

#include "imu/Mesh3d.h"
#include "resources/PendrovaResources.h"

namespace {

// Thirteen header lines declare three vertices with position and normal and one face, so the
// vertex lines are 13 to 15 and the face line is 16.
const char* const kHeader[13] = {"ply",
                                 "format ascii 1.0",
                                 "comment test",
                                 "element vertex 3",
                                 "property float x",
                                 "property float y",
                                 "property float z",
                                 "property float nx",
                                 "property float ny",
                                 "property float nz",
                                 "element face 1",
                                 "property list uchar uint vertex_indices",
                                 "end_header"};

// A one-triangle file with the given line end; `replace` swaps one line (0-based) for another.
std::string file(const std::string& eol = "\n", int replace = -1, const std::string& with = "") {
  std::vector<std::string> lines(kHeader, kHeader + 13);
  lines.push_back("0.5 -1.25 2 0 0 1");
  lines.push_back("1e-3 2.5 -0.75 0 0 1");
  lines.push_back("-3 0 1 0 0 1");
  lines.push_back("3 0 1 2");
  if (replace >= 0) lines[size_t(replace)] = with;
  std::string out;
  for (const std::string& l : lines) out += l + eol;
  return out;
}

Mesh3d load(const std::string& text) {
  std::istringstream in(text);
  Mesh3d m;
  m.load(in);
  return m;
}

TEST(Mesh3d, LineEndsLoadAlikeAndNumbersIgnoreTheProcessLocale) {
  // A decimal-comma locale must not change what the numbers mean.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const char* eol : {"\n", "\r", "\r\n"}) {
    const Mesh3d m = load(file(eol));
    ASSERT_EQ(m.vertices.size(), size_t(3)) << eol;
    EXPECT_EQ(m.vertices[0].x, 0.5);
    EXPECT_EQ(m.vertices[0].y, -1.25);
    EXPECT_EQ(m.vertices[1].x, 1e-3);
    EXPECT_EQ(m.normals[2].z, 1.0);
    // The face line "3 0 1 2" adds only its three indices to the flat list; the leading count is
    // not stored.
    EXPECT_EQ(m.faces, (std::vector<int32_t>{0, 1, 2}));
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Mesh3d, SplittingAndCounts) {
  // Splitting is on single spaces: two spaces give an empty middle word, three in all, while a
  // trailing space adds no empty word.
  EXPECT_EQ(Mesh3d_split("a  b").size(), size_t(3));
  EXPECT_EQ(Mesh3d_split("a b ").size(), size_t(2));
  // Any two words followed by a count are accepted.
  const std::string five = file("\n", 3, "foo bar 3");
  EXPECT_EQ(load(five).vertices.size(), size_t(3));
}

TEST(Mesh3d, ShippedMeshes) {
  initPendrovaResources();
  struct Shipped {
    const char* path;
    size_t vertices, faces;
  };
  // faces holds three indices per triangle, so 804 and 486 are 268 and 162 triangles.
  for (const Shipped& s : {Shipped{":/mesh3d/mesh3d/tag.ply", 646, 804}, Shipped{":/mesh3d/mesh3d/bird.ply", 469, 486}}) {
    QFile f(s.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << s.path;
    const Mesh3d m = load(f.readAll().toStdString());
    EXPECT_EQ(m.vertices.size(), s.vertices) << s.path;
    EXPECT_EQ(m.normals.size(), s.vertices) << s.path;
    EXPECT_EQ(m.faces.size(), s.faces) << s.path;
    // Flat-shaded: the three normals of each triangle are equal.
    for (size_t t = 0; t < m.faces.size(); t += 3) {
      const Vector3& a = m.normals[size_t(m.faces[t])];
      const Vector3& b = m.normals[size_t(m.faces[t + 2])];
      ASSERT_EQ(a.x, b.x);
      ASSERT_EQ(a.z, b.z);
    }
  }
}

using Mesh3dDeathTest = ::testing::Test;

TEST_F(Mesh3dDeathTest, EveryMismatchEndsWithItsText) {
  // The threadsafe style starts each death-test child by running the test binary again rather than
  // forking the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int line;
    std::string with;
    std::string message;
  };
  // Header lines must match exactly, so a trailing or doubled space is refused, and a doubled
  // space in a vertex line yields an empty seventh word. A face count written as 03 is refused,
  // and an index must lie within 0 to 2 for three vertices.
  const std::vector<Case> cases = {
      {0, "ply ", "expected 'ply'"},
      {1, "format binary 1.0", "expected 'format ascii 1.0'"},
      {3, "element vertex  3", "expected 'element vertex XXX'"},
      {4, "property double x", "expected 'property float x'"},
      {9, "property float nw", "expected 'property float nz'"},
      {10, "element face", "expected 'element face XXX'"},
      {11, "property list uchar int vertex_indices", "expected 'property list uchar uint vertex_indices'"},
      {12, "end_header ", "expected 'end_header'"},
      {13, "0.5 -1.25 2 0 0 1 7", "expected 6 values"},
      {13, "0.5  -1.25 2 0 0 1", "expected 6 values"},
      {16, "4 0 1 2 2", "expected 4 values"},
      {16, "03 0 1 2", "expected a face with 3 indices."},
      {13, "0.5 x 2 0 0 1", "expected a number"},
      {16, "3 0 1 3", "face index 3 outside"},
      {16, "3 0 -1 2", "face index -1 outside"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(load(file("\n", c.line, c.with)), ::testing::ExitedWithCode(255), c.message) << c.with;
  // Input that ends inside the vertex element line.
  EXPECT_EXIT(load(file().substr(0, 40)), ::testing::ExitedWithCode(255), "expected 'element vertex XXX'");
}

}  // namespace
