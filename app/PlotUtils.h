#pragma once
// Helpers shared by every plot painter: Heckbert's nice numbers for axis scales and the
// advance widths of texts.
#include <QFont>

#include <string>
#include <vector>

// The nice number near x (x > 0): 1, 2, 5 or 10 times a power of ten. With `rounded` the
// nearest one, otherwise the smallest one not below x.
double niceNumber(double x, bool rounded);

// The advance width in pixels of each UTF-8 text in `font`, in order.
std::vector<int> CalcStringWidths(const QFont& font, const std::vector<std::string>& texts);

// An axis from lo to hi (lo < hi) cut into nice ticks; k is the tick divisor (the share of
// the range one tick spans before rounding).
struct NiceScale {
  double niceMin = 0;
  double niceMax = 0;
  double tickSpacing = 0;
  // niceMin, niceMin + tickSpacing, ..., niceMax.
  std::vector<double> ticks;
};
NiceScale niceScale(double lo, double hi, double k);
