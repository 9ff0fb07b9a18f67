#pragma once
// EGM96 geoid undulation from the 15-minute grid, for converting heights above mean sea
// level into heights above the WGS84 ellipsoid.
#include <cstdint>
#include <iosfwd>
#include <vector>

class QString;

class EGM96Calc {
 public:
  static constexpr double spacing = 0.25;  // degrees
  static constexpr int rows = 721;         // 90 N to 90 S
  static constexpr int columns = 1440;     // from 0 E eastwards

  // Reads the grid of 16-bit big-endian signed centimetres, row 0 at 90 N, column 0 at 0 E.
  // A resource that cannot be opened leaves the grid empty with "Warning: failed to access
  // EGM96 data"; a wrong number of values gives "Warning: mismatched number of entries in
  // EGM96". Both go to `log`.
  EGM96Calc(const QString& path, std::ostream& log);
  ~EGM96Calc();

  // The process-wide grid from ":/resources/egm96/WW15MGH.DAC", loaded on first use
  // (thread-safe) and kept until the process ends.
  static const EGM96Calc& instance();

  // Geoid undulation N in metres (height above ellipsoid = height above msl + N), bilinear
  // between the four surrounding grid nodes. A latitude outside [-90, 90] (or NaN) gives 0
  // with a warning on `log`. Grid nodes beyond the loaded values count as 0, so a missing or
  // short grid never reads past its end.
  double getEllipsoidOffset(double longitude, double latitude, std::ostream& log) const;
  double getEllipsoidOffset(double longitude, double latitude) const;  // warnings to standard error

  const std::vector<int16_t>& undulations() const { return undulations_; }

 private:
  double node(int row, int column) const;

  std::vector<int16_t> undulations_;
};
