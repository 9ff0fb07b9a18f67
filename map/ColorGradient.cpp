/*
 * Keeps colour stops as parallel arrays of positions and channels. A lookup scans for the pair of
 * stops around the value and mixes each channel linearly; with no stops it falls back to the
 * 7,5,15 formula.
 */
#include "map/ColorGradient.h"

#include <cmath>
#include <stdexcept>

void ColorGradient::add(double position, char const* colourName) {
  QColor c;
  c.setNamedColor(QString::fromLatin1(colourName));
  // An unknown name becomes black, so every stop holds valid channel values.
  if (!c.isValid()) c = QColor(0, 0, 0);
  positions.push_back(position);
  red.push_back(c.red());
  green.push_back(c.green());
  blue.push_back(c.blue());
}

namespace {
// Truncated and limited to 0 .. 255 (NaN, from a root of a negative value, gives 0).
int channel(double v) {
  // Written as !(v > 0) so that NaN fails the test and gives 0 along with negative values.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<int>(v);
}
}  // namespace

QColor ColorGradient::get(double value) const {
  if (positions.empty()) {
    if (rgbformulaeRed == 7 && rgbformulaeGreen == 5 && rgbformulaeBlue == 15) {
      constexpr double kPi = 3.14159265358979323846;
      return QColor(channel(255 * std::sqrt(value)), channel(255 * value * value * value),
                    channel(255 * std::sin(2 * kPi * value)));
    }
    throw std::logic_error("unsupported rgbformulae");
  }
  if (value <= positions.front()) return QColor(red.front(), green.front(), blue.front());
  if (value >= positions.back()) return QColor(red.back(), green.back(), blue.back());
  for (size_t i = 0; i + 1 < positions.size(); ++i) {
    if (positions[i] <= value && value <= positions[i + 1]) {
      // For example, stops at 0 and 0.3 with value 0.15 give w = 0.5, so each channel lies halfway
      // and is then truncated by channel.
      const double w = (value - positions[i]) / (positions[i + 1] - positions[i]);
      auto mix = [w](int a, int b) { return channel(a * (1 - w) + b * w); };
      return QColor(mix(red[i], red[i + 1]), mix(green[i], green[i + 1]), mix(blue[i], blue[i + 1]));
    }
  }
  return QColor(0, 0, 0);  // stops not ascending
}
