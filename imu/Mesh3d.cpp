/*
 * Reads the built-in PLY meshes line by line. Mesh3d_readLine cuts the raw stream into lines and
 * Mesh3d_split cuts those into tokens. load compares each header line with its fixed text, then
 * reads the vertex rows and the face rows. Numbers go through std::from_chars, which ignores the
 * process locale. Every mismatch ends the process through die().
 */
#include "imu/Mesh3d.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>

#include "model/log.h"

namespace {

bool cSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value std::stoi (T = int) or std::stod (T = double) gives in the C locale, whatever
// the process locale: leading white space skipped, an optional sign, trailing characters
// after the number ignored. A token that is no number ends the load.
template <class T>
T parseNumber(const std::string& token, const char* what) {
  // from_chars takes a '-' but not a '+', so a leading plus is skipped here. A value outside the
  // type's range fails like a non-number. Characters after the number are never looked at.
  size_t i = 0;
  while (i < token.size() && cSpace(token[i])) ++i;
  if (i < token.size() && token[i] == '+') ++i;
  T value{};
  if (std::from_chars(token.data() + i, token.data() + token.size(), value).ec != std::errc())
    die(std::string("mesh: expected ") + what + ", found '" + token + "'");
  return value;
}

int toInt(const std::string& token) { return parseNumber<int>(token, "an integer"); }
double toDouble(const std::string& token) { return parseNumber<double>(token, "a number"); }

void expectLine(std::istream& in, const char* text) {
  if (Mesh3d_readLine(in) != text) die(std::string("expected '") + text + "'");
}

// Only the token count and the third token are checked; the first two words are not compared with
// "element" and what.
int countLine(std::istream& in, const char* what) {
  const std::vector<std::string> t = Mesh3d_split(Mesh3d_readLine(in));
  if (t.size() != 3) die(std::string("expected 'element ") + what + " XXX'");
  return toInt(t[2]);
}

}  // namespace

std::string Mesh3d_readLine(std::istream& in) {
  std::string line;
  // Reading the buffer directly skips the stream's sentry, so no white space is eaten. eof is set
  // only when nothing was read, so a last line without a newline comes back without changing the
  // stream's state.
  std::streambuf* buf = in.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (!any) in.setstate(std::ios::eofbit);
      return line;
    }
    any = true;
    if (c == '\n') return line;
    if (c == '\r') {
      if (buf->sgetc() == '\n') buf->sbumpc();
      return line;
    }
    line.push_back(static_cast<char>(c));
  }
}

std::vector<std::string> Mesh3d_split(const std::string& line) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : line) {
    // Only spaces separate; tabs stay inside tokens.
    if (c == ' ') {
      tokens.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

void Mesh3d::load(std::istream& in) {
  // A stream already failed or bad ends the load before any line is read.
  if (!in.good() && (in.fail() || in.bad())) die("file doesn't exist!");
  expectLine(in, "ply");
  expectLine(in, "format ascii 1.0");
  // The third header line is skipped whatever it holds.
  Mesh3d_readLine(in);  // a comment
  const int numVerts = countLine(in, "vertex");
  for (const char* p : {"property float x", "property float y", "property float z", "property float nx",
                        "property float ny", "property float nz"})
    expectLine(in, p);
  const int numTris = countLine(in, "face");
  expectLine(in, "property list uchar uint vertex_indices");
  expectLine(in, "end_header");
  std::cerr << "numverts: " << numVerts << "\nnumtris: " << numTris << std::endl;
  const size_t firstVertex = vertices.size();
  for (int i = 0; i < numVerts; ++i) {
    const std::vector<std::string> t = Mesh3d_split(Mesh3d_readLine(in));
    if (t.size() != 6) die("expected 6 values");
    vertices.push_back({toDouble(t[0]), toDouble(t[1]), toDouble(t[2])});
    normals.push_back({toDouble(t[3]), toDouble(t[4]), toDouble(t[5])});
  }
  // Face indices are checked against the vertices this call read and are stored as read.
  const int64_t count = static_cast<int64_t>(vertices.size() - firstVertex);
  for (int i = 0; i < numTris; ++i) {
    const std::vector<std::string> t = Mesh3d_split(Mesh3d_readLine(in));
    if (t.size() != 4) die("expected 4 values");
    if (t[0] != "3") die("expected a face with 3 indices.");
    for (int k = 1; k <= 3; ++k) {
      const int index = toInt(t[k]);
      // An index beyond the vertices would make the renderer read outside the table.
      if (index < 0 || index >= count)
        die("mesh: face index " + std::to_string(index) + " outside the " + std::to_string(count) + " vertices");
      faces.push_back(index);
    }
  }
}
