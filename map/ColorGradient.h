#pragma once
// Maps a number to a colour by linear interpolation between colour stops (the NDVI and
// chlorophyll scales, heat maps). Without stops it can follow gnuplot's rgbformulae 7,5,15.
#include <QColor>

#include <vector>

class ColorGradient {
 public:
  // Appends a stop; stops must be added in ascending position. A colour name QColor does
  // not know gives a black stop.
  void add(double position, char const* colourName);
  // Opaque. At or below the first stop its colour, at or above the last stop its colour;
  // channels between two stops are truncated. Without stops only the rgbformulae 7,5,15
  // are known: any other triple throws std::logic_error "unsupported rgbformulae".
  QColor get(double value) const;

  std::vector<double> positions;
  std::vector<int> red;
  std::vector<int> green;
  std::vector<int> blue;
  int rgbformulaeRed = 0;
  int rgbformulaeGreen = 0;
  int rgbformulaeBlue = 0;
};
