#pragma once
// The unit sphere cut into 1152 faces by latitude and longitude (7.5° steps from +y), and
// the binning of vectors into the faces whose bounding box contains them.
#include <vector>

#include "imu/Math3d.h"

class SphereHistogram {
 public:
  struct Face {
    std::vector<Vector3> corners;  // 4 for a band face, 3 for a polar-cap face
    double min[3], max[3];         // bounding box of the corners
    std::vector<Vector3> samples;  // the vectors binned into this face
  };

  // 22 bands of 48 quads (7.5° to 172.5°), then 48 north-cap and 48 south-cap triangles.
  static std::vector<Face> createTopology();

  // Appends each vector, in order, to every face whose box holds it (all six comparisons
  // inclusive); a vector may land in several faces or in none (NaN components: none).
  // Tests only the faces whose boxes reach the vector's cell of a grid over the boxes, so
  // it gives exactly the faces of binPlain.
  static void bin(const std::vector<Vector3>& vectors, std::vector<Face>& faces);
  // The same by testing every face.
  static void binPlain(const std::vector<Vector3>& vectors, std::vector<Face>& faces);
};
