#pragma once
// A triangle mesh with one normal per vertex, read from the fixed ASCII PLY layout of the
// IMU preview's built-in meshes (13 header lines; float x y z nx ny nz per vertex;
// triangles only). The meshes are compiled in, so a mismatch is a build fault: the loader
// ends the process through die() with the line's expected text.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "imu/Math3d.h"

class Mesh3d {
 public:
  // Appends the stream's mesh. Numbers are read as in the C locale, whatever the process
  // locale; a token that is no number and a face index outside the vertices end the
  // process too.
  void load(std::istream& in);

  std::vector<Vector3> vertices;
  std::vector<Vector3> normals;
  std::vector<int32_t> faces;  // three vertex indices per triangle
};

// One line of a mesh file: ends at LF, CR or CRLF, or at the end of input (which sets the
// stream's end-of-file state when no character was read).
std::string Mesh3d_readLine(std::istream& in);
// Tokens cut at every single space (two spaces give an empty token; a trailing space none).
std::vector<std::string> Mesh3d_split(const std::string& line);
