// Build-time converter: PROJ's EGM96 15-minute grid (GTX: big-endian header of four doubles
// and two int32, then float32 metres, rows from the south, columns from the grid's western
// edge) into the layout of NGA's WW15MGH.DAC: big-endian int16 centimetres, row 0 at 90 N,
// column 0 at 0 E.
//
// Usage: egm96_from_gtx <input.gtx> <output.DAC>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

uint64_t readBE(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

double readDouble(const unsigned char* p) {
  const uint64_t bits = readBE(p, 8);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

float readFloat(const unsigned char* p) {
  const uint32_t bits = uint32_t(readBE(p, 4));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: egm96_from_gtx <input.gtx> <output.DAC>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "egm96_from_gtx: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 40) {
    std::cerr << "egm96_from_gtx: short header\n";
    return 1;
  }
  const double lat0 = readDouble(&bytes[0]);
  const double lon0 = readDouble(&bytes[8]);
  const double dlat = readDouble(&bytes[16]);
  const double dlon = readDouble(&bytes[24]);
  const int32_t nrows = int32_t(readBE(&bytes[32], 4));
  const int32_t ncols = int32_t(readBE(&bytes[36], 4));

  constexpr int kRows = 721;
  constexpr int kCols = 1440;
  constexpr double kSpacing = 0.25;
  if (nrows != kRows || ncols != kCols || dlat != kSpacing || dlon != kSpacing || lat0 != -90.0) {
    std::cerr << "egm96_from_gtx: unexpected grid " << nrows << "x" << ncols << " spacing " << dlat << "/" << dlon
              << " origin " << lat0 << "/" << lon0 << "\n";
    return 1;
  }
  if (bytes.size() != 40 + size_t(nrows) * size_t(ncols) * 4) {
    std::cerr << "egm96_from_gtx: wrong data size\n";
    return 1;
  }
  // Column of 0 E in the input grid.
  const double c0 = -lon0 / kSpacing;
  const long shift = std::lround(c0);
  if (std::fabs(c0 - double(shift)) > 1e-9) {
    std::cerr << "egm96_from_gtx: 0 E is not a grid column\n";
    return 1;
  }

  std::vector<unsigned char> out;
  out.reserve(size_t(kRows) * kCols * 2);
  for (int r = 0; r < kRows; ++r) {
    const int inRow = kRows - 1 - r;  // input rows run from the south
    for (int c = 0; c < kCols; ++c) {
      const long inCol = ((c + shift) % kCols + kCols) % kCols;
      const float metres = readFloat(&bytes[40 + (size_t(inRow) * kCols + size_t(inCol)) * 4]);
      const long cm = std::lround(double(metres) * 100.0);
      if (!std::isfinite(metres) || cm < INT16_MIN || cm > INT16_MAX) {
        std::cerr << "egm96_from_gtx: value out of range at row " << r << " column " << c << "\n";
        return 1;
      }
      const uint16_t v = uint16_t(int16_t(cm));
      out.push_back(static_cast<unsigned char>(v >> 8));
      out.push_back(static_cast<unsigned char>(v & 0xFF));
    }
  }
  // Written beside the target and renamed, so a failed run never leaves a partial grid.
  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!o) {
      std::cerr << "egm96_from_gtx: cannot write " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::cerr << "egm96_from_gtx: cannot rename to " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
