/*
 * Each colour list is built once, as a function static, and each CategoryColors points at one of
 * them. getColor indexes that list by the number of categories already assigned, so the n-th new
 * text gets entry n modulo the list length.
 */
#include "geodata/CategoryColors.h"

#include <cmath>
#include <cstdio>

#include "model/CategoryPalette.h"

namespace {

// The exact double-precision steps matter: several entries land just below a channel step.
std::string hsvText(double hueDegrees, double s, double v) {
  const double h = hueDegrees / 360.0;
  const double x = h * 6;
  // The sixth of the circle picks the case: hue 130 gives x ≈ 2.17 and i = 2, so r = p, g = v, b =
  // t. i = 5 (hues 300 to 350) takes the default.
  const int i = int(x);
  const double f = x - i;
  const double p = v * (1 - s);
  const double q = v * (1 - s * f);
  const double t = v * (1 - s * (1 - f));
  double r = 0, g = 0, b = 0;
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  // Channels stay within 0..255 because s and v are at most 1, so "#rrggbb" and its terminator fit
  // in eight bytes.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", int(std::floor(255 * r)), int(std::floor(255 * g)),
                int(std::floor(255 * b)));
  return text;
}

const std::vector<std::string>& paletteColors() {
  static const std::vector<std::string> colors = CategoryPalette::colorNames();
  return colors;
}

}  // namespace

const std::vector<std::string>& CategoryColors::hueRingColors() {
  static const std::vector<std::string> colors = [] {
    static const double rings[9][2] = {{0.8, 0.8}, {0.8, 0.6}, {0.8, 0.4}, {0.6, 0.8}, {0.6, 0.6},
                                       {0.6, 0.4}, {0.4, 0.8}, {0.4, 0.6}, {0.4, 0.4}};
    std::vector<std::string> out;
    // The list runs ring by ring, 36 hues each: index 40 is ring 1 (s 0.8, v 0.6) at hue 40.
    for (const auto& ring : rings)
      for (int hue = 0; hue < 360; hue += 10) out.push_back(hsvText(hue, ring[0], ring[1]));
    return out;
  }();
  return colors;
}

CategoryColors::CategoryColors() : CategoryColors(Default) {}

CategoryColors::CategoryColors(Scheme scheme)
    : active_(scheme == Gradient ? &hueRingColors() : &paletteColors()) {}

QColor CategoryColors::getColor(const std::string& category) {
  const auto it = assigned_.find(category);
  if (it != assigned_.end()) return it->second;
  QColor color;
  // With the 324 ring colours, the 325th new category wraps back to entry 0 and shares its colour.
  color.setNamedColor(QString::fromStdString((*active_)[assigned_.size() % active_->size()]));
  assigned_.emplace(category, color);
  return color;
}
